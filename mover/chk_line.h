// One line of a characteristics file as the section steps see it: the key
// lookups, the conversions of the file format and the recording of outcome
// codes, all in one place. Every code goes through Record, which writes
// LoadErrorCode and the stop of the read's record together, so the last
// failure on a line wins in both by construction. The lookups are noted, so
// that after the line the keys no section read can be reported.
//
// A line is indexed when it starts, in one pass over it for its "=" signs
// (every key ends with one, so a key's first occurrence ends at the first of
// them that the rest of the key precedes) with the blank-separated words
// they stand in, and one for each byte that ends a section marker. Lookups
// then compare keys only at those signs, the unread-key check goes through
// the same signs, and values are views into the line. Internal to the reader.
#pragma once

// The line index's bound; a build may set it lower to test dense lines.
#ifndef ROLVEGA_CHK_MAX_INDEXED_SIGNS
#define ROLVEGA_CHK_MAX_INDEXED_SIGNS 65536
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mover/chk_keywords.h"
#include "mover/load_diagnostics.h"
#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/text_file.h"

/// Adds a warning to record, or counts it once MaxLoadWarnings are kept;
/// lineText (the warning's line, as read) gives its Source.
void AddWarning(ReadRecord& record, std::int32_t line, std::int32_t column, std::string message,
                std::string_view lineText = {});

/// A key as a section step looks it up: a block's prefix ("AlterL"; empty
/// for most keys) and the key's own name with its "=" ("MaxVoltage="). Both
/// view text that outlives the line, such as the names of chk_keywords.h.
struct ChkKey {
    std::string_view Prefix;
    std::string_view Name;

    constexpr ChkKey() = default;
    constexpr ChkKey(std::string_view name) : Name(name) {}  // NOLINT: a plain key converts
    constexpr ChkKey(std::string_view prefix, std::string_view name) : Prefix(prefix), Name(name) {}
    std::size_t Size() const { return Prefix.size() + Name.size(); }
    bool Empty() const { return Size() == 0; }
    /// Character i of prefix and name together.
    char At(std::size_t i) const { return i < Prefix.size() ? Prefix[i] : Name[i - Prefix.size()]; }
    std::string Text() const;
    bool operator==(std::string_view text) const;
};

/// Called at every key lookup of a section step while set, with the marker
/// of the section being read and the key: how the tests hold the format's
/// key table (chk_key_table.h) against what the reader looks up. None at start.
using KeyLookupObserver = void (*)(std::string_view marker, const ChkKey& key);
void SetKeyLookupObserver(KeyLookupObserver observer);

/// The section markers a line is searched for when it starts; at most 32,
/// each found anywhere in the line.
class MarkerSet {
public:
    explicit MarkerSet(std::span<const std::string_view> markers);
    std::size_t Size() const { return markers_.size(); }
    std::string_view operator[](std::size_t i) const { return markers_[i]; }

private:
    friend class ChkLine;
    std::span<const std::string_view> markers_;
    std::array<std::uint32_t, 256> ending_{};  // per byte: the markers that end with it, as bits
    std::array<std::uint32_t, 256> before_{};  // per byte: the markers whose next-to-last character it is
    std::uint32_t shortOnes_ = 0;              // the markers of one character
    std::array<char, 32> ends_{};              // the bytes that end markers
    std::size_t endCount_ = 0;
};

class ChkLine {
public:
    /// A line object for the lines of one read of file, taken one after the
    /// other with Start; record receives the stops and the warnings.
    ChkLine(TextFile& file, ReadRecord& record);
    /// One line on its own (text, physical line number line), holding no marker.
    ChkLine(std::string_view text, std::int32_t line, TextFile& file, ReadRecord& record);
    ChkLine(const ChkLine&) = delete;
    ChkLine& operator=(const ChkLine&) = delete;

    /// Takes the next line: text (which stays valid until Finish) is the
    /// physical line number line. Indexes it, and notes which of markers it holds.
    void Start(std::string_view text, std::int32_t line, const MarkerSet& markers);
    /// The markers of the set it was started with that the line holds: bit
    /// i for markers[i].
    std::uint32_t MarkersHeld() const { return markersHeld_; }

    std::string_view Text() const { return text_; }
    std::int32_t Number() const { return line_; }
    TextFile& File() { return file_; }
    ReadRecord& Record() { return record_; }
    /// The marker of the section being read, as in the file.
    std::string_view Marker() const { return marker_; }

    /// The section whose keys follow (its marker, as in the file).
    void BeginSection(ChkSection section, std::string_view marker);

    // Key lookup: the first occurrence of key anywhere in the line; the value
    // runs to the next blank or the end of the line. Every lookup is noted.
    std::string_view Value(const ChkKey& key);
    bool Has(const ChkKey& key);
    std::string Text(const ChkKey& key) { return std::string(Value(key)); }
    /// Offset of key's first occurrence; npos when the line lacks it.
    std::size_t KeyOffset(const ChkKey& key);
    /// Offset of key's value; 0 when the line lacks the key.
    std::size_t ValueOffset(const ChkKey& key);

    // Conversions of the file format (text_fields.cpp). A strict one records
    // its failing position as the code and gives 0.
    double StrictReal(const ChkKey& key);
    std::int32_t StrictWhole(const ChkKey& key);
    std::uint8_t StrictByte(const ChkKey& key);
    double Real(const ChkKey& key);
    std::int32_t Whole(const ChkKey& key);
    std::uint8_t Byte(const ChkKey& key);
    /// The code of key's word in table (its Otherwise for anything else);
    /// warns when a given word is not one of the table's.
    std::uint8_t Keyword(const ChkKey& key, const KeywordTable& table);
    /// The same without the warning, for keys whose unknown word is an error.
    std::uint8_t KeywordQuiet(const ChkKey& key, const KeywordTable& table);

    /// What makes the strict keys that follow needed, until the next call.
    void Need(NeedKind kind, const ChkKey& key = {});

    /// Records code (LoadErrorCode := code) with key as the key behind it;
    /// returns the stop for the details the code carries.
    LoadStop& Record(std::int32_t code, const ChkKey& key = {});

    /// A table read from the file after this line, for the messages and for
    /// an input error inside it.
    void BeginTable(ChkTable table);
    void EndTable();
    /// Records the input error that ends the read inside a table; leaves
    /// LoadErrorCode as it is.
    void RecordInputError(const InputError& error);
    /// Before row (1-based) of rows of the table: warns, once per table,
    /// when the file has ended, so the row's numbers read as 0.
    void NoteTableRow(std::int32_t row, std::int32_t rows);

    /// A warning about this line at a byte offset of its text.
    void Warn(std::size_t offset, std::string message);
    /// The same for a did-you-mean: the length bytes at offset would read
    /// as the guess fix.
    void Warn(std::size_t offset, std::string message, std::size_t length, std::string_view fix);

    /// After every section of the line: the warnings about keys no section
    /// read, keys found inside longer keys and keys given twice.
    void Finish();

private:
    /// An "=" of the line.
    struct EqualsSign {
        std::size_t At;         // offset of the "="
        std::size_t WordStart;  // offset of the blank-separated word that holds it
        std::size_t WordEnd;    // where that word ends: a blank or the line's end
        std::int32_t NextSame;  // the next "=" after the same character; -1 for none
        std::int32_t Found;     // the first lookup found ending here; -1 for none
        bool NamesKey;          // the word's first "=", with a name before it
    };
    /// A lookup that found its key: where, and the next one ending at the same "=".
    struct FoundKey {
        std::size_t At;
        std::int32_t Next;
    };
    /// Where a key occurs first: its offset and the "=" it ends at (-1 for a
    /// key that ends in no "=", searched in the whole line).
    struct Place {
        std::size_t At;
        std::int32_t Sign;
    };
    static constexpr std::size_t Buckets = 64;  // "=" signs by the character before them
public:
    /// A line with more "=" signs than this is not indexed (a dense line):
    /// its lookups search the line and its unread-key check goes over it
    /// again, so the index never needs more memory than this many signs.
    static constexpr std::size_t MaxIndexedSigns = ROLVEGA_CHK_MAX_INDEXED_SIGNS;

private:
    static std::size_t BucketOf(char c) { return static_cast<unsigned char>(c) & (Buckets - 1); }

    void Index(const MarkerSet& markers);
    bool Matches(std::size_t at, const ChkKey& key) const;
    Place Locate(const ChkKey& key) const;
    Place Find(const ChkKey& key);
    std::int32_t Column(std::size_t offset) const;
    bool Full() const;
    /// Counts a warning that is not kept (past the bound).
    void CountNotShown() { AddWarning(record_, line_, 0, std::string()); }
    bool AlreadyWarned(const ChkKey& key);
    void NumberFailure(const ChkKey& key, std::string_view value, bool whole, std::int32_t position, bool outOfRange);
    void WarnWrapped(const ChkKey& key, std::int64_t value, std::int64_t stored);
    void WarnLenient(const ChkKey& key, std::string_view value, bool whole, std::int32_t position, bool outOfRange,
                     const std::string& readAs);
    void CheckKeyWord(const EqualsSign& sign);
    void FindUnreadKeysOfDenseLine();
    std::size_t FirstFoundEarlier(std::string_view name, const EqualsSign& sign) const;
    void WarnIgnoredLine();
    void FindUnreadKeys();

    std::string_view text_;
    std::int32_t line_ = 0;
    TextFile& file_;
    ReadRecord& record_;
    std::string_view marker_;
    std::uint32_t markersHeld_ = 0;
    const MarkerSet* markerSet_ = nullptr;
    std::vector<EqualsSign> signs_;          // empty on a dense line
    bool dense_ = false;                     // the line has more than MaxIndexedSigns "=" signs
    // On a dense line: the lookups found at an "=", as that "=" and the
    // lookup's entry in found_.
    std::vector<std::pair<std::size_t, std::int32_t>> denseFound_;
    std::array<std::int32_t, Buckets> bucketFirst_{};
    std::array<std::int32_t, Buckets> bucketLast_{};
    std::vector<FoundKey> found_;
    std::vector<ChkKey> absent_;             // keys looked up that the line lacks
    std::vector<std::string_view> markers_;  // of the sections read from this line
    std::vector<std::string> warnedKeys_;
    NeedKind need_ = NeedKind::Always;
    ChkKey needKey_;
    ChkTable table_ = ChkTable::None;
    bool tableCut_ = false;     // the file ended inside the table being read
    std::size_t firstWarning_;  // index of this line's first warning in the record
};
