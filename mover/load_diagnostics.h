// Plain-words explanations of a failed load: what is wrong in a
// characteristics file and on which line, for people who write such files.
//
// The reader itself reports only a code and a line count. These functions
// read the file again (the same line loop, through the reader's own section
// steps up to the line where reading stopped) and name the key, the value and
// the position behind the code, the table row with the wrong index, the
// consistency rule of the post-load check that failed, or the malformed
// table number, with the physical line of the file it stands on.
#pragma once

#include <cstdint>
#include <string>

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
};

/// Explains a read that returned false with the given LoadErrorCode and
/// LinesRead. The record is the one just read (its CharacteristicsPath,
/// TypeName, Mass and BCPN are used). Leaves LoadErrorCode and LinesRead as
/// they were. Never throws for a file that changed or vanished meanwhile: the
/// message then falls back to the meaning of the code.
LoadDiagnosis ExplainLoadFailure(const TMoverParameters& vehicle, std::int32_t code, std::int32_t linesRead);

/// Explains a CheckAfterLoad that returned false: every rule that fails
/// (axle arrangement against the resistor list, cargo, brake kind against
/// brake system) with its numbers; the line is that of the first one's key.
LoadDiagnosis ExplainCheckFailure(const TMoverParameters& vehicle);

/// Explains an InputError that ended a read of the record's file: the
/// malformed token, its line, and the table it stands in.
LoadDiagnosis ExplainInputError(const TMoverParameters& vehicle, const InputError& error);

/// The file's keyword of an engine kind ("Dumb", "ElectricSeriesMotor", ...);
/// empty for no engine or an unknown code.
std::string EngineKindKeyword(std::uint8_t engineType);

/// "FILE:LINE: error: MESSAGE [code N]" ("FILE: error: ..." without a line);
/// an input error, which leaves no code, ends in "[input error]".
std::string FormatDiagnosis(const LoadDiagnosis& diagnosis);
