// One line of a characteristics file as the section steps see it: the key
// lookups, the conversions of the file format and the recording of outcome
// codes, all in one place. Every code goes through Record, which writes
// LoadErrorCode and the stop of the read's record together, so the last
// failure on a line wins in both by construction. The lookups are noted, so
// that after the line the keys no section read can be reported.
// Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mover/chk_keywords.h"
#include "mover/load_diagnostics.h"
#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/text_file.h"

/// Adds a warning to record, or counts it once MaxLoadWarnings are kept.
void AddWarning(ReadRecord& record, std::int32_t line, std::int32_t column, std::string message);

class ChkLine {
public:
    /// text is the line (physical line number line) of file; record
    /// receives the stop and the warnings.
    ChkLine(std::string_view text, std::int32_t line, TextFile& file, ReadRecord& record);
    ChkLine(const ChkLine&) = delete;
    ChkLine& operator=(const ChkLine&) = delete;

    std::string_view Text() const { return text_; }
    std::int32_t Number() const { return line_; }
    TextFile& File() { return file_; }
    ReadRecord& Record() { return record_; }

    /// The section whose keys follow (its marker, as in the file).
    void BeginSection(ChkSection section, const char* marker);

    // Key lookup: the first occurrence of key anywhere in the line; the value
    // runs to the next blank or the end of the line. Every lookup is noted.
    std::string_view Value(std::string_view key);
    bool Has(std::string_view key);
    std::string Text(std::string_view key) { return std::string(Value(key)); }

    // Conversions of the file format (text_fields.cpp). A strict one records
    // its failing position as the code and gives 0.
    double StrictReal(std::string_view key);
    std::int32_t StrictWhole(std::string_view key);
    std::uint8_t StrictByte(std::string_view key);
    double Real(std::string_view key);
    std::int32_t Whole(std::string_view key);
    std::uint8_t Byte(std::string_view key);
    /// The code of key's word in table (its Otherwise for anything else);
    /// warns when a given word is not one of the table's.
    std::uint8_t Keyword(std::string_view key, const KeywordTable& table);
    /// The same without the warning, for keys whose unknown word is an error.
    std::uint8_t KeywordQuiet(std::string_view key, const KeywordTable& table);

    /// What makes the strict keys that follow needed, until the next call.
    void Need(NeedKind kind, std::string_view key = {});

    /// Records code (LoadErrorCode := code) with key as the key behind it;
    /// returns the stop for the details the code carries.
    LoadStop& Record(std::int32_t code, std::string_view key = {});

    /// A table read from the file after this line: named for the messages
    /// and for an input error inside it.
    void BeginTable(const char* name);
    void EndTable();
    /// Records the input error that ends the read inside a table; leaves
    /// LoadErrorCode as it is.
    void RecordInputError(const InputError& error);
    /// Before row (1-based) of rows of the table: warns, once per table,
    /// when the file has ended, so the row's numbers read as 0.
    void NoteTableRow(std::int32_t row, std::int32_t rows);

    /// A warning about this line at a byte offset of its text.
    void Warn(std::size_t offset, std::string message);

    /// After every section of the line: the warnings about keys no section
    /// read, keys found inside longer keys and keys given twice.
    void Finish();

private:
    struct Lookup {
        std::string Key;
        std::size_t At;  // offset of the first occurrence; npos when absent
        ChkSection Section;
    };
    const Lookup& Find(std::string_view key);
    std::int32_t Column(std::size_t offset) const;
    std::size_t ValueOffset(std::string_view key);
    bool Full() const;
    /// Counts a warning that is not kept (past the bound).
    void CountNotShown() { AddWarning(record_, line_, 0, std::string()); }
    bool AlreadyWarned(std::string_view key);
    void NumberFailure(std::string_view key, std::string_view value, bool whole, std::int32_t position,
                       bool outOfRange);
    void WarnWrapped(std::string_view key, std::int64_t value, std::int64_t stored);
    void WarnLenient(std::string_view key, std::string_view value, bool whole, std::int32_t position,
                     bool outOfRange, const std::string& readAs);
    void CheckKeyWord(std::size_t at, std::string_view name);
    void WarnIgnoredLine();
    void FindUnreadKeys();

    std::string_view text_;
    std::int32_t line_;
    TextFile& file_;
    ReadRecord& record_;
    ChkSection section_ = ChkSection::Param;
    const char* marker_ = "";
    std::vector<Lookup> lookups_;
    std::vector<const char*> markers_;  // of the sections read from this line
    std::vector<std::string> warnedKeys_;
    NeedKind need_ = NeedKind::Always;
    std::string needKey_;
    std::string table_;
    bool tableCut_ = false;  // the file ended inside the table being read
    std::size_t firstWarning_;  // index of this line's first warning in the record
};
