/*
 * Turns the tables of sections, keys, columns and outcome codes into reference text for a
 * terminal, for Markdown or for a manual page. WholeReference first builds a list of blocks in
 * reading order, and Render hands that list to the renderer of the format, so a change of wording
 * is made once and shows in all three. Inline markup is limited to backticks: RenderMarkdown
 * passes them through, RenderText strips them with Plain, and RenderMan turns them into bold with
 * Roff. FormatSectionReference takes the same path with the blocks of a single section.
 */
#include "cli/format_reference.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "mover/chk_key_table.h"
#include "mover/load_record.h"
#include "text/utf8.h"

namespace {

// The reference as blocks, each rendered in the three formats. Text marks
// code with `backticks`, as Markdown does.
struct Block {
    // The renderers switch over Kind without a default, so a new kind needs a case in RenderText,
    // RenderMarkdown and RenderMan, or its text is left out there.
    enum class Kind { Title, Heading, Subheading, Paragraph, Item, Bullet } Type;
    std::string Term;                // Item: the term; Heading, Paragraph, Bullet: the text
    std::vector<std::string> Lines;  // Item: its lines
};

using Blocks = std::vector<Block>;

void Heading(Blocks& b, std::string text) { b.push_back({Block::Kind::Heading, std::move(text), {}}); }
void Subheading(Blocks& b, std::string text) { b.push_back({Block::Kind::Subheading, std::move(text), {}}); }
void Paragraph(Blocks& b, std::string text) { b.push_back({Block::Kind::Paragraph, std::move(text), {}}); }
void Bullet(Blocks& b, std::string text) { b.push_back({Block::Kind::Bullet, std::move(text), {}}); }
void Item(Blocks& b, std::string term, std::vector<std::string> lines) {
    b.push_back({Block::Kind::Item, std::move(term), std::move(lines)});
}

// The text must hold no backtick itself: Roff switches between bold and roman at each one, so an
// extra mark would invert the rest of the block.
std::string Code(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string WordsOf(const KeywordTable& table) {
    std::string text;
    for (const Keyword& word : table.Words) {
        if (!text.empty()) text += ", ";
        text += Code(word.Word) + " (" + std::to_string(word.Code) + ")";
    }
    return text + "; any other word: " + std::to_string(table.Otherwise);
}

// The term carries the unit used in the file, the "Fills" line the unit the record holds, as the
// two may differ. Keywords, members and the reading condition get a line only when the table has
// them.
void KeyBlocks(Blocks& b, const ChkKeyInfo& key) {
    std::string term = Code(key.Key) + " " + std::string(ChkValueKindName(key.Kind));
    if (!key.FileUnit.empty()) term += ", " + std::string(key.FileUnit);
    std::vector<std::string> lines{std::string(key.Meaning) + "."};
    if (key.Words != nullptr) lines.push_back("Keywords: " + WordsOf(*key.Words) + ".");
    if (!key.Members.empty()) {
        const std::string_view unit = RecordUnitOf(key);
        lines.push_back("Fills " + key.Members + (unit.empty() ? "" : " (held in " + std::string(unit) + ")") + ".");
    }
    // Default is printed without a test for empty, so a key's table entry needs some text there.
    lines.push_back("Default: " + std::string(key.Default) + ".");
    if (!key.ReadWhen.empty()) lines.push_back("Read " + std::string(key.ReadWhen) + ".");
    Item(b, std::move(term), std::move(lines));
}

void TableBlocks(Blocks& b, ChkTable table) {
    std::string columns;
    for (const ChkTableColumn& column : ChkTableColumns()) {
        if (column.Table != table) continue;
        std::string lines = std::string(ChkValueKindName(column.Kind));
        // With kind K, unit U and member M the first line reads "K, U; fills M."; a column that
        // fills no member shows just "K.".
        if (!column.Member.empty()) {
            const std::string_view unit = RecordUnit(column.Member);
            lines += unit.empty() ? "" : ", " + std::string(unit);
            lines += "; fills " + std::string(column.Member);
        }
        Item(b, Code(column.Name), {lines + ".", std::string(column.Meaning) + "."});
    }
}

void SectionBlocks(Blocks& b, const ChkSectionInfo& section) {
    Subheading(b, Code(section.Marker));
    std::string meaning(section.Meaning);
    // Only a to z are raised, by arithmetic rather than by locale; an empty meaning or one that
    // begins with another character stays as it is.
    if (!meaning.empty() && meaning[0] >= 'a' && meaning[0] <= 'z') meaning[0] = static_cast<char>(meaning[0] - 'a' + 'A');
    Paragraph(b, meaning + ".");
    for (const ChkKeyInfo* key : ChkKeysOf(section.Marker)) KeyBlocks(b, *key);
    if (section.Table != ChkTable::None) {
        Paragraph(b, "Then " + std::string(TableName(section.Table)) +
                         ": rows of numbers and words separated by blanks, tabs or line ends, each row:");
        TableBlocks(b, section.Table);
    }
}

// Sections, markers and outcome codes are taken from the tables, but the bullets about lines and
// values are mostly fixed text, which has to be edited by hand when the reader's rules change.
Blocks WholeReference() {
    Blocks b;
    b.push_back({Block::Kind::Title, "The characteristics file (.chk)", {}});
    Paragraph(b, "A characteristics file describes one vehicle type. Rolvega reads it line by line; "
                 "`rolvega-cli check FILE` says what it read, `rolvega-cli dump FILE` shows every value of the "
                 "vehicle record it filled with its unit, `rolvega-cli keys` prints this reference and "
                 "`rolvega-cli lsp` tells an editor the same while the file is written.");
    Heading(b, "Lines");
    Bullet(b, "A line that holds a `/` anywhere is a comment.");
    std::string markers;
    for (const ChkSectionInfo& section : ChkSections()) markers += (markers.empty() ? "" : ", ") + Code(section.Marker);
    Bullet(b, "A line belongs to every section whose marker it holds, wherever in the line: " + markers + ".");
    Bullet(b, "Values are `key=value` pairs; a value ends at the next blank. A key is found at its first occurrence "
              "anywhere in its line, so a shorter key stands before a longer one that ends with it (`D=` before "
              "`Ad=`).");
    Bullet(b, "Words are exact and case-sensitive (`Pneumatic`, not `pneumatic`).");
    Bullet(b, "A strict number that is malformed or missing ends the read: the outcome code is the position of the "
              "first character that does not fit (1 for a missing key). Any other number that is malformed reads "
              "as the digits before the fault, with a warning.");
    Bullet(b, "Lines end with LF, CR LF or CR; a character 26 ends the file.");
    Bullet(b, "Every file needs a `Param.` line and a `Dimensions:` line.");
    Heading(b, "Sections and their keys");
    for (const ChkSectionInfo& section : ChkSections()) SectionBlocks(b, section);
    Heading(b, "Outcome codes");
    Paragraph(b, "A load gives one code; when it fails, the window shows the code and the line on which reading "
                 "stopped (`-8 0`), `check` the line and column with the reason in words:");
    for (const ChkOutcomeInfo& outcome : ChkOutcomes()) {
        Item(b, Code(std::to_string(outcome.Code)), {std::string(outcome.Meaning) + "."});
    }
    // Codes from 1 up are character positions, so they have no entries of their own to loop over
    // and share one item.
    Item(b, "`1` and above", {std::string(ChkStrictFailureMeaning()) + "."});
    Paragraph(b, "A malformed number inside a table (brake pressures, motor table, resistor list) ends the load as "
                 "an input error, reported with the file and the line. A file that reads but breaks a rule of the "
                 "vehicle (axles against motors, cargo, brake type without a brake system) fails its post-load "
                 "check.");
    return b;
}

// Text of the model without its code marks.
std::string Plain(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '`') out += c;
    }
    return out;
}

// Words wrapped to width after indent.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width = 100) {
    std::string out(indent, ' ');
    std::size_t column = indent;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        // Columns count characters, not bytes.
        std::size_t length = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
        // letter takes one column.
        for (std::size_t i = 0; i < word.size(); ++i) length += (static_cast<unsigned char>(word[i]) & 0xC0u) != 0x80u;
        // At column 95 and width 100 a word of 4 still fits, as 95 + 1 + 4 = 100, and one of 5
        // moves to the next line. The test against indent lets a word wider than the whole line
        // stand on its own instead of breaking again before it.
        if (column > indent && column + 1 + length > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += length;
        at = end + 1;
    }
    return out + "\n";
}

std::string RenderText(const Blocks& blocks) {
    std::string out;
    for (const Block& block : blocks) {
        switch (block.Type) {
            case Block::Kind::Title: out += Plain(block.Term) + "\n\n"; break;
            case Block::Kind::Heading:
            case Block::Kind::Subheading: out += "\n" + Plain(block.Term) + "\n"; break;
            case Block::Kind::Paragraph: out += Wrapped(Plain(block.Term), 2); break;
            // The bullet is four columns wide and replaces the four blanks of the first line's
            // indent, so the wrapped lines below align with the text.
            case Block::Kind::Bullet: out += "  - " + Wrapped(Plain(block.Term), 4).substr(4); break;
            case Block::Kind::Item:
                out += "  " + Plain(block.Term) + "\n";
                for (const std::string& line : block.Lines) out += Wrapped(Plain(line), 6);
                break;
        }
    }
    return out;
}

std::string RenderMarkdown(const Blocks& blocks) {
    std::string out;
    Block::Kind last = Block::Kind::Title;
    for (const Block& block : blocks) {
        // Markdown needs an empty line to keep blocks apart; between bullets it is left out, so
        // that they stay one tight list.
        if (!out.empty() && !(block.Type == Block::Kind::Bullet && last == Block::Kind::Bullet)) out += "\n";
        switch (block.Type) {
            case Block::Kind::Title: out += "# " + block.Term + "\n"; break;
            case Block::Kind::Heading: out += "## " + block.Term + "\n"; break;
            case Block::Kind::Subheading: out += "### " + block.Term + "\n"; break;
            case Block::Kind::Paragraph: out += block.Term + "\n"; break;
            case Block::Kind::Bullet: out += "- " + block.Term + "\n"; break;
            case Block::Kind::Item: {
                out += "**" + block.Term + "**";
                // Two blanks at a line's end force a break in Markdown; without them the lines of
                // an item would run together.
                for (const std::string& line : block.Lines) out += "  \n" + line;
                out += "\n";
                break;
            }
        }
        last = block.Type;
    }
    return out;
}

// Text for roff: backslashes and minus signs escaped, characters outside
// ASCII by their code point, a line never starting with "." or "'", and
// `code` in bold.
std::string Roff(std::string_view text) {
    std::string out;
    bool bold = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '`') {
            out += bold ? "\\fR" : "\\fB";
            bold = !bold;
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (byte >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            // A byte that starts no well-formed character gives one question mark, and reading
            // goes on at the next byte.
            if (length == 0) {
                out += '?';
                continue;
            }
            // The mask keeps the payload bits of the lead byte: 5, 4 or 3 of them for a character
            // of 2, 3 or 4 bytes. For C3 A9 that is 3, and the loop below adds the low six bits of
            // A9: (3 << 6) | 0x29 = 0xE9, written as \[u00E9].
            std::uint32_t point = byte & (0xFFu >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\[u%04X]", point);
            out += escaped;
            i += length - 1;
        } else {
            // roff takes a line that begins with one of these as a request and would not print it;
            // \& has no width and moves it away from the start. An empty out counts as a line
            // start because RenderMan puts paragraphs, terms and item lines there.
            if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
            out += c;
        }
    }
    // An unpaired backtick must not leave the bold running into the next block.
    if (bold) out += "\\fR";
    return out;
}

std::string RenderMan(const Blocks& blocks, std::string_view version) {
    std::string out = ".TH ROLVEGA\\-CHK 5 \"2027-01-05\" \"Rolvega " + std::string(version) + "\" \"File Formats\"\n";
    out += ".nh\n.SH NAME\nrolvega\\-chk \\- the characteristics file of a Rolvega vehicle (.chk)\n";
    out += ".SH SYNOPSIS\n.IR TYPE .chk\n.SH DESCRIPTION\n";
    for (const Block& block : blocks) {
        switch (block.Type) {
            case Block::Kind::Title: break;
            case Block::Kind::Heading: {
                // Headings are raised to capitals and, unlike the other blocks, written without
                // Roff, so their text must need no escaping.
                std::string upper;
                for (const char c : block.Term) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
                out += ".SH " + upper + "\n";
                break;
            }
            case Block::Kind::Subheading: out += ".SS \"" + Roff(block.Term) + "\"\n"; break;
            case Block::Kind::Paragraph: out += ".PP\n" + Roff(block.Term) + "\n"; break;
            case Block::Kind::Bullet: out += ".IP \\(bu 2\n" + Roff(block.Term) + "\n"; break;
            case Block::Kind::Item:
                // .TP takes the next input line as its tag, so the term has to stay on one line.
                out += ".TP\n" + Roff(block.Term) + "\n";
                for (std::size_t i = 0; i < block.Lines.size(); ++i) {
                    // Without .br roff would fill the item's lines into one paragraph.
                    if (i > 0) out += ".br\n";
                    out += Roff(block.Lines[i]) + "\n";
                }
                break;
        }
    }
    out += ".SH SEE ALSO\n.BR rolvega (1),\n.BR rolvega\\-cli (1)\n";
    return out;
}

std::string Render(ReferenceFormat format, const Blocks& blocks, std::string_view version = {}) {
    switch (format) {
        case ReferenceFormat::Text: return RenderText(blocks);
        case ReferenceFormat::Markdown: return RenderMarkdown(blocks);
        case ReferenceFormat::Man: return RenderMan(blocks, version);
    }
    return std::string();
}

}  // namespace

std::string FormatReference(ReferenceFormat format, std::string_view version) {
    return Render(format, WholeReference(), version);
}

std::string FormatSectionReference(ReferenceFormat format, std::string_view marker) {
    for (const ChkSectionInfo& section : ChkSections()) {
        const std::string_view name = section.Marker.substr(0, section.Marker.size() - 1);
        if (marker != section.Marker && marker != name) continue;
        Blocks b;
        SectionBlocks(b, section);
        // RenderMan writes a whole page with title, NAME and SEE ALSO, which does not suit one
        // section, so Man falls back to plain text.
        std::string text = Render(format == ReferenceFormat::Man ? ReferenceFormat::Text : format, b);
        // A section on its own starts at its heading.
        return text.substr(text.find_first_not_of('\n'));
    }
    return std::string();
}

// The markers stand bare here, without the backticks WholeReference puts around them, since no
// renderer comes after to turn the marks into anything.
std::string SectionMarkerList() {
    std::string list;
    for (const ChkSectionInfo& section : ChkSections()) list += (list.empty() ? "" : ", ") + std::string(section.Marker);
    return list;
}
