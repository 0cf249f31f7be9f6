/*
 * Turns numbers into text in two ways: through printf formats for text with chosen precision, and
 * through std::to_chars for the shortest exact form. The Append functions write into a stack
 * buffer of NumberRoom bytes and use the returned end pointer, as to_chars adds no terminator.
 */
#include "text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

std::string FormatNumbers(const char* format, double a, double b, double c) {
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, a, b, c);
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < sizeof text) return std::string(text, static_cast<std::size_t>(length));
    // snprintf returned the full length without the terminator, so 256 characters or more are
    // formatted again with one byte extra, which resize drops.
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), format, a, b, c);
    longer.resize(static_cast<std::size_t>(length));
    return longer;
}

std::string ShortestReal(double x) {
    std::string text;
    AppendShortestReal(text, x);
    return text;
}

// The longest shortest double, "-2.2250738585072014e-308", is 24 bytes; the
// longest whole number, "-9223372036854775808", 20.
char* WriteShortestReal(char* at, double x) { return std::to_chars(at, at + NumberRoom, x).ptr; }

char* WriteWhole(char* at, long long x) { return std::to_chars(at, at + NumberRoom, x).ptr; }

void AppendShortestReal(std::string& out, double x) {
    char text[NumberRoom];
    out.append(text, WriteShortestReal(text, x));
}

void AppendWhole(std::string& out, long long x) {
    char text[NumberRoom];
    out.append(text, WriteWhole(text, x));
}

std::string DecimalText(double x, int decimals) {
    char text[400];  // "%.9f" of the largest double has 309 digits before the point
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), x);
    std::string s = text;
    // Zeros are cut only after a point: 2.500 becomes 2.5 and 3.000 becomes 3, but 100 stays 100.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative rounds to this: -0.0004 with three decimals gives -0.000, then -0.
    if (s == "-0") s = "0";
    return s;
}

std::string MassText(double kg) {
    char text[32];
    // Six significant digits: 1234567 kg gives 1234.57 t.
    std::snprintf(text, sizeof text, "%.6g", kg / 1000.0);
    return std::string(text) + " t";
}
