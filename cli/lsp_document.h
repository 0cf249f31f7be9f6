// One characteristics file as an editor holds it: its text, loaded through
// the one load path as `check` loads a file, and what the language server
// tells the editor about it (diagnostics, hover, completion, quick fixes,
// outline), in plain data with positions as the editor counts them. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mover/chk_key_table.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"

/// How a position's character counts the characters before it on its line.
enum class PositionEncoding {
    Utf16,  ///< UTF-16 code units (the protocol's default)
    Utf8,   ///< bytes
    Utf32,  ///< characters
};

/// A place in the text: a 0-based line and character.
struct TextPosition {
    std::int64_t Line = 0;
    std::int64_t Character = 0;
};

struct TextRange {
    TextPosition Start;
    TextPosition End;
};

struct Diagnostic {
    TextRange Range;
    bool Error = false;      ///< the load's outcome; else a warning (or the count of those not kept)
    std::string Code;        ///< "3", "-13", "input error"; empty for a warning
    std::string Message;     ///< as `check` words it, without its file and place
    std::string Fix;         ///< what a did-you-mean suggests for the range; empty for none
    std::int32_t Line = 0;   ///< the reader's line, from 1; 0 about the whole file
    std::int32_t Column = 0; ///< the reader's byte column, from 1; 0 when not known
};

struct HoverText {
    TextRange Range;
    std::string Markdown;
};

struct CompletionEntry {
    std::string Label;   ///< "Vmax=", "Param."
    bool Marker = false; ///< a section marker, not a key
    std::string Detail;  ///< kind and unit
    std::string Documentation;
};

struct OutlineEntry {
    std::string Name;
    std::string Detail;
    bool Marker = false;  ///< a section; else one of its keys
    TextRange Range;      ///< a section: its line and the table rows after it
    TextRange Selection;  ///< the marker or the key
    std::vector<OutlineEntry> Children;
};

class ChkDocument {
public:
    /// path: the file the editor shows (its name gives the type name).
    ChkDocument(std::string path, std::string text, PositionEncoding encoding);

    const std::string& Text() const { return text_; }
    const std::string& Path() const { return path_; }
    /// Replaces the text of range (the whole text without one) and loads it again.
    void Change(const std::optional<TextRange>& range, std::string_view text);

    /// The load's outcome and every warning `check` shows, at the reader's lines and columns.
    const std::vector<Diagnostic>& Diagnostics() const { return diagnostics_; }
    /// About the key or section marker at position; nothing elsewhere.
    std::optional<HoverText> Hover(const TextPosition& position) const;
    /// The keys the sections of position's line read, and at a line's first
    /// word the section markers.
    std::vector<CompletionEntry> Completion(const TextPosition& position) const;
    /// The sections of the file, each with its keys.
    std::vector<OutlineEntry> Outline() const;

    /// Byte offset of a position (clamped to its line).
    std::size_t Offset(const TextPosition& position) const;
    /// Position of a byte offset.
    TextPosition PositionOf(std::size_t offset) const;

private:
    void Load();
    std::size_t LineCount() const { return lineStarts_.size(); }
    std::string_view LineText(std::size_t line) const;
    /// The range of a reader's place: 1-based line and byte column, and the
    /// bytes it spans (0: to the end of its word; a column of 0: the whole line).
    TextRange ReaderRange(std::int32_t line, std::int32_t column, std::size_t length) const;
    /// The section markers a line holds, in the reader's order; none on a comment line.
    std::vector<const ChkSectionInfo*> MarkersOf(std::string_view line) const;

    std::string path_;
    std::string text_;
    PositionEncoding encoding_;
    std::vector<std::size_t> lineStarts_;
    std::unique_ptr<TMoverParameters> vehicle_;
    VehicleLoad load_;
    std::vector<Diagnostic> diagnostics_;
};
