// Plain-words explanations of a failed load: what is wrong in a
// characteristics file and on which line, for people who write such files.
//
// They are formatted from what the reader recorded where it stopped
// (load_record.h): the key, the value and the position behind a code, the
// table row with the wrong index, the malformed table number, the end test;
// and from the record and the rules of the post-load check. No file is read
// again to explain it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mover/load_record.h"
#include "mover/mover.h"

class InputError;

/// What went wrong in a load, and where.
struct LoadDiagnosis {
    enum class Kind {
        ReadFailure,  ///< ReadCharacteristics returned false; Code is LoadErrorCode
        CheckFailure, ///< CheckAfterLoad returned false after a successful read
        InputError,   ///< a malformed number inside a table ended the read
    };
    Kind Source = Kind::ReadFailure;
    std::string File;       ///< the file the reader opened (directory + type name + ".chk")
    std::int32_t Line = 0;  ///< physical line of the file, from 1; 0 when the message is about the whole file
    std::int32_t Code = 0;  ///< LoadErrorCode of a read failure; 0 after a failed check (the read's code)
    std::string Message;    ///< one line, no line end; control characters shown as \xNN
    bool FromRecord = true; ///< formed from the read's record; false: only the code's meaning was known
    /// 1-based column (byte) on Line of the key or the character the message
    /// is about, where the reader recorded it; 0 when not known.
    std::int32_t Column = 0;
    std::string SourceText;        ///< Line's text about Column as read; empty when not known
    std::int32_t SourceStart = 0;  ///< 1-based column of SourceText's first byte
};

/// Explains a read of record.File that ended as record.Stop says.
LoadDiagnosis ExplainStop(const ReadRecord& record, const TMoverParameters& vehicle);

/// Explains a read of the record's file that returned false with the given
/// LoadErrorCode and LinesRead, from the last read's record. When that
/// record is of another read, only the meaning of the code is given.
LoadDiagnosis ExplainLoadFailure(const TMoverParameters& vehicle, std::int32_t code, std::int32_t linesRead);

/// Explains a CheckAfterLoad that returned false: every rule that fails
/// (axle arrangement against the resistor list, cargo, brake kind against
/// brake system) with its numbers; the line is that of the first one's
/// section, as the last read recorded it.
LoadDiagnosis ExplainCheckFailure(const TMoverParameters& vehicle);

/// Explains an InputError that ended a read of the record's file: the
/// malformed token, its line, and the table it stands in.
LoadDiagnosis ExplainInputError(const TMoverParameters& vehicle, const InputError& error);

/// The file's keyword of an engine kind ("Dumb", "ElectricSeriesMotor", ...);
/// empty for no engine or an unknown code.
std::string EngineKindKeyword(std::uint8_t engineType);

/// "FILE:LINE:COLUMN: error: MESSAGE [code N]" ("FILE:LINE: error: ..."
/// without a column, "FILE: error: ..." without a line); an input error,
/// which leaves no code, ends in "[input error]".
std::string FormatDiagnosis(const LoadDiagnosis& diagnosis);

/// "FILE:LINE:COLUMN: warning: MESSAGE" for one warning of a read of file.
std::string FormatWarning(const std::string& file, const LoadWarning& warning);

/// The source line of a message and a caret under its column, as compilers
/// show them:
///     "    4 | Param. Category=train M=80000 Vmax=12x5\n"
///     "      |                                     ^\n"
/// source is the line's text from column sourceStart on; what does not print
/// is shown as \xNN (the caret stays under its character), a tab stays a
/// tab, and a long line is cut to the part about the column ("..."). Empty
/// when there is no source or no column.
std::string SourceLines(std::int32_t line, std::int32_t column, std::string_view source, std::int32_t sourceStart);

/// The warnings a person is shown of a load: after a failure, none at or
/// past where the read stopped (the reader never read on to them, so they
/// would only be echoes of the error); every warning of a load that succeeded.
std::vector<LoadWarning> ShownWarnings(const std::vector<LoadWarning>& warnings, const LoadDiagnosis* failure);

/// Characters of a value, key or word that a message shows.
inline constexpr std::size_t MaxShownCharacters = 40;

/// Text of the file or from outside as a message shows it: ShownText
/// (text/utf8.h), control characters and bytes that are no UTF-8 as \xNN,
/// so that a message stays on one line; at most limit characters (a UTF-8
/// character is never cut), then "...".
std::string SanitizedText(std::string_view text, std::size_t limit = std::string::npos);
/// SanitizedText of at most MaxShownCharacters, in double quotes.
std::string QuotedText(std::string_view text);
