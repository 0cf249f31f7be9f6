/*
 * Keeps one open characteristics file for an editor: its text, the record read from it and the
 * diagnostics of that read. The constructor and Change both end in Load, which reads the whole
 * text anew; Hover, Completion and Outline only look at what it left, so text_ must not change
 * without a Load after it. Work inside is done in byte offsets: Offset and PositionOf convert from
 * and to the editor's positions, counted in units of encoding_, and ReaderRange converts the
 * reader's lines and columns, counted from 1. MarkersOf decides which sections, and so which keys,
 * a line has.
 */
#include "cli/lsp_document.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "cli/record_json.h"
#include "files/load_report.h"
#include "mover/load_diagnostics.h"
#include "text/utf8.h"

namespace {

// WordAround and Outline end a word at this character alone, so a tab there stays part of the
// word.
constexpr char Blank = ' ';

// Where each line starts: a line ends at CR, CR LF or LF, as the reader and
// the protocol both count them.
std::vector<std::size_t> LineStarts(std::string_view text) {
    // Even empty text has a first line, so the list is never empty and PositionOf finds a start at
    // or before any offset.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Stepping onto the LF makes CR LF one line end: "a\r\nb" gives the starts 0 and 3.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') starts.push_back(i + 1);
    }
    return starts;
}

// Length of the character at text[i] in bytes; a byte that starts no
// well-formed character counts as one.
std::size_t CharacterBytes(std::string_view text, std::size_t i) {
    const std::size_t length = Utf8Length(text, i);
    // A length of 0 would keep the loops in Offset and PositionOf from advancing.
    return length == 0 ? 1 : length;
}

// The units of encoding one character of bytes bytes takes.
std::int64_t Units(PositionEncoding encoding, std::size_t bytes) {
    switch (encoding) {
        case PositionEncoding::Utf8: return static_cast<std::int64_t>(bytes);
        // Four bytes of UTF-8 mean a code point above U+FFFF, which UTF-16 writes as a surrogate
        // pair.
        case PositionEncoding::Utf16: return bytes == 4 ? 2 : 1;
        case PositionEncoding::Utf32: return 1;
    }
    return 1;
}

// The word of line (between blanks, as the reader splits values) around
// offset at: [first, last).
std::pair<std::size_t, std::size_t> WordAround(std::string_view line, std::size_t at) {
    // The offset may be the line's end or a blank: in "ab cd" offset 2 gives [0, 2), the word just
    // before it. Between two blanks both ends meet and the word is empty.
    std::size_t first = at;
    while (first > 0 && line[first - 1] != Blank) --first;
    std::size_t last = at;
    while (last < line.size() && line[last] != Blank) ++last;
    return {first, last};
}

std::string KindText(const ChkKeyInfo& key) {
    std::string text(ChkValueKindName(key.Kind));
    if (!key.FileUnit.empty()) text += ", " + std::string(key.FileUnit);
    return text;
}

std::string WordsText(const KeywordTable& table) {
    std::string text;
    for (const Keyword& word : table.Words) {
        if (!text.empty()) text += ", ";
        text += "`" + std::string(word.Word) + "` (" + std::to_string(word.Code) + ")";
    }
    return text;
}

// The members named in a key's list ("CouplerPair[0].kC, CouplerPair[1].kC").
std::vector<std::string> MemberNames(std::string_view members) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < members.size();) {
        std::size_t end = members.find(", ", at);
        if (end == std::string_view::npos) end = members.size();
        names.emplace_back(members.substr(at, end - at));
        at = end + 2;
    }
    return names;
}

}  // namespace

ChkDocument::ChkDocument(std::string path, std::string text, PositionEncoding encoding)
    : path_(std::move(path)), text_(std::move(text)), encoding_(encoding) {
    Load();
}

// The range counts in the text as it stands before this change, so several changes have to be
// applied one after another in their order, each with its Load to renew the line starts.
void ChkDocument::Change(const std::optional<TextRange>& range, std::string_view text) {
    if (!range) {
        text_.assign(text);
    } else {
        const std::size_t from = Offset(range->Start);
        // An end before the start counts as the start: the text is then inserted and to - from
        // cannot wrap around.
        const std::size_t to = std::max(from, Offset(range->End));
        text_.replace(from, to - from, text);
    }
    Load();
}

// The view points into text_ and must not be used after the next Change. The line end is not part
// of it, so an offset within the view does not reach into CR or LF.
std::string_view ChkDocument::LineText(std::size_t line) const {
    if (line >= LineCount()) return {};
    const std::size_t start = lineStarts_[line];
    std::size_t end = line + 1 < LineCount() ? lineStarts_[line + 1] : text_.size();
    while (end > start && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
    return std::string_view(text_).substr(start, end - start);
}

// Places outside the text are pulled in: a negative line gives 0, a line past the end the text's
// size, and a character past the line its end before CR or LF.
std::size_t ChkDocument::Offset(const TextPosition& position) const {
    if (position.Line < 0) return 0;
    if (static_cast<std::size_t>(position.Line) >= LineCount()) return text_.size();
    const std::string_view line = LineText(static_cast<std::size_t>(position.Line));
    const std::size_t start = lineStarts_[static_cast<std::size_t>(position.Line)];
    std::int64_t units = 0;
    std::size_t i = 0;
    // A position inside a character moves to its end: in UTF-16, character 1 of a line that begins
    // with a four-byte character gives byte 4.
    while (i < line.size() && units < position.Character) {
        const std::size_t bytes = CharacterBytes(line, i);
        units += Units(encoding_, bytes);
        i += bytes;
    }
    return start + std::min(i, line.size());
}

TextPosition ChkDocument::PositionOf(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const std::size_t line = static_cast<std::size_t>(after - lineStarts_.begin()) - 1;
    const std::string_view text = LineText(line);
    const std::size_t end = std::min(offset - lineStarts_[line], text.size());
    std::int64_t units = 0;
    for (std::size_t i = 0; i < end;) {
        const std::size_t bytes = CharacterBytes(text, i);
        units += Units(encoding_, bytes);
        i += bytes;
    }
    return TextPosition{static_cast<std::int64_t>(line), units};
}

// A line of 0 means the whole file, a column of 0 the whole line, and a length of 0 the word from
// the column on. In "D=5x yy" column 3 with length 0 is offset 2 and runs to offset 4, marking
// "5x".
TextRange ChkDocument::ReaderRange(std::int32_t line, std::int32_t column, std::size_t length) const {
    if (line <= 0) return TextRange{};  // about the whole file: its start
    const std::size_t index = std::min(static_cast<std::size_t>(line - 1), LineCount() - 1);
    const std::string_view text = LineText(index);
    const std::size_t start = lineStarts_[index];
    if (column <= 0) return TextRange{PositionOf(start), PositionOf(start + text.size())};
    const std::size_t at = std::min(static_cast<std::size_t>(column - 1), text.size());
    std::size_t end = at + length;
    if (length == 0) {
        end = at;
        while (end < text.size() && text[end] != Blank && text[end] != '\t') ++end;
    }
    end = std::min(end, text.size());
    return TextRange{PositionOf(start + at), PositionOf(start + end)};
}

void ChkDocument::Load() {
    // The line starts come first, since ReaderRange needs those of the new text for the
    // diagnostics below.
    lineStarts_ = LineStarts(text_);
    diagnostics_.clear();
    // A fresh record for each read keeps values of the previous text from showing in Hover for
    // keys that are now gone.
    vehicle_ = std::make_unique<TMoverParameters>();
    try {
        load_ = LoadVehicleText(*vehicle_, path_, text_, "lokomotywa");
    } catch (const std::exception& e) {
        // When the loader throws, load_ still holds the result of the read before, so it is
        // cleared; vehicle_ stays set, as Hover dereferences it.
        load_ = VehicleLoad{};
        Diagnostic failure;
        failure.Error = true;
        failure.Message = "the file cannot be read: " + SanitizedText(e.what());
        diagnostics_.push_back(std::move(failure));
        return;
    }
    if (!load_.Loaded()) {
        const LoadDiagnosis& diagnosis = *load_.Diagnosis;
        Diagnostic error;
        error.Range = ReaderRange(diagnosis.Line, diagnosis.Column, 0);
        error.Error = true;
        error.Code = diagnosis.Source == LoadDiagnosis::Kind::InputError ? "input error" : std::to_string(diagnosis.Code);
        error.Message = diagnosis.Message;
        error.Line = diagnosis.Line;
        error.Column = diagnosis.Column;
        diagnostics_.push_back(std::move(error));
    }
    for (const LoadWarning& warning : ShownWarnings(load_.Warnings, load_.Diagnosis ? &*load_.Diagnosis : nullptr)) {
        Diagnostic shown;
        // With a FixLength the range covers just the bytes that Fix is for; a length of 0 marks
        // the word from the column on.
        shown.Range = ReaderRange(warning.Line, warning.Column, static_cast<std::size_t>(warning.FixLength));
        shown.Message = warning.Message;
        shown.Fix = warning.Fix;
        shown.Line = warning.Line;
        shown.Column = warning.Column;
        diagnostics_.push_back(std::move(shown));
    }
    if (load_.WarningsNotShown > 0) {
        Diagnostic more;
        more.Message = MoreWarningsText(load_.WarningsNotShown);
        diagnostics_.push_back(std::move(more));
    }
}

std::vector<const ChkSectionInfo*> ChkDocument::MarkersOf(std::string_view line) const {
    std::vector<const ChkSectionInfo*> held;
    if (line.find('/') != std::string_view::npos) return held;  // a comment line
    for (const ChkSectionInfo& section : ChkSections()) {
        // The pointer outlives this call, so ChkSections has to hand out a lasting table and not a
        // copy.
        if (line.find(section.Marker) != std::string_view::npos) held.push_back(&section);
    }
    return held;
}

// A marker under the cursor comes before a key; lines with no marker, and comment lines with them,
// give nothing.
std::optional<HoverText> ChkDocument::Hover(const TextPosition& position) const {
    if (position.Line < 0 || static_cast<std::size_t>(position.Line) >= LineCount()) return std::nullopt;
    const auto lineIndex = static_cast<std::size_t>(position.Line);
    const std::string_view line = LineText(lineIndex);
    const std::size_t lineStart = lineStarts_[lineIndex];
    const std::size_t at = Offset(position) - lineStart;
    const std::vector<const ChkSectionInfo*> markers = MarkersOf(line);
    if (markers.empty()) return std::nullopt;
    const auto range = [&](std::size_t from, std::size_t to) {
        return TextRange{PositionOf(lineStart + from), PositionOf(lineStart + to)};
    };

    // A section marker under the cursor.
    for (const ChkSectionInfo* section : markers) {
        const std::size_t found = line.find(section->Marker);
        if (at < found || at >= found + section->Marker.size()) continue;
        std::string text = "**" + std::string(section->Marker) + "** section: " + std::string(section->Meaning) + "\n\n";
        std::string keys;
        for (const ChkKeyInfo* key : ChkKeysOf(section->Marker)) keys += (keys.empty() ? "`" : ", `") + key->Key + "`";
        text += keys.empty() ? "No keys." : "Keys: " + keys + ".";
        if (section->Table != ChkTable::None) {
            std::string columns;
            for (const ChkTableColumn& column : ChkTableColumns()) {
                if (column.Table == section->Table) columns += (columns.empty() ? "" : ", ") + std::string(column.Name);
            }
            text += "\n\nThen " + std::string(TableName(section->Table)) + ", a row of: " + columns + ".";
        }
        return HoverText{range(found, found + section->Marker.size()), text};
    }

    // A key: the longest of the line's sections that the word's name ends with.
    const auto [first, last] = WordAround(line, at);
    const std::string_view word = line.substr(first, last - first);
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = word.substr(0, equals + 1);
    const ChkKeyInfo* key = nullptr;
    const ChkSectionInfo* section = nullptr;
    for (const ChkSectionInfo* held : markers) {
        for (const ChkKeyInfo* candidate : ChkKeysOf(held->Marker)) {
            const std::string_view k = candidate->Key;
            if (name.size() < k.size() || name.substr(name.size() - k.size()) != k) continue;
            // With keys "b=" and "ab=", the word "xab=5" picks "ab=", the longer match. Among keys
            // of equal length the one found first, in the order of markers, is kept.
            if (key == nullptr || k.size() > key->Key.size()) {
                key = candidate;
                section = held;
            }
        }
    }
    if (key == nullptr) return std::nullopt;
    const std::size_t keyStart = first + name.size() - key->Key.size();
    const std::string_view value = word.substr(equals + 1);

    std::string text = "**" + key->Key + "** (`" + std::string(section->Marker) + "`): " + std::string(key->Meaning) + "\n\n";
    text += "- kind: " + KindText(*key) + "\n";
    if (key->Words != nullptr) text += "- keywords: " + WordsText(*key->Words) + "\n";
    if (!key->Members.empty()) {
        const std::string_view unit = RecordUnitOf(*key);
        text += "- fills: " + key->Members + (unit.empty() ? "" : " (held in " + std::string(unit) + ")") + "\n";
    }
    text += "- default: " + std::string(key->Default) + "\n";
    if (!key->ReadWhen.empty()) text += "- read: " + std::string(key->ReadWhen) + "\n";
    text += "- here: `" + SanitizedText(value, MaxShownCharacters) + "`" +
            (key->FileUnit.empty() || value.empty() ? "" : " " + std::string(key->FileUnit));
    // The members as the read left them, in the record's units.
    std::string read;
    const std::vector<RecordMember> members = RecordMembers(*vehicle_, KeywordStyle::Words);
    // Names are matched in the order of the key's list, and one that RecordMembers does not give
    // adds nothing.
    for (const std::string& memberName : MemberNames(key->Members)) {
        for (const RecordMember& member : members) {
            if (member.Name != memberName) continue;
            read += (read.empty() ? "" : ", ") + member.Name + " = " + member.Value + (member.Unit.empty() ? "" : " " + member.Unit);
        }
    }
    if (!read.empty()) text += ", read as " + read;
    text += "\n";
    return HoverText{range(keyStart, last), text};
}

std::vector<CompletionEntry> ChkDocument::Completion(const TextPosition& position) const {
    std::vector<CompletionEntry> entries;
    if (position.Line < 0 || static_cast<std::size_t>(position.Line) >= LineCount()) return entries;
    const auto lineIndex = static_cast<std::size_t>(position.Line);
    const std::string_view line = LineText(lineIndex);
    // The section list below does not go through MarkersOf, so the comment test is needed here as
    // well.
    if (line.find('/') != std::string_view::npos) return entries;  // a comment line
    const std::size_t at = Offset(position) - lineStarts_[lineIndex];
    const std::string_view before = line.substr(0, at);
    const std::size_t firstWord = before.find_first_not_of(" \t");
    // True until a blank follows the first word: "Par" and an empty line offer markers, "Param. D"
    // the keys of the line's sections.
    const bool atFirstWord = firstWord == std::string_view::npos || before.find(Blank, firstWord) == std::string_view::npos;
    if (atFirstWord) {
        for (const ChkSectionInfo& section : ChkSections()) {
            entries.push_back({std::string(section.Marker), true, "section", std::string(section.Meaning)});
        }
        return entries;
    }
    std::vector<std::string_view> offered;
    for (const ChkSectionInfo* section : MarkersOf(line)) {
        for (const ChkKeyInfo* key : ChkKeysOf(section->Marker)) {
            // A key that several sections of the line share is offered once, with the text of the
            // first.
            if (std::find(offered.begin(), offered.end(), key->Key) != offered.end()) continue;
            offered.push_back(key->Key);
            std::string documentation = std::string(key->Meaning) + ".";
            if (!key->ReadWhen.empty()) documentation += " Read " + std::string(key->ReadWhen) + ".";
            if (key->Words != nullptr) documentation += " Keywords: " + KeywordList(*key->Words) + ".";
            entries.push_back({key->Key, false, KindText(*key), documentation});
        }
    }
    return entries;
}

std::vector<OutlineEntry> ChkDocument::Outline() const {
    std::vector<OutlineEntry> outline;
    std::vector<std::size_t> sectionLines;
    // A character 26 ends the file: nothing after it is read.
    const std::size_t end = std::min(text_.find(static_cast<char>(TextFile::EndOfFileMark)), text_.size());
    for (std::size_t i = 0; i < LineCount() && lineStarts_[i] < end; ++i) {
        if (!MarkersOf(LineText(i)).empty()) sectionLines.push_back(i);
    }
    for (std::size_t s = 0; s < sectionLines.size(); ++s) {
        const std::size_t i = sectionLines[s];
        const std::string_view line = LineText(i);
        const std::size_t start = lineStarts_[i];
        // The section runs to the line before the next section's, with its table.
        const std::size_t lastLine = s + 1 < sectionLines.size() ? sectionLines[s + 1] - 1 : LineCount() - 1;
        const TextRange whole{PositionOf(start), PositionOf(lineStarts_[lastLine] + LineText(lastLine).size())};
        for (const ChkSectionInfo* section : MarkersOf(line)) {
            const std::size_t found = line.find(section->Marker);
            OutlineEntry entry{std::string(section->Marker), std::string(section->Meaning), true, whole,
                               TextRange{PositionOf(start + found), PositionOf(start + found + section->Marker.size())},
                               {}};
            std::vector<std::pair<std::size_t, OutlineEntry>> keys;
            for (const ChkKeyInfo* key : ChkKeysOf(section->Marker)) {
                const std::size_t at = line.find(key->Key);
                if (at == std::string_view::npos) continue;
                std::size_t valueEnd = line.find(Blank, at);
                if (valueEnd == std::string_view::npos) valueEnd = line.size();
                // Relies on keys that hold no blank, so that valueEnd does not come before the
                // key's end.
                const std::string_view value = line.substr(at + key->Key.size(), valueEnd - at - key->Key.size());
                const TextRange range{PositionOf(start + at), PositionOf(start + valueEnd)};
                keys.emplace_back(at, OutlineEntry{key->Key, SanitizedText(value, MaxShownCharacters), false, range, range, {}});
            }
            // Keys come in table order and are put in the order of the line; the offset beside
            // each entry serves only this sort. Being stable, it leaves two keys at the same place
            // in table order.
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [at, child] : keys) entry.Children.push_back(std::move(child));
            outline.push_back(std::move(entry));
        }
    }
    return outline;
}
