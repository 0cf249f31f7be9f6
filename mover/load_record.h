// What the characteristics-file reader records about a read besides the
// outcome code: where and why it stopped, and the warnings about what the
// file says but no section reads. Plain data, filled by the reader at the
// statements that record the codes; the explanations in words are formatted
// from it (load_diagnostics.h), never by reading the file again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The sections in their processing order (the index of SectionLines).
enum class ChkSection : std::uint8_t {
    Param,
    Load,
    Dimensions,
    Wheels,
    Brake,
    BuffCoupl,  ///< "BuffCoupl." or "BuffCoupl1."
    BuffCoupl2,
    Cntrl,
    Light,
    Security,
    Clima,
    Power,
    Engine,
    MotorParamTable,
    Circuit,
    RList,  ///< the last: the count follows from it
};
inline constexpr std::size_t ChkSectionCount = static_cast<std::size_t>(ChkSection::RList) + 1;

/// The tables that follow a section's line.
enum class ChkTable : std::uint8_t {
    None,           ///< outside tables
    BrakePressure,  ///< after "Cntrl."
    TractionMotor,  ///< after "MotorParamTable:"
    ResistorList,   ///< after "RList:"
};

/// A table as the messages name it ("the resistor list"); empty for None.
constexpr std::string_view TableName(ChkTable table) {
    switch (table) {
        case ChkTable::None: break;
        case ChkTable::BrakePressure: return "the brake-pressure table";
        case ChkTable::TractionMotor: return "the traction-motor table";
        case ChkTable::ResistorList: return "the resistor list";
    }
    return std::string_view();
}

/// Bytes kept of a value or a word that a stop records.
inline constexpr std::size_t MaxKeptBytes = 256;

/// How the reader's line loop ended.
enum class ReadEnd : std::uint8_t {
    NotStarted,   ///< nothing recorded yet
    NotOpened,    ///< the file could not be opened (code -8)
    PhysicalEnd,  ///< the last byte of the file was read
    EndMark,      ///< a character 26 ended the file before its last byte
    Code,         ///< a recorded code ended the loop after its line
    InputError,   ///< a malformed number inside a table ended the read
};

/// Why a key that a section converts strictly is needed on its line.
enum class NeedKind : std::uint8_t {
    Always,         ///< mandatory wherever its section is read
    ForValue,       ///< needed for NeedKey=NeedValue (a coupler kind, an engine kind, ...)
    Given,          ///< needed because NeedKey is given
    AboveZero,      ///< needed because NeedKey is above 0
    UnknownSupply,  ///< needed for NeedKey=NeedValue, which names no known supply kind
};

/// One row of a table as the reader read it.
struct TableRowNote {
    std::int32_t Row = 0;       ///< 1-based row of the table; 0 when none
    std::int32_t Line = 0;      ///< physical line of the row's index token
    std::string Word;           ///< the index token as read (at most MaxKeptBytes kept)
    std::int32_t Index = 0;     ///< the index the row carries
    std::int32_t Position = 0;  ///< 1-based failing position in Word; 0 when Word is a whole number
    bool AtEnd = false;         ///< the file ended before the row
};

/// Where and why a read stopped: the last code recorded, with what the
/// statement that recorded it knew.
struct LoadStop {
    std::int32_t Code = 0;        ///< the code recorded (LoadErrorCode after the read)
    std::int32_t Line = 0;        ///< physical line (from 1) it was recorded on; 0 for the whole file
    std::string LineText;         ///< that line's text
    std::string Section;          ///< marker of the section that recorded it; empty for the end test
    std::string Key;              ///< key (with its "=") whose value is behind the code; empty when none
    bool KeyPresent = false;      ///< whether Key occurs on the line
    std::int32_t KeyColumn = 0;   ///< 1-based column of Key's first occurrence; 0 when absent
    std::string Value;            ///< Key's value (at most MaxKeptBytes kept)
    std::int32_t Position = 0;    ///< 1-based position in Value where its conversion failed; 0 when none
    std::string FailText;         ///< the character of Value at Position (a whole UTF-8 character)
    bool Whole = false;           ///< a whole number was expected, not a real
    bool OutOfRange = false;      ///< Value is a number, but beyond the range of its type
    NeedKind Need = NeedKind::Always;
    std::string NeedKey;          ///< the key that makes Key needed
    std::string NeedValue;        ///< that key's value (at most MaxKeptBytes kept)
    ChkTable Table = ChkTable::None;  ///< the table being read
    std::int32_t TableLine = 0;   ///< physical line of the table's marker
    TableRowNote Row;             ///< the table row behind the code
    TableRowNote FirstRow;        ///< the table's first failing row
    std::int32_t FailedRows = 0;  ///< rows of that table that failed
    std::int64_t Number = 0;      ///< the count the code is about (axles, rows, positions, engine kind)
    std::int64_t Limit = 0;       ///< the limit that count passes
    std::string Reason;           ///< the system's reason for -8, the input error's text
    bool EndTest = false;         ///< recorded by the test at the end of the read (sections, mass)
    ReadEnd End = ReadEnd::NotStarted;  ///< how the line loop ended
    std::uint8_t SectionFlags = 0;      ///< 1 "Param." seen, 4 "Dimensions:" seen
    std::int32_t LinesRead = 0;         ///< LinesRead after the read
    std::int32_t EndMarkLine = 0;       ///< line of the character 26 that ended the file; 0 when none
    std::int64_t UnreadBytes = 0;       ///< bytes from that mark to the physical end
};

/// A remark about the file that changes nothing of the read.
struct LoadWarning {
    std::int32_t Line = 0;    ///< physical line, from 1
    std::int32_t Column = 0;  ///< 1-based column (byte) of the key, value or word concerned
    std::string Message;      ///< one line, control characters shown as \xNN
    /// The line's text about Column as read (at most SourceBytes), for a
    /// message that shows the source line; empty when none was kept.
    std::string Source;
    std::int32_t SourceStart = 0;  ///< 1-based column of Source's first byte
    /// What a did-you-mean suggests: the FixLength bytes from Column replaced
    /// by Fix (a key with its "=", a keyword, a section marker); empty when
    /// the warning suggests nothing.
    std::string Fix;
    std::int32_t FixLength = 0;
};

/// Bytes of a warning's line that are kept: a window about its column.
inline constexpr std::size_t SourceBytes = 160;

/// Warnings kept per read; past this only a count of the others.
inline constexpr std::size_t MaxLoadWarnings = 200;

/// Everything recorded about one read.
struct ReadRecord {
    std::string File;                       ///< the file the reader opened
    LoadStop Stop;                          ///< where and why it stopped
    std::vector<LoadWarning> Warnings;      ///< at most MaxLoadWarnings
    std::size_t WarningsNotShown = 0;       ///< warnings past MaxLoadWarnings
    std::array<std::int32_t, ChkSectionCount> SectionLines{};  ///< last line of each section; 0 when not seen
    std::string MassText;                   ///< the value of M= on the last "Param." line
};

/// The record of the most recent ReadCharacteristics (process-wide, as
/// LoadErrorCode and LinesRead are).
const ReadRecord& LastReadRecord();

/// Whether reads note their lookups and gather warnings (on at start). The
/// fuzz target turns them off for a second read to show that they change
/// nothing of the outcome.
void SetLoadWarnings(bool on);
bool LoadWarningsOn();
