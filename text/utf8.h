// Well-formed UTF-8, told one way for every output that keeps text as it is
// and shows any other byte escaped (JSON strings, messages that quote what
// was typed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Length (2 to 4) of the well-formed UTF-8 character of more than one byte
/// that starts at text[i]; 0 for a byte that starts none (ASCII, a stray
/// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8Length(std::string_view text, std::size_t i);

/// What a message shows of text that came from outside (a command line, a
/// file name, a field of a file). Printable ASCII and well-formed UTF-8 stay
/// as they are; control bytes and bytes that are no part of well-formed
/// UTF-8 are written \xNN, so what was typed stays on its line and the
/// terminal shows it as it is.
enum class Invisibles {
    Kept,     ///< characters that print as nothing stay as they are
    Written,  ///< they are written \uXXXX too: no-break and zero-width spaces, soft hyphen, direction marks, U+2028…U+202F, U+2060…U+2064, the byte-order mark
};
std::string ShownText(std::string_view text, Invisibles invisibles = Invisibles::Kept);
