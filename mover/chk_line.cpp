// Key lookup, conversions and code recording of one characteristics-file
// line, and the warnings about what the line says but no section reads.
#include "mover/chk_line.h"

#include "text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mover/chk_sections.h"
#include "text/number_text.h"

namespace {

constexpr char Blank = ' ';

std::string Str(std::int64_t n) { return std::to_string(n); }

std::string Bounded(std::string_view text) { return std::string(text.substr(0, MaxKeptBytes)); }

// The character at a 1-based position of text, whole when it starts a UTF-8
// sequence; empty when the position lies past the end.
std::string CharacterAt(std::string_view text, std::int32_t position) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) return std::string();
    const std::size_t at = static_cast<std::size_t>(position - 1);
    std::size_t end = at + 1;
    // Top bits 11 mark the lead byte of a multi-byte sequence and 10 its followers. A position
    // that lands on a follower gives that one byte alone.
    if ((static_cast<unsigned char>(text[at]) & 0xC0u) == 0xC0u) {
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) ++end;
    }
    return std::string(text.substr(at, end - at));
}

// Edit distance with transpositions (optimal string alignment); large
// texts are not compared.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Lies above the limit of 3 that Closest starts with at most, so a text that is not compared
    // can never become a suggestion.
    constexpr std::size_t far = 1000;
    if (a.size() > 64 || b.size() > 64) return far;
    // Three rows of the distance table are enough: before is row i-2, which only the transposition
    // step needs, previous is row i-1 and current is the row being filled.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Two swapped neighbours cost one edit, not two. For "Cpa=" against "Cap=", i = 3 and
            // j = 3 match crosswise, so the cost is before[1] + 1 = 0 + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows without copying: the finished row ends up in previous and the oldest in
        // current, where the next pass overwrites it. That is why the result is read from
        // previous, also when a is empty and the loop never runs.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

// The candidate closest to word: the same letters in another case, or at
// most two edits (and fewer than half the word) away. Empty when none.
std::string_view Closest(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::string_view best;
    // An exclusive bound: a word of 4 bytes gives min(3, 2) = 2 and so allows one edit, 5 or more
    // give 3 and allow two, and 2 or fewer allow none, since almost anything would resemble them.
    std::size_t bestDistance = std::min<std::size_t>(3, (word.size() + 1) / 2);
    for (const std::string_view candidate : candidates) {
        if (candidate == word) continue;
        // A match that differs only in case wins at once, even over a candidate already found by
        // distance. The returned view points into the candidate's own text, which must outlive it.
        if (SameIgnoringCase(candidate, word)) return candidate;
        const std::size_t distance = EditDistance(word, candidate);
        // The strict comparison keeps the earlier candidate on a tie, so the order of candidates
        // decides.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

}  // namespace

std::string SanitizedText(std::string_view text, std::size_t limit) { return ShownText(text, Invisibles::Kept, limit); }

std::string QuotedText(std::string_view text) { return "\"" + SanitizedText(text, MaxShownCharacters) + "\""; }

namespace {
bool warningsOn = true;
KeyLookupObserver lookupObserver = nullptr;
}  // namespace

void SetKeyLookupObserver(KeyLookupObserver observer) { lookupObserver = observer; }

void SetLoadWarnings(bool on) { warningsOn = on; }
bool LoadWarningsOn() { return warningsOn; }

void AddWarning(ReadRecord& record, std::int32_t line, std::int32_t column, std::string message,
                std::string_view lineText) {
    if (!warningsOn) return;
    if (record.Warnings.size() >= MaxLoadWarnings) {
        ++record.WarningsNotShown;
        return;
    }
    // A window of the line with the column two thirds along it, so a long
    // line costs no more than a short one.
    const std::size_t at = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    const std::size_t start = at > SourceBytes * 2 / 3 ? at - SourceBytes * 2 / 3 : 0;
    const std::string_view source = start < lineText.size() ? lineText.substr(start, SourceBytes) : std::string_view();
    record.Warnings.push_back(LoadWarning{line, column, std::move(message), std::string(source),
                                          static_cast<std::int32_t>(std::min<std::size_t>(start + 1, std::numeric_limits<std::int32_t>::max())),
                                          std::string(), 0});
}


std::string ChkKey::Text() const {
    std::string text;
    text.reserve(Size());
    text.append(Prefix);
    text.append(Name);
    return text;
}

bool ChkKey::operator==(std::string_view text) const {
    return text.size() == Size() && text.substr(0, Prefix.size()) == Prefix && text.substr(Prefix.size()) == Name;
}

namespace {

// Whether text holds word so that its last character is at offset end,
// compared from the end, where words that share a last character differ.
bool EndsAt(std::string_view text, std::size_t end, std::string_view word) {
    if (end + 1 < word.size()) return false;
    const char* at = text.data() + end + 1 - word.size();
    for (std::size_t i = word.size(); i-- > 0;) {
        if (at[i] != word[i]) return false;
    }
    return true;
}

// Whether the n bytes at a and b are the same, compared a word at a time
// (the last word overlapping the one before).
bool SameBytes(const char* a, const char* b, std::size_t n) {
    const auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto half = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        return word(a + n - 8) == word(b + n - 8);
    }
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

const MarkerSet& NoMarkers() {
    static const MarkerSet none{std::span<const std::string_view>()};
    return none;
}

}  // namespace

MarkerSet::MarkerSet(std::span<const std::string_view> markers) : markers_(markers) {
    for (std::size_t i = 0; i < markers.size() && i < 32; ++i) {
        if (markers[i].empty()) continue;
        const std::uint32_t bit = std::uint32_t{1} << i;
        const char last = markers[i].back();
        std::uint32_t& ending = ending_[static_cast<unsigned char>(last)];
        if (ending == 0) ends_[endCount_++] = last;
        ending |= bit;
        if (markers[i].size() == 1) {
            shortOnes_ |= bit;
            for (std::uint32_t& before : before_) before |= bit;  // whatever precedes it
        } else {
            before_[static_cast<unsigned char>(markers[i][markers[i].size() - 2])] |= bit;
        }
    }
}

ChkLine::ChkLine(TextFile& file, ReadRecord& record) : file_(file), record_(record), firstWarning_(0) {
    signs_.reserve(32);  // a section line rarely holds more keys
    found_.reserve(32);
    markers_.reserve(4);
}

ChkLine::ChkLine(std::string_view text, std::int32_t line, TextFile& file, ReadRecord& record)
    : ChkLine(file, record) {
    Start(text, line, NoMarkers());
}

void ChkLine::Start(std::string_view text, std::int32_t line, const MarkerSet& markers) {
    text_ = text;
    line_ = line;
    marker_ = std::string_view();
    markerSet_ = &markers;
    markers_.clear();
    warnedKeys_.clear();
    need_ = NeedKind::Always;
    needKey_ = ChkKey();
    table_ = ChkTable::None;
    tableCut_ = false;
    firstWarning_ = record_.Warnings.size();
    Index(markers);
}

// The one pass over the line: each "=" with its word, chained to the "="
// signs after the same character, and each marker, found at the bytes that
// end markers. The searches for those bytes each go over the line once.
void ChkLine::Index(const MarkerSet& markers) {
    signs_.clear();
    found_.clear();
    absent_.clear();
    denseFound_.clear();
    dense_ = false;
    bucketFirst_.fill(-1);
    markersHeld_ = 0;
    const char* const text = text_.data();
    const std::size_t n = text_.size();
    const auto next = [&](char c, std::size_t from) {
        const void* at = from < n ? std::memchr(text + from, c, n - from) : nullptr;
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text) : n;
    };

    // The blanks are gone through as far as the last "=": the word of an "="
    // runs from the blank before it to the blank after it.
    std::size_t wordStart = 0;
    std::size_t wordEnd = 0;  // the blank after the word of the last "=", or the line's end
    std::size_t blank = next(Blank, 0);
    bool anySign = false;
    for (std::size_t i = next('=', 0); i < n; i = next('=', i + 1)) {
        const bool sameWord = anySign && i < wordEnd;
        if (!sameWord) {
            while (blank < i) {
                wordStart = blank + 1;
                blank = next(Blank, blank + 1);
            }
            wordEnd = blank;
        }
        anySign = true;
        if (signs_.size() == MaxIndexedSigns) {
            // A dense line: searched instead of indexed.
            dense_ = true;
            signs_.clear();
            bucketFirst_.fill(-1);
            break;
        }
        const auto index = static_cast<std::int32_t>(signs_.size());
        signs_.push_back(EqualsSign{i, wordStart, wordEnd, -1, -1, !sameWord && i > wordStart});
        if (i == 0) continue;  // no key ends here
        const std::size_t bucket = BucketOf(text[i - 1]);
        if (bucketFirst_[bucket] < 0) {
            bucketFirst_[bucket] = index;
        } else {
            signs_[static_cast<std::size_t>(bucketLast_[bucket])].NextSame = index;
        }
        bucketLast_[bucket] = index;
    }

    for (std::size_t e = 0; e < markers.endCount_; ++e) {
        const char last = markers.ends_[e];
        const std::uint32_t ending = markers.ending_[static_cast<unsigned char>(last)];
        for (std::size_t i = next(last, 0); i < n; i = next(last, i + 1)) {
            // Only markers whose next-to-last character stands before it.
            const std::uint32_t candidates =
                i > 0 ? ending & markers.before_[static_cast<unsigned char>(text[i - 1])] : ending & markers.shortOnes_;
            for (std::uint32_t bits = candidates; bits != 0; bits &= bits - 1) {
                const int m = std::countr_zero(bits);
                if (EndsAt(text_, i, markers.markers_[static_cast<std::size_t>(m)])) markersHeld_ |= std::uint32_t{1} << m;
            }
        }
    }
}

// Whether key stands at offset at (the "=" it ends with is known to be there).
bool ChkLine::Matches(std::size_t at, const ChkKey& key) const {
    const char* const text = text_.data() + at;
    return SameBytes(text + key.Prefix.size(), key.Name.data(), key.Name.size() - 1) &&
           SameBytes(text, key.Prefix.data(), key.Prefix.size());
}

// A key ending in "=" occurs only where the line has one: the first of the
// "=" signs after the key's next-to-last character that the rest of the key
// precedes is its first occurrence. Any other key is searched for.
ChkLine::Place ChkLine::Locate(const ChkKey& key) const {
    const std::size_t size = key.Size();
    if (size < 2 || key.Name.empty() || key.Name.back() != '=' || dense_) return Place{text_.find(key.Text()), -1};
    for (std::int32_t s = bucketFirst_[BucketOf(key.At(size - 2))]; s >= 0;) {
        const EqualsSign& sign = signs_[static_cast<std::size_t>(s)];
        if (sign.At + 1 >= size && Matches(sign.At + 1 - size, key)) return Place{sign.At + 1 - size, s};
        s = sign.NextSame;
    }
    return Place{std::string_view::npos, -1};
}

// Every lookup is noted where its key was found, once, or as absent, for
// the warnings after the line (with warnings off nothing is noted).
ChkLine::Place ChkLine::Find(const ChkKey& key) {
    if (lookupObserver != nullptr) lookupObserver(marker_, key);
    const Place place = Locate(key);
    if (!warningsOn) return place;
    if (place.At == std::string_view::npos) {
        absent_.push_back(key);
    } else if (dense_) {
        // Keys that end in "=" are noted at their "=" for the unread-key check.
        const std::size_t size = key.Size();
        if (size < 2 || key.Name.empty() || key.Name.back() != '=') return place;
        const std::size_t sign = place.At + size - 1;
        for (const auto& [at, k] : denseFound_) {
            if (at == sign && found_[static_cast<std::size_t>(k)].At == place.At) return place;  // noted already
        }
        denseFound_.emplace_back(sign, static_cast<std::int32_t>(found_.size()));
        found_.push_back(FoundKey{place.At, -1});
    } else if (place.Sign >= 0) {
        std::int32_t* link = &signs_[static_cast<std::size_t>(place.Sign)].Found;
        while (*link >= 0) {
            FoundKey& found = found_[static_cast<std::size_t>(*link)];
            if (found.At == place.At) return place;  // noted already
            link = &found.Next;
        }
        *link = static_cast<std::int32_t>(found_.size());
        found_.push_back(FoundKey{place.At, -1});
    }
    return place;
}

std::int32_t ChkLine::Column(std::size_t offset) const {
    constexpr std::size_t largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Turns a 0-based offset into a 1-based column. An offset too large for the type gives the
    // largest column instead of overflowing.
    return offset >= largest ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(offset + 1);
}

void ChkLine::BeginSection(ChkSection section, std::string_view marker) {
    marker_ = marker;
    markers_.push_back(marker);
    need_ = NeedKind::Always;
    needKey_ = ChkKey();
    std::int32_t& last = record_.SectionLines[static_cast<std::size_t>(section)];
    if (last != 0 && last != line_) {
        Warn(text_.find(marker), "the \"" + std::string(marker) + "\" section is given again: the values it reads here " +
                                     "replace those of line " + Str(last));
    }
    last = line_;
}

std::string_view ChkLine::Value(const ChkKey& key) {
    const Place place = Find(key);
    if (place.At == std::string_view::npos) return std::string_view();
    const std::size_t begin = place.At + key.Size();
    // The value ends where the word of the key's "=" ends.
    const std::size_t end =
        place.Sign >= 0 ? signs_[static_cast<std::size_t>(place.Sign)].WordEnd : text_.find(Blank, begin);
    return text_.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

bool ChkLine::Has(const ChkKey& key) { return Find(key).At != std::string_view::npos; }

std::size_t ChkLine::KeyOffset(const ChkKey& key) { return Find(key).At; }

std::size_t ChkLine::ValueOffset(const ChkKey& key) {
    const std::size_t at = Find(key).At;
    return at == std::string_view::npos ? 0 : at + key.Size();
}

void ChkLine::Need(NeedKind kind, const ChkKey& key) {
    need_ = kind;
    needKey_ = key;
}

LoadStop& ChkLine::Record(std::int32_t code, const ChkKey& key) {
    LoadErrorCode = code;
    LoadStop& stop = record_.Stop;
    LoadStop fresh;
    const bool sameLine = stop.Line == line_ && !stop.LineText.empty() && stop.LineText.size() == text_.size();
    fresh.LineText = sameLine ? std::move(stop.LineText) : std::string(text_);
    fresh.Code = code;
    fresh.Line = line_;
    fresh.Section = std::string(marker_);
    if (!key.Empty()) {
        const std::size_t at = Find(key).At;
        fresh.Key = key.Text();
        fresh.KeyPresent = at != std::string_view::npos;
        fresh.KeyColumn = fresh.KeyPresent ? Column(at) : 0;
        fresh.Value = Bounded(Value(key));
        // A code about a key whose conversion just failed keeps that failure.
        if (sameLine && stop.Key == fresh.Key) {
            fresh.Position = stop.Position;
            fresh.FailText = std::move(stop.FailText);
            fresh.Whole = stop.Whole;
            fresh.OutOfRange = stop.OutOfRange;
        }
    }
    if (need_ != NeedKind::Always) {
        fresh.Need = need_;
        fresh.NeedKey = needKey_.Text();
        fresh.NeedValue = Bounded(Value(needKey_));
    }
    fresh.Table = table_;
    fresh.TableLine = table_ == ChkTable::None ? 0 : line_;
    stop = std::move(fresh);
    return stop;
}

void ChkLine::BeginTable(ChkTable table) {
    table_ = table;
    tableCut_ = false;
}
void ChkLine::EndTable() { table_ = ChkTable::None; }

void ChkLine::RecordInputError(const InputError& error) {
    // Passing the current code back in leaves it unchanged while the stop is rebuilt with the
    // table's name. The fields below must be set afterwards, because Record replaces the whole
    // stop.
    LoadStop& stop = Record(LoadErrorCode);
    stop.Line = error.Line();
    stop.End = ReadEnd::InputError;
    stop.Reason = error.what();
}

void ChkLine::NoteTableRow(std::int32_t row, std::int32_t rows) {
    if (tableCut_ || !file_.AtEnd()) return;
    tableCut_ = true;
    Warn(text_.find(marker_), std::string(TableName(table_)) + " ends with the file before its row " + Str(row) +
                                  " of " + Str(rows) + ": the missing numbers read as 0");
}

void ChkLine::Warn(std::size_t offset, std::string message) {
    if (offset == std::string_view::npos) offset = 0;
    AddWarning(record_, line_, Column(offset), std::move(message), text_);
}

void ChkLine::Warn(std::size_t offset, std::string message, std::size_t length, std::string_view fix) {
    const std::size_t before = record_.Warnings.size();
    Warn(offset, std::move(message));
    if (fix.empty() || record_.Warnings.size() == before) return;
    LoadWarning& warning = record_.Warnings.back();
    warning.Fix = std::string(fix);
    warning.FixLength = static_cast<std::int32_t>(std::min<std::size_t>(length, std::numeric_limits<std::int32_t>::max()));
}

// Also true while warnings are off: nothing more is worth working out.
bool ChkLine::Full() const { return !warningsOn || record_.Warnings.size() >= MaxLoadWarnings; }

// The conversions. A strict failure records the position; a lenient one
// warns with the value it is read as, and a byte that wraps says so.

void ChkLine::NumberFailure(const ChkKey& key, std::string_view value, bool whole, std::int32_t position, bool outOfRange) {
    LoadStop& stop = Record(position, key);
    stop.Position = position;
    stop.FailText = CharacterAt(value, position);
    stop.Whole = whole;
    stop.OutOfRange = outOfRange;
}

double ChkLine::StrictReal(const ChkKey& key) {
    const std::string_view value = Value(key);
    double result = 0.0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (ParseReal(value, result, position, &outOfRange)) return result;
    NumberFailure(key, value, false, position, outOfRange);
    return 0.0;
}

std::int32_t ChkLine::StrictWhole(const ChkKey& key) {
    const std::string_view value = Value(key);
    std::int32_t result = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (ParseWholeNumber(value, result, position, &outOfRange)) return result;
    NumberFailure(key, value, true, position, outOfRange);
    return 0;
}

std::uint8_t ChkLine::StrictByte(const ChkKey& key) {
    const std::int32_t whole = StrictWhole(key);
    const auto byte = static_cast<std::uint8_t>(whole);
    if (whole != byte) WarnWrapped(key, whole, byte);
    return byte;
}

void ChkLine::WarnWrapped(const ChkKey& key, std::int64_t value, std::int64_t stored) {
    if (Full()) return CountNotShown();
    Warn(ValueOffset(key), key.Text() + Str(value) + " does not fit in a byte (0 to " +
                               Str(std::numeric_limits<std::uint8_t>::max()) + "): it is stored as " + Str(stored));
}

void ChkLine::WarnLenient(const ChkKey& key, std::string_view value, bool whole, std::int32_t position, bool outOfRange,
                          const std::string& readAs) {
    if (!Has(key) || AlreadyWarned(key)) return;
    if (Full()) return CountNotShown();
    std::string message;
    if (value.empty()) {
        message = key.Text() + " has no value: it is read as 0";
    } else if (outOfRange) {
        message = "the value " + QuotedText(value) + " of " + key.Text() + " is out of range for " +
                  (whole ? "a whole number (" + Str(std::numeric_limits<std::int32_t>::min()) + " to " +
                               Str(std::numeric_limits<std::int32_t>::max()) + ")"
                         : std::string("a number")) +
                  ": it is read as " + readAs;
    } else {
        message = "the value " + QuotedText(value) + " of " + key.Text() + " is not " +
                  (whole ? "a whole number" : "a number");
        const std::string at = CharacterAt(value, position);
        message += at.empty() ? " (it ends too early)" : " (" + QuotedText(at) + " at position " + Str(position) + ")";
        message += ": it is read as " + readAs;
    }
    Warn(ValueOffset(key), std::move(message));
}

double ChkLine::Real(const ChkKey& key) {
    const std::string_view value = Value(key);
    double result = 0.0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (!ParseReal(value, result, position, &outOfRange)) {
        WarnLenient(key, value, false, position, outOfRange, ShortestReal(result));
    }
    return result;
}

std::int32_t ChkLine::Whole(const ChkKey& key) {
    const std::string_view value = Value(key);
    std::int32_t result = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (!ParseWholeNumber(value, result, position, &outOfRange)) {
        WarnLenient(key, value, true, position, outOfRange, Str(result));
    }
    return result;
}

std::uint8_t ChkLine::Byte(const ChkKey& key) {
    const std::string_view value = Value(key);
    std::int32_t result = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    const bool ok = ParseWholeNumber(value, result, position, &outOfRange);
    const auto byte = static_cast<std::uint8_t>(result);
    if (!ok) {
        WarnLenient(key, value, true, position, outOfRange, Str(byte));
    } else if (result != byte) {
        WarnWrapped(key, result, byte);
    }
    return byte;
}

bool ChkLine::AlreadyWarned(const ChkKey& key) {
    for (const std::string& warned : warnedKeys_) {
        if (key == warned) return true;
    }
    warnedKeys_.push_back(key.Text());
    return false;
}

std::uint8_t ChkLine::KeywordQuiet(const ChkKey& key, const KeywordTable& table) { return KeywordCode(table, Value(key)); }

std::uint8_t ChkLine::Keyword(const ChkKey& key, const KeywordTable& table) {
    const std::string_view value = Value(key);
    if (const auto code = FindKeyword(table, value)) return *code;
    if (!Has(key) || AlreadyWarned(key)) return table.Otherwise;
    if (Full()) {
        CountNotShown();
        return table.Otherwise;
    }
    const std::string words = KeywordList(table);
    std::string message;
    if (value.empty()) {
        message = key.Text() + " has no value: it counts as none of its keywords (" + words + ")";
    } else {
        std::vector<std::string_view> candidates;
        for (const ::Keyword& keyword : table.Words) candidates.push_back(keyword.Word);
        const std::string_view guess = Closest(value, candidates);
        message = QuotedText(value) + " is not a keyword of " + key.Text() + " (" + words +
                  ", exactly so written): it counts as none of them";
        if (!guess.empty()) message += "; did you mean " + std::string(guess) + "?";
        Warn(ValueOffset(key), std::move(message), value.size(), guess);
        return table.Otherwise;
    }
    Warn(ValueOffset(key), std::move(message));
    return table.Otherwise;
}

void ChkLine::Finish() {
    if (!warningsOn) return;
    if (markers_.empty()) {
        WarnIgnoredLine();
        return;
    }
    FindUnreadKeys();
    // The line's warnings in the order of their columns.
    if (record_.Warnings.size() < firstWarning_ + 2) return;
    std::stable_sort(record_.Warnings.begin() + static_cast<std::ptrdiff_t>(firstWarning_), record_.Warnings.end(),
                     [](const LoadWarning& a, const LoadWarning& b) { return a.Column < b.Column; });
}

// Every blank-separated word whose first "=" has text before it names a key:
// the text up to and including that "=". The pass found them; the lookups
// found at each "=" tell whether a section read the word's key.
void ChkLine::FindUnreadKeys() {
    if (dense_) return FindUnreadKeysOfDenseLine();
    for (const EqualsSign& sign : signs_) {
        if (sign.NamesKey) CheckKeyWord(sign);
    }
}

// The same for a dense line, one word at a time: the first "=" of each word
// with the lookups found at it, chained as the index chains them.
void ChkLine::FindUnreadKeysOfDenseLine() {
    std::stable_sort(denseFound_.begin(), denseFound_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t n = text_.size();
    std::size_t next = 0;  // into denseFound_
    for (std::size_t wordStart = 0; wordStart < n;) {
        std::size_t wordEnd = text_.find(Blank, wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = n;
        const std::size_t at = text_.find('=', wordStart);
        if (at != std::string_view::npos && at < wordEnd && at > wordStart) {
            EqualsSign sign{at, wordStart, wordEnd, -1, -1, true};
            while (next < denseFound_.size() && denseFound_[next].first < at) ++next;
            std::int32_t* link = &sign.Found;
            for (std::size_t k = next; k < denseFound_.size() && denseFound_[k].first == at; ++k) {
                *link = denseFound_[k].second;
                link = &found_[static_cast<std::size_t>(*link)].Next;
            }
            CheckKeyWord(sign);
        }
        wordStart = wordEnd + 1;
    }
}

// Where a lookup of name found it first, at an "=" before the sign's: the
// first occurrence of name on the line, when that ends before the sign's
// "=" and a lookup found it there; npos otherwise.
std::size_t ChkLine::FirstFoundEarlier(std::string_view name, const EqualsSign& sign) const {
    if (!dense_) {
        for (std::int32_t s = bucketFirst_[BucketOf(name[name.size() - 2])]; s >= 0;) {
            const EqualsSign& earlier = signs_[static_cast<std::size_t>(s)];
            if (earlier.At >= sign.At) break;
            if (earlier.At + 1 >= name.size() && text_.compare(earlier.At + 1 - name.size(), name.size(), name) == 0) {
                std::size_t first = std::string_view::npos;
                for (std::int32_t k = earlier.Found; k >= 0; k = found_[static_cast<std::size_t>(k)].Next) {
                    if (found_[static_cast<std::size_t>(k)].At == earlier.At + 1 - name.size()) {
                        first = earlier.At + 1 - name.size();
                    }
                }
                return first;
            }
            s = earlier.NextSame;
        }
        return std::string_view::npos;
    }
    const std::size_t first = text_.find(name);
    if (first == std::string_view::npos || first + name.size() - 1 >= sign.At) return std::string_view::npos;
    for (const auto& [at, k] : denseFound_) {
        if (at == first + name.size() - 1 && found_[static_cast<std::size_t>(k)].At == first) return first;
    }
    return std::string_view::npos;
}

void ChkLine::CheckKeyWord(const EqualsSign& sign) {
    const std::size_t at = sign.WordStart;
    const std::string_view name = text_.substr(at, sign.At + 1 - at);
    bool exact = false;  // read under its own name
    const FoundKey* shorter = nullptr;  // the last lookup found ending at this word's "=" inside it
    for (std::int32_t k = sign.Found; k >= 0;) {
        const FoundKey& found = found_[static_cast<std::size_t>(k)];
        if (found.At == at) exact = true;
        if (found.At > at) shorter = &found;
        k = found.Next;
    }
    // A shorter key found inside this word takes its value, unless a
    // separator such as "." stands before it ("Param.Category=").
    if (shorter && IsKeyCharacter(text_[shorter->At - 1])) {
        if (Full()) return CountNotShown();
        const std::string key(text_.substr(shorter->At, sign.At + 1 - shorter->At));
        Warn(at, key + " is found inside the longer key " + QuotedText(name) + ", so " + key + " takes its value; write " +
                     key + " on its own before " + SanitizedText(name, MaxShownCharacters));
        return;
    }
    if (exact || shorter) return;
    if (Full()) return CountNotShown();
    // A lookup of this very name found it first further back on the line:
    // at the first earlier "=" that the name ends at.
    const std::size_t first = FirstFoundEarlier(name, sign);
    if (first != std::string_view::npos) {
        // A first occurrence inside a longer key is warned about there.
        if (first > 0 && IsKeyCharacter(text_[first - 1])) return;
        Warn(at, SanitizedText(name, MaxShownCharacters) + " is given twice on this line: only the first, at column " +
                     Str(Column(first)) + ", is read");
        return;
    }
    std::string sections;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        sections += (i == 0 ? "\"" : (i + 1 == markers_.size() ? " or \"" : ", \"")) + std::string(markers_[i]) + "\"";
    }
    std::string message = SanitizedText(name, MaxShownCharacters) + " is not read by the " + sections +
                          (markers_.size() == 1 ? " section" : " sections") +
                          " with this line's values: it is ignored";
    // A misspelt key leaves the key it stands for absent from the line.
    std::vector<std::string> texts;
    texts.reserve(absent_.size());
    for (const ChkKey& key : absent_) texts.push_back(key.Text());
    const std::vector<std::string_view> candidates(texts.begin(), texts.end());
    const std::string_view guess = Closest(name, candidates);
    if (!guess.empty()) message += "; did you mean " + std::string(guess) + "?";
    Warn(at, std::move(message), name.size(), guess);
}

void ChkLine::WarnIgnoredLine() {
    const std::size_t first = text_.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;  // a blank line
    if (Full()) return CountNotShown();
    std::size_t end = text_.find_first_of(" \t", first);
    if (end == std::string_view::npos) end = text_.size();
    const std::string_view word = text_.substr(first, end - first);
    std::vector<std::string_view> candidates;
    for (std::size_t i = 0; i < markerSet_->Size(); ++i) candidates.push_back((*markerSet_)[i]);
    const std::string_view guess = Closest(word, candidates);
    std::string message = "this line holds no section marker and is not a comment: it is ignored";
    if (!guess.empty()) message += "; did you mean " + QuotedText(guess) + "?";
    Warn(first, std::move(message), word.size(), guess);
}
