// Internal to the load diagnostics: the line where a read stopped, gone
// through key by key, and the text helpers of the messages.
#pragma once

#include <cstdint>
#include <string>

#include "mover/mover.h"
#include "mover/text_file.h"

/// The last code the reader records on a line, where, and why.
struct LineFinding {
    std::int32_t Code = 0;  ///< 0: the line records nothing
    std::int32_t Line = 0;  ///< physical line: the line itself, or the table row behind the code
    std::string Message;
};

/// Goes through line (physical line number physical) as the reader does,
/// with the record as the earlier lines left it; the tables after the line
/// are read from file, which stands right after it, and are left read as the
/// reader leaves them. Throws InputError where the reader would.
LineFinding CheckStoppingLine(const TMoverParameters& before, const std::string& line, std::int32_t physical,
                              TextFile& file);

/// Control characters as \xNN, so that a message stays on one line; at most
/// limit characters, then "...".
std::string SanitizedText(const std::string& text, std::size_t limit = std::string::npos);
/// SanitizedText of at most 40 characters, in double quotes.
std::string QuotedText(const std::string& text);
