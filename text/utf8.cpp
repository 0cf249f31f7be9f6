/*
 * Decides byte by byte whether text is well-formed UTF-8 and builds the escaped form of it for
 * showing. ShownText walks the text once; printable ASCII is copied at once, and Utf8Length judges
 * the rest. CodePoint checks nothing itself, so it may only be called with a length above 0 from
 * Utf8Length.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstdio>

// Reads text[i] unchecked, so i must be below text.size().
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 only codes past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the continuation bytes without a bounds check.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, below the minimum
    // 0x800, and ED A0 80 to the surrogate 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

namespace {

// The code point of the well-formed character of length bytes at text[i].
char32_t CodePoint(std::string_view text, std::size_t i, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t value = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    return value;
}

// Characters that are never shown as they are: C1 controls steer terminals,
// and XML takes neither U+FFFE nor U+FFFF.
bool NeverShown(char32_t c) { return (c >= 0x80 && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF; }

bool PrintsAsNothing(char32_t c) {
    return c == 0xA0 || c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

}  // namespace

std::string ShownByte(unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
    return code;
}

std::string ShownText(std::string_view text, Invisibles invisibles, std::size_t limit) {
    std::string shown;
    char code[16];
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool continuation = (byte & 0xC0u) == 0x80u;
        // Tested only while bytes remain, so text of exactly limit characters gets no "...".
        if (count >= limit && !continuation) {
            shown += "...";
            break;
        }
        if (!continuation) ++count;
        if (byte >= 0x20 && byte < 0x7F) {
            shown += text[i++];
        } else if (const std::size_t length = Utf8Length(text, i); length > 0) {
            const char32_t c = CodePoint(text, i, length);
            if (NeverShown(c) || (invisibles == Invisibles::Written && PrintsAsNothing(c))) {
                // Four digits are enough, as no character escaped here lies above U+FFFF.
                std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
                shown += code;
            } else {
                shown.append(text.substr(i, length));
            }
            i += length;
        } else {
            // Only one byte is passed over, so the next is judged afresh: E2 82 41 becomes
            // \xE2\x82A.
            shown += ShownByte(byte);
            ++i;
        }
    }
    return shown;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] within bounds below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Independent of the locale; bytes of non-ASCII characters must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
