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

/// The one escaper of text that came from outside (a command line, a file
/// name, a type or route name, a field of a file), as messages, charts and
/// XML show it. Printable ASCII and well-formed UTF-8 stay as they are;
/// control bytes and bytes that are no part of well-formed UTF-8 are written
/// \xNN, the C1 controls (U+0080…U+009F) and the noncharacters U+FFFE and
/// U+FFFF \uXXXX, so what was typed stays on its line, a terminal shows it as
/// it is and an XML document stays well-formed. At most limit characters (a
/// character starts at any byte but a UTF-8 continuation byte, so none is
/// cut), then "...".
enum class Invisibles {
    Kept,     ///< characters that print as nothing stay as they are
    Written,  ///< they are written \uXXXX too: no-break and zero-width spaces, soft hyphen, direction marks, U+2028…U+202F, U+2060…U+2064, the byte-order mark
};
std::string ShownText(std::string_view text, Invisibles invisibles = Invisibles::Kept,
                      std::size_t limit = std::string_view::npos);

/// A byte that is no part of well-formed UTF-8 as ShownText writes it, \xNN,
/// for the outputs (JSON) that escape their control characters in their own way.
std::string ShownByte(unsigned char byte);

/// a and b the same but for the case of the ASCII letters A to Z.
bool SameIgnoringCase(std::string_view a, std::string_view b);
