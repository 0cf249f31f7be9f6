// Key lookup, conversions and code recording of one characteristics-file
// line, and the warnings about what the line says but no section reads.
#include "mover/chk_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mover/chk_sections.h"

namespace {

// Only a space ends a value or a word; a tab next to a value stays part of it. WarnIgnoredLine is
// the exception and splits on tabs too.
constexpr char Blank = ' ';
constexpr std::size_t KeptBytes = 256;  // of values and words kept in a stop

std::string Str(std::int64_t n) { return std::to_string(n); }

// The shortest text that reads back as x.
std::string RealText(double x) {
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer always suffices and
    // the error code needs no check. to_chars writes no terminating zero, hence the string is
    // built from the pointer range.
    const auto result = std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
}

std::string Bounded(std::string_view text) { return std::string(text.substr(0, KeptBytes)); }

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

// Folds only the ASCII letters and does not depend on the locale; other bytes must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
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

bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The limit counts bytes of the input, not of the output: an escaped control byte counts as one
// though it prints as four characters. A text of exactly limit bytes gets no "...", and the output
// may run past the limit by the rest of a UTF-8 character.
std::string SanitizedText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0u) == 0x80u;  // never cut a UTF-8 character in two
        if (count >= limit && !continuation) {
            out += "...";
            break;
        }
        // Control bytes are written as hexadecimal, for example a tab as \x09, so that they cannot
        // break up a message. Bytes from 128 up pass through unchanged to keep UTF-8 text
        // readable.
        if (byte < 32 || byte == 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
            out += code;
        } else {
            out += c;
        }
        ++count;
    }
    return out;
}

std::string QuotedText(std::string_view text) { return "\"" + SanitizedText(text, 40) + "\""; }

namespace {
// One switch for the whole program, not one per record or line.
bool warningsOn = true;
}  // namespace

void SetLoadWarnings(bool on) { warningsOn = on; }
bool LoadWarningsOn() { return warningsOn; }

void AddWarning(ReadRecord& record, std::int32_t line, std::int32_t column, std::string message) {
    // Comes before the bound check, so while warnings are off they are not counted as not shown
    // either.
    if (!warningsOn) return;
    if (record.Warnings.size() >= MaxLoadWarnings) {
        ++record.WarningsNotShown;
        return;
    }
    record.Warnings.push_back(LoadWarning{line, column, std::move(message)});
}

// The line keeps a view of text and references to file and record, so all three must outlive it.
// The number of warnings already in the record is noted here so that Finish sorts only those added
// for this line.
ChkLine::ChkLine(std::string_view text, std::int32_t line, TextFile& file, ReadRecord& record)
    : text_(text), line_(line), file_(file), record_(record), firstWarning_(record.Warnings.size()) {
    lookups_.reserve(32);  // a section line rarely looks up more keys
}

std::int32_t ChkLine::Column(std::size_t offset) const {
    constexpr std::size_t largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Turns a 0-based offset into a 1-based column. An offset too large for the type gives the
    // largest column instead of overflowing.
    return offset >= largest ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(offset + 1);
}

void ChkLine::BeginSection(ChkSection section, const char* marker) {
    section_ = section;
    marker_ = marker;
    markers_.push_back(marker);
    // Clears what the previous section on this line set through Need; otherwise a failure here
    // would be explained by a key of that section.
    need_ = NeedKind::Always;
    needKey_.clear();
    std::int32_t& last = record_.SectionLines[static_cast<std::size_t>(section)];
    // Zero means the section has not been seen in this read. Beginning it again on the same line
    // is not a repetition and gives no warning.
    if (last != 0 && last != line_) {
        Warn(text_.find(marker), std::string("the \"") + marker + "\" section is given again: the values it reads here " +
                                     "replace those of line " + Str(last));
    }
    // Stored only after the warning, which has to name the earlier line.
    last = line_;
}

// The first occurrence of key, found once per line: a key that several
// sections look up is searched for only the first time.
const ChkLine::Lookup& ChkLine::Find(std::string_view key) {
    for (const Lookup& lookup : lookups_) {
        if (lookup.Key == key) return lookup;
    }
    // An absent key is noted too, with npos: CheckKeyWord later offers such keys as the likely
    // meaning of a misspelt one. The search takes any occurrence, also one inside a longer word.
    // Adding an entry may move the others, so a returned reference holds only until the next new
    // key is looked up.
    lookups_.push_back(Lookup{std::string(key), text_.find(key), section_});
    return lookups_.back();
}

// In "Cap=12 RS=" the key "Cap=" is at 0, so the value runs from 4 to the blank at 6 and is "12".
// The result is empty both for an absent key and for one followed directly by a blank; Has tells
// the two apart.
std::string_view ChkLine::Value(std::string_view key) {
    const Lookup& lookup = Find(key);
    if (lookup.At == std::string_view::npos) return std::string_view();
    const std::size_t begin = lookup.At + key.size();
    const std::size_t end = text_.find(Blank, begin);
    return text_.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

bool ChkLine::Has(std::string_view key) { return Find(key).At != std::string_view::npos; }

void ChkLine::Need(NeedKind kind, std::string_view key) {
    need_ = kind;
    needKey_ = std::string(key);
}

LoadStop& ChkLine::Record(std::int32_t code, std::string_view key) {
    // The code is set here and in the stop below, and each call replaces both, so a later failure
    // on the line overrides an earlier one.
    LoadErrorCode = code;
    LoadStop& stop = record_.Stop;
    LoadStop fresh;
    // When the stop already describes this line its copy of the text is moved along, so a line
    // with many failures is copied only once.
    const bool sameLine = stop.Line == line_ && !stop.LineText.empty() && stop.LineText.size() == text_.size();
    fresh.LineText = sameLine ? std::move(stop.LineText) : std::string(text_);
    fresh.Code = code;
    fresh.Line = line_;
    fresh.Section = marker_;
    if (!key.empty()) {
        // The reference stays valid across the Value call below, because that finds the same key
        // and adds no entry.
        const Lookup& lookup = Find(key);
        fresh.Key = std::string(key);
        fresh.KeyPresent = lookup.At != std::string_view::npos;
        fresh.KeyColumn = fresh.KeyPresent ? Column(lookup.At) : 0;
        fresh.Value = Bounded(Value(key));
        // A code about a key whose conversion just failed keeps that failure.
        if (sameLine && stop.Key == fresh.Key) {
            // Suppose a strict conversion failed at position 3 and the section then records its
            // own code for the same key: the code is replaced, but the position and failing
            // character survive for the message.
            fresh.Position = stop.Position;
            fresh.FailText = std::move(stop.FailText);
            fresh.Whole = stop.Whole;
            fresh.OutOfRange = stop.OutOfRange;
        }
    }
    // Always is the default and explains nothing, so the key behind the need is stored only for
    // the other kinds.
    if (need_ != NeedKind::Always) {
        fresh.Need = need_;
        fresh.NeedKey = needKey_;
        fresh.NeedValue = Bounded(Value(needKey_));
    }
    fresh.Table = table_;
    fresh.TableLine = table_.empty() ? 0 : line_;
    stop = std::move(fresh);
    return stop;
}

void ChkLine::BeginTable(const char* name) {
    table_ = name;
    // Lets the next table give its own warning about the end of the file.
    tableCut_ = false;
}
void ChkLine::EndTable() { table_.clear(); }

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
    // Has to be asked before the row is read. If the file ends after row 3 of 10, the call for row
    // 4 warns and the calls for rows 5 to 10 stay silent.
    if (tableCut_ || !file_.AtEnd()) return;
    tableCut_ = true;
    Warn(text_.find(marker_), table_ + " ends with the file before its row " + Str(row) + " of " + Str(rows) +
                                  ": the missing numbers read as 0");
}

void ChkLine::Warn(std::size_t offset, std::string message) {
    // Lets callers pass the result of a find unchecked: text that is not there is reported at
    // column 1.
    if (offset == std::string_view::npos) offset = 0;
    AddWarning(record_, line_, Column(offset), std::move(message));
}

// Also true while warnings are off: nothing more is worth working out.
bool ChkLine::Full() const { return !warningsOn || record_.Warnings.size() >= MaxLoadWarnings; }

// The conversions. A strict failure records the position; a lenient one
// warns with the value it is read as, and a byte that wraps says so.

void ChkLine::NumberFailure(std::string_view key, std::string_view value, bool whole, std::int32_t position,
                            bool outOfRange) {
    // The failing position serves as the code itself. Record may carry over an older failure of
    // the same key, so the details are written after it.
    LoadStop& stop = Record(position, key);
    stop.Position = position;
    stop.FailText = CharacterAt(value, position);
    stop.Whole = whole;
    stop.OutOfRange = outOfRange;
}

double ChkLine::StrictReal(std::string_view key) {
    const std::string_view value = Value(key);
    double result = 0.0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (ParseReal(value, result, position, &outOfRange)) return result;
    NumberFailure(key, value, false, position, outOfRange);
    // A strict failure gives 0 and not whatever the parser had reached, unlike Real. The caller
    // goes on reading, and only the recorded code tells of the failure.
    return 0.0;
}

std::int32_t ChkLine::StrictWhole(std::string_view key) {
    const std::string_view value = Value(key);
    std::int32_t result = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (ParseWholeNumber(value, result, position, &outOfRange)) return result;
    NumberFailure(key, value, true, position, outOfRange);
    return 0;
}

std::uint8_t ChkLine::StrictByte(std::string_view key) {
    const std::int32_t whole = StrictWhole(key);
    // Keeps the low eight bits: 300 is stored as 44 and -1 as 255. A failed conversion comes back
    // as 0, which fits, so it gives no second message.
    const auto byte = static_cast<std::uint8_t>(whole);
    if (whole != byte) WarnWrapped(key, whole, byte);
    return byte;
}

void ChkLine::WarnWrapped(std::string_view key, std::int64_t value, std::int64_t stored) {
    if (Full()) return CountNotShown();
    Warn(ValueOffset(key), std::string(key) + Str(value) + " does not fit in a byte (0 to 255): it is stored as " +
                               Str(stored));
}

std::size_t ChkLine::ValueOffset(std::string_view key) {
    const std::size_t at = Find(key).At;
    // The offset of the value's first character, which equals the line's length when the key ends
    // the line.
    return at == std::string_view::npos ? 0 : at + key.size();
}

void ChkLine::WarnLenient(std::string_view key, std::string_view value, bool whole, std::int32_t position,
                          bool outOfRange, const std::string& readAs) {
    // An absent key is read as 0 without a word. Has must come first, since AlreadyWarned marks
    // the key as warned about. As the bound is checked later, a key read several times is also
    // counted only once.
    if (!Has(key) || AlreadyWarned(key)) return;
    if (Full()) return CountNotShown();
    std::string message;
    if (value.empty()) {
        message = std::string(key) + " has no value: it is read as 0";
    } else if (outOfRange) {
        message = "the value " + QuotedText(value) + " of " + std::string(key) + " is out of range for " +
                  (whole ? "a whole number (-2147483648 to 2147483647)" : "a number") + ": it is read as " + readAs;
    } else {
        message = "the value " + QuotedText(value) + " of " + std::string(key) + " is not " +
                  (whole ? "a whole number" : "a number");
        const std::string at = CharacterAt(value, position);
        // A position past the last character, such as 3 in a value of two bytes, yields no
        // character, and the message then says that the value ends too early.
        message += at.empty() ? " (it ends too early)" : " (" + QuotedText(at) + " at position " + Str(position) + ")";
        message += ": it is read as " + readAs;
    }
    Warn(ValueOffset(key), std::move(message));
}

double ChkLine::Real(std::string_view key) {
    const std::string_view value = Value(key);
    double result = 0.0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (!ParseReal(value, result, position, &outOfRange)) {
        // The message shows the very result that is returned, whatever the parser left there on
        // failure.
        WarnLenient(key, value, false, position, outOfRange, RealText(result));
    }
    return result;
}

std::int32_t ChkLine::Whole(std::string_view key) {
    const std::string_view value = Value(key);
    std::int32_t result = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    if (!ParseWholeNumber(value, result, position, &outOfRange)) {
        WarnLenient(key, value, true, position, outOfRange, Str(result));
    }
    return result;
}

std::uint8_t ChkLine::Byte(std::string_view key) {
    const std::string_view value = Value(key);
    std::int32_t result = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    const bool ok = ParseWholeNumber(value, result, position, &outOfRange);
    // Parses the value itself instead of calling Whole, so that the message can name the byte
    // really stored rather than the whole number before it wrapped.
    const auto byte = static_cast<std::uint8_t>(result);
    if (!ok) {
        WarnLenient(key, value, true, position, outOfRange, Str(byte));
    } else if (result != byte) {
        WarnWrapped(key, result, byte);
    }
    return byte;
}

// Asking also marks: the first call for a key gives false and every later one true. Call it only
// when a warning is about to be given or counted.
bool ChkLine::AlreadyWarned(std::string_view key) {
    if (std::find(warnedKeys_.begin(), warnedKeys_.end(), key) != warnedKeys_.end()) return true;
    warnedKeys_.emplace_back(key);
    return false;
}

std::uint8_t ChkLine::KeywordQuiet(std::string_view key, const KeywordTable& table) {
    return KeywordCode(table, Value(key));
}

std::uint8_t ChkLine::Keyword(std::string_view key, const KeywordTable& table) {
    const std::string_view value = Value(key);
    if (const auto code = FindKeyword(table, value)) return *code;
    if (!Has(key) || AlreadyWarned(key)) return table.Otherwise;
    // Checked before the keyword list is built and the edit distances are worked out, the costly
    // part of this warning.
    if (Full()) {
        CountNotShown();
        return table.Otherwise;
    }
    const std::string words = KeywordList(table);
    std::string message;
    if (value.empty()) {
        message = std::string(key) + " has no value: it counts as none of its keywords (" + words + ")";
    } else {
        std::vector<std::string_view> candidates;
        // The leading :: is needed because inside this class Keyword means the member function,
        // which hides the type.
        for (const ::Keyword& keyword : table.Words) candidates.push_back(keyword.Word);
        const std::string_view guess = Closest(value, candidates);
        message = QuotedText(value) + " is not a keyword of " + std::string(key) + " (" + words +
                  ", exactly so written): it counts as none of them";
        if (!guess.empty()) message += "; did you mean " + std::string(guess) + "?";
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
    // Must run after the last lookup of the line, as a key not looked up by now is reported as
    // unread.
    FindUnreadKeys();
    // The line's warnings in the order of their columns.
    std::stable_sort(record_.Warnings.begin() + static_cast<std::ptrdiff_t>(firstWarning_), record_.Warnings.end(),
                     [](const LoadWarning& a, const LoadWarning& b) { return a.Column < b.Column; });
}

// Every blank-separated word that holds "=" names a key: the text up to and
// including its first "=". Each is held against the line's lookups, so the
// cost is the line's length plus its key words times its lookups.
void ChkLine::FindUnreadKeys() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
        if (text_[pos] == Blank) {
            ++pos;
            continue;
        }
        std::size_t end = text_.find(Blank, pos);
        if (end == std::string_view::npos) end = text_.size();
        const std::string_view word = text_.substr(pos, end - pos);
        const std::size_t equals = word.find('=');
        // A word that starts with "=" has no name and is passed over. Only the first "=" counts,
        // so "Cap=1=2" is checked as "Cap=".
        if (equals != std::string_view::npos && equals > 0) CheckKeyWord(pos, word.substr(0, equals + 1));
        pos = end;
    }
}

void ChkLine::CheckKeyWord(std::size_t at, std::string_view name) {
    const std::size_t equals = at + name.size() - 1;
    bool exact = false;               // read under its own name
    const Lookup* named = nullptr;    // the lookup of this very name
    const Lookup* shorter = nullptr;  // a lookup found ending at this word's "="
    for (const Lookup& lookup : lookups_) {
        if (lookup.At == at && lookup.Key.size() == name.size()) exact = true;
        if (lookup.Key == name) named = &lookup;
        // For "MaxCap=5" at offset 10 the "=" is at 16. A lookup of "Cap=" found at 13 ends at 13
        // + 4 - 1 = 16, so it took its value from inside this word.
        if (lookup.At != std::string_view::npos && lookup.At > at && lookup.At + lookup.Key.size() - 1 == equals) {
            shorter = &lookup;
        }
    }
    // A shorter key found inside this word takes its value, unless a
    // separator such as "." stands before it ("Param.Category=").
    if (shorter && IsKeyCharacter(text_[shorter->At - 1])) {
        // Comes before the test of exact: even when the longer key is itself read, the shorter one
        // still takes a value meant for the other.
        if (Full()) return CountNotShown();
        const std::string& key = shorter->Key;
        Warn(at, key + " is found inside the longer key " + QuotedText(name) + ", so " + key + " takes its value; write " +
                     key + " on its own before " + SanitizedText(name, 40));
        return;
    }
    // With shorter set, only a separator can stand before the key here, as in "Param.Category=",
    // and that is a proper way to write it.
    if (exact || shorter) return;
    const bool isKey = named != nullptr;
    if (Full()) return CountNotShown();
    // In "Cap=5 RS=Main Cap=7" the lookup holds offset 0 and this word is at 14, so the 7 is never
    // read and the warning points back to column 1.
    if (isKey && named->At != std::string_view::npos && named->At < at) {
        // A first occurrence inside a longer key is warned about there.
        if (named->At > 0 && IsKeyCharacter(text_[named->At - 1])) return;
        Warn(at, SanitizedText(name, 40) + " is given twice on this line: only the first, at column " +
                     Str(Column(named->At)) + ", is read");
        return;
    }
    // From here on no section looked this name up: since it stands in the line, a lookup would
    // have found it here or earlier. The loop joins the markers as "A", "B" or "C".
    std::string sections;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        sections += (i == 0 ? "\"" : (i + 1 == markers_.size() ? " or \"" : ", \"")) + std::string(markers_[i]) + "\"";
    }
    std::string message = SanitizedText(name, 40) + " is not read by the " + sections +
                          (markers_.size() == 1 ? " section" : " sections") +
                          " with this line's values: it is ignored";
    // A misspelt key leaves the key it stands for absent from the line.
    std::vector<std::string_view> candidates;
    for (const Lookup& lookup : lookups_) {
        // Keys present in the line are no candidates, as they were not misspelt. With "Cpa=5" and
        // an absent "Cap=", the distance of 1 lies under the bound of 2 and "Cap=" is suggested.
        if (lookup.At == std::string_view::npos) candidates.push_back(lookup.Key);
    }
    const std::string_view guess = Closest(name, candidates);
    if (!guess.empty()) message += "; did you mean " + std::string(guess) + "?";
    Warn(at, std::move(message));
}

void ChkLine::WarnIgnoredLine() {
    const std::size_t first = text_.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;  // a blank line
    if (Full()) return CountNotShown();
    // Only the first word is compared with the markers, since that is where a misspelt marker is
    // looked for.
    std::size_t end = text_.find_first_of(" \t", first);
    if (end == std::string_view::npos) end = text_.size();
    const std::string_view word = text_.substr(first, end - first);
    std::vector<std::string_view> candidates;
    for (const char* marker : SectionMarkers()) candidates.emplace_back(marker);
    const std::string_view guess = Closest(word, candidates);
    std::string message = "this line holds no section marker and is not a comment: it is ignored";
    if (!guess.empty()) message += "; did you mean " + QuotedText(guess) + "?";
    Warn(first, std::move(message));
}
