// Text helpers of the characteristics-file reader and the command
// interpreter: key lookup, the whole-number and real conversions (lenient and
// strict), blank trimming, word reading and small-number formatting.
//
// The number parsers are written by hand so that the syntax, the failure
// positions and the lenient failure values are exactly those of the file
// format, whatever the process locale. Positions count from 1 at the first
// character of the text, leading blanks included.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

constexpr char Blank = ' ';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1-based position of the character at index i (one past the end when i is
// the length), saturated for texts longer than the int range.
std::int32_t PositionOf(std::size_t i) {
    constexpr std::size_t largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return i >= largest ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(i + 1);
}

// Adds one decimal digit to a digit run kept as a real; a run beyond the real
// range stays at the largest finite real.
double AppendDigit(double run, char digit) {
    const double next = run * 10.0 + static_cast<double>(digit - '0');
    return std::min(next, std::numeric_limits<double>::max());
}

// Whole numbers below 2^53 and the powers of ten up to 10^22 are exact
// doubles.
constexpr double ExactWholeLimit = 9007199254740992.0;
constexpr std::int64_t MaxExactPowerOfTen = 22;
constexpr double PowersOfTen[MaxExactPowerOfTen + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common whole number first: one to nine decimal digits and nothing
// else (so no sign, blank or hexadecimal prefix), which the full syntax
// below reads as the same value.
bool PlainDigits(std::string_view text, std::int32_t& value) {
    constexpr std::size_t digitsThatFit = 9;
    if (text.empty() || text.size() > digitsThatFit) return false;
    std::int32_t n = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        n = n * 10 + (c - '0');
    }
    value = n;
    return true;
}

// The common real first: up to fifteen decimal digits with at most one "."
// and nothing else. The digits m are an exact double and so is 10^f for the
// f digits after the point, so m / 10^f is the correctly rounded value that
// the full syntax below gives.
bool PlainDecimal(std::string_view text, double& value) {
    constexpr std::size_t exactDigits = 15;
    if (text.empty() || text.size() > exactDigits + 1) return false;
    std::int64_t m = 0;
    std::size_t point = text.size();
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            m = m * 10 + (c - '0');
            ++digits;
        } else if (c == '.' && point == text.size()) {
            point = i;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > exactDigits) return false;
    const std::size_t fraction = point == text.size() ? 0 : text.size() - point - 1;
    value = static_cast<double>(m) / PowersOfTen[fraction];
    return true;
}

// Decimal order of magnitude of the mantissa digits[.digits] scaled by
// 10^exponent: the power of ten of its leading non-zero digit. Only used to
// tell a value above the double range from one below it; the two lie
// hundreds of orders apart.
std::int64_t MagnitudeOrder(std::string_view text, std::size_t begin, std::size_t end, std::int64_t exponent) {
    std::int64_t integerDigits = 0;     // digits before the point
    std::int64_t leadingInteger = -1;   // index of the first non-zero integer digit
    std::int64_t fractionDigits = 0;    // digits after the point read so far
    std::int64_t leadingFraction = -1;  // 1-based index of the first non-zero fraction digit
    bool point = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '.') {
            point = true;
        } else if (!point) {
            if (c != '0' && leadingInteger < 0) leadingInteger = integerDigits;
            ++integerDigits;
        } else {
            ++fractionDigits;
            if (c != '0' && leadingFraction < 0) leadingFraction = fractionDigits;
        }
    }
    if (leadingInteger >= 0) return integerDigits - leadingInteger - 1 + exponent;
    if (leadingFraction >= 0) return -leadingFraction + exponent;
    return 0;  // all zeros: never out of range
}

// Whether every character of text passes test (true for an empty text).
template <typename Test>
bool AllOf(std::string_view text, Test test) {
    return std::all_of(text.begin(), text.end(), test);
}

}  // namespace

std::string ExtractKeyValue(const std::string& line, const std::string& key) {
    const std::string padded = line + Blank;
    const std::size_t at = padded.find(key);
    if (at == std::string::npos) return std::string();
    // The appended blank guarantees a blank after the key.
    const std::size_t end = padded.find(Blank, at + key.size());
    return padded.substr(at, end - at);
}

std::string ValueAfterEquals(const std::string& text) {
    const std::size_t at = text.find('=');
    if (at == std::string::npos) return text;
    return text.substr(at + 1);
}

// Whole numbers: blanks, then "$"/"x"/"X"/"0x"/"0X" and hexadecimal digits
// (up to FFFFFFFF, read as a signed bit pattern), or an optional sign and
// decimal digits; nothing after the last digit.
//
// The decimal range is checked before each further character: a magnitude
// above 214748364 cannot take another digit, so the number fails at that
// character. The values 2147483648, 2147483649 and -2147483649, which pass
// that check with their last digit, fail one past the last character.
// The lenient failure value is the magnitude of the digits read, capped at
// 2147483647 (hexadecimal: their bit pattern).
namespace {

[[gnu::noinline]] bool ParseAnyWholeNumber(std::string_view text, std::int32_t& value, std::int32_t& failPosition,
                                           bool* outOfRange) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == Blank) ++i;

    std::uint64_t magnitude = 0;
    bool hex = false;
    const std::size_t prefixStart = i;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        const auto failAt = [&](std::size_t at) {
            failPosition = PositionOf(at);
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
            return false;
        };
        const std::size_t firstDigit = i;
        for (; i < n; ++i) {
            if (magnitude > 0x0FFFFFFFu) {  // another digit leaves 32 bits
                if (outOfRange) *outOfRange = AllOf(text.substr(i), [](char c) { return HexDigitValue(c) >= 0; });
                return failAt(i);
            }
            const int digit = HexDigitValue(text[i]);
            if (digit < 0) return failAt(i);
            magnitude = magnitude * 16u + static_cast<std::uint64_t>(digit);
        }
        if (i == firstDigit) return failAt(prefixStart);  // a prefix with no digit fails at the prefix
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        return true;
    }

    const auto failAt = [&](std::size_t at) {
        failPosition = PositionOf(at);
        value = static_cast<std::int32_t>(std::min<std::uint64_t>(magnitude, 2147483647u));
        return false;
    };
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    for (; i < n; ++i) {
        if (magnitude > 214748364u) {  // no room for another digit
            if (outOfRange) *outOfRange = AllOf(text.substr(i), IsDigit);
            return failAt(i);
        }
        if (!IsDigit(text[i])) return failAt(i);
        magnitude = magnitude * 10u + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == firstDigit) return failAt(i);  // empty, blanks only, or a sign alone
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (magnitude > limit) {
        if (outOfRange) *outOfRange = true;
        return failAt(n);
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, std::int32_t& value, std::int32_t& failPosition, bool* outOfRange) {
    if (outOfRange) *outOfRange = false;
    if (PlainDigits(text, value)) return true;
    return ParseAnyWholeNumber(text, value, failPosition, outOfRange);
}

// Reals: blanks, optional sign, digits with at most one "." (at least one
// digit), optional exponent "E"/"e" with optional sign and at least one digit;
// nothing after. The value is the correctly rounded double of the text.
// The lenient failure value is the mantissa digits read before the failing
// character (or before the exponent mark) as one whole number.
// A value beyond the double range fails at the first digit of its exponent,
// or one past the last character when it has none; a value below the
// smallest double reads as 0.
namespace {

[[gnu::noinline]] bool ParseAnyReal(std::string_view text, double& value, std::int32_t& failPosition,
                                    bool* outOfRange) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == Blank) ++i;

    double digitRun = 0.0;
    const auto failAt = [&](std::size_t at) {
        failPosition = PositionOf(at);
        value = digitRun;
        return false;
    };

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissaBegin = i;
    bool anyDigit = false;
    bool point = false;
    std::int64_t fractionDigits = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digitRun = AppendDigit(digitRun, c);
            anyDigit = true;
            if (point) ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    const std::size_t mantissaEnd = i;
    if (!anyDigit) return failAt(i);

    std::size_t exponentDigits = n;  // index of the exponent's first digit, n when none
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        exponentDigits = i;
        for (; i < n && IsDigit(text[i]); ++i) {
            // Far beyond any double; kept bounded so it cannot overflow.
            if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == exponentDigits) return failAt(i);
        if (exponentNegative) exponent = -exponent;
    }
    if (i < n) return failAt(i);

    // The digits as a whole number m and the power of ten e that scales
    // them: when m and 10^|e| are both exact doubles, the one product or
    // quotient is the correctly rounded value, as from_chars gives it.
    const std::int64_t scale = exponent - fractionDigits;
    if (digitRun < ExactWholeLimit && scale >= -MaxExactPowerOfTen && scale <= MaxExactPowerOfTen) {
        const double power = PowersOfTen[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
        const double exact = scale < 0 ? digitRun / power : digitRun * power;
        value = negative ? -exact : exact;
        return true;
    }

    double parsed = 0.0;
    const char* first = text.data() + mantissaBegin;
    const char* last = text.data() + n;
    const std::from_chars_result result = std::from_chars(first, last, parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        if (MagnitudeOrder(text, mantissaBegin, mantissaEnd, exponent) > 0) {
            if (outOfRange) *outOfRange = true;
            return failAt(exponentDigits);
        }
        parsed = 0.0;  // below the smallest double
    } else if (result.ec != std::errc() || result.ptr != last) {
        return failAt(mantissaBegin);  // not reached: the syntax was checked above
    }
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace

bool ParseReal(std::string_view text, double& value, std::int32_t& failPosition, bool* outOfRange) {
    if (outOfRange) *outOfRange = false;
    if (PlainDecimal(text, value)) return true;
    return ParseAnyReal(text, value, failPosition, outOfRange);
}

std::int32_t TextToInt(const std::string& text) {
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    (void)ParseWholeNumber(text, value, failPosition);
    return value;
}

std::uint8_t TextToByte(const std::string& text) { return static_cast<std::uint8_t>(TextToInt(text)); }

double TextToReal(const std::string& text) {
    double value = 0.0;
    std::int32_t failPosition = 0;
    (void)ParseReal(text, value, failPosition);
    return value;
}

std::int32_t StrictTextToInt(const std::string& text) {
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(text, value, failPosition)) {
        LoadErrorCode = failPosition;
        return 0;
    }
    return value;
}

std::uint8_t StrictTextToByte(const std::string& text) { return static_cast<std::uint8_t>(StrictTextToInt(text)); }

double StrictTextToReal(const std::string& text) {
    double value = 0.0;
    std::int32_t failPosition = 0;
    if (!ParseReal(text, value, failPosition)) {
        LoadErrorCode = failPosition;
        return 0.0;
    }
    return value;
}

std::string TrimBlanks(const std::string& text, std::int32_t mode) {
    if (mode != -1 && mode != 0 && mode != 1) return text;
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (mode <= 0) {
        while (begin < end && text[begin] == Blank) ++begin;
    }
    if (mode >= 0) {
        while (end > begin && text[end - 1] == Blank) --end;
    }
    return text.substr(begin, end - begin);
}

std::string ReadWord(TextFile& file, std::int32_t* wordLine) { return std::string(file.ReadWordView(wordLine)); }

std::string ByteToText(std::uint8_t n) {
    std::string text = std::to_string(n);
    if (text.size() < 2) text.insert(text.begin(), Blank);
    return text;
}
