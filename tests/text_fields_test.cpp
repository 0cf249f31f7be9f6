// Key lookup, number conversions, trimming, word reading and byte formatting.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "mover/mover.h"
#include "mover/text_file.h"

using namespace std::string_literals;

namespace {

// No row of the tables below expects this number as a failure position (the largest is 401), so
// finding it unchanged proves that a successful strict conversion leaves LoadErrorCode alone.
constexpr std::int32_t Untouched = 12345;  // LoadErrorCode before a strict conversion

// Restores LoadErrorCode after each test.
class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = LoadErrorCode; }
    // GoogleTest runs this even after a fatal assertion has ended the test body early, so a value
    // left in the global cannot leak into the next test.
    void TearDown() override { LoadErrorCode = saved_; }

private:
    std::int32_t saved_ = 0;
};

// ---------------------------------------------------------------------------
// Key lookup

struct KeyCase {
    std::string line;
    std::string key;
    // Runs from the key, which it includes, up to the next blank or the end of the line; "" means
    // the key was not found.
    std::string extracted;  // ExtractKeyValue
    // "" both for a missing key and for a key with nothing after it; only the extracted text tells
    // the two apart.
    std::string value;      // ValueAfterEquals of it
};

// The key is matched as plain text, without regard to word starts. In "UnLoadSpeed=5 LoadSpeed=7"
// the key "LoadSpeed=" first matches inside the longer word and gives 5, not 7, so the order on
// the line decides between keys that end alike.
TEST(KeyLookup, FindsTheFirstOccurrenceAndEndsTheValueAtABlank) {
    const KeyCase cases[] = {
        {"Param. M=80 Vmax=120", "M=", "M=80", "80"},
        {"Param. M=80 Vmax=120", "Vmax=", "Vmax=120", "120"},
        {"Param. M=80 Vmax=120", "W=", "", ""},
        {"Wheels: D=", "D=", "D=", ""},              // key at the very end: present, value empty
        {"Wheels: D= Ad=1", "D=", "D=", ""},         // value ends at once at the blank
        {"Load: UnLoadSpeed=5 LoadSpeed=7", "LoadSpeed=", "LoadSpeed=5", "5"},
        {"XM=3 M=4", "M=", "M=3", "3"},              // inside a longer word
        {"M=80\tVmax=120 W=2", "M=", "M=80\tVmax=120", "80\tVmax=120"},  // a tab is part of the value
        {"M=1=2", "M=", "M=1=2", "1=2"},
        {"m=1 M=2", "M=", "M=2", "2"},               // case-sensitive
        {"", "M=", "", ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\" key \"" + c.key + "\"");
        const std::string extracted = ExtractKeyValue(c.line, c.key);
        EXPECT_EQ(extracted, c.extracted);
        // Takes the text just extracted rather than the table's, so the two functions are checked
        // as a chain.
        EXPECT_EQ(ValueAfterEquals(extracted), c.value);
    }
}

// Guards against fixed line buffers and narrow column counters: the key starts at index 200,001
// and the second value is 100,000 characters long, both beyond 16 bits.
TEST(KeyLookup, WorksAtAnyColumnOfAVeryLongLine) {
    const std::string line = std::string(200000, 'a') + " Vmax=77.5";
    EXPECT_EQ(ExtractKeyValue(line, "Vmax="), "Vmax=77.5");
    const std::string longValue(100000, '9');
    EXPECT_EQ(ValueAfterEquals(ExtractKeyValue("K=" + longValue + " L=1", "K=")), longValue);
}

// A text without an equals sign comes back whole, so "abc" gives "abc" and not an empty value.
TEST(KeyLookup, ValueAfterEqualsTakesTheTextAfterTheFirstEquals) {
    EXPECT_EQ(ValueAfterEquals(""), "");
    EXPECT_EQ(ValueAfterEquals("abc"), "abc");
    EXPECT_EQ(ValueAfterEquals("a=b=c"), "b=c");
    EXPECT_EQ(ValueAfterEquals("a="), "");
}

// ---------------------------------------------------------------------------
// Whole numbers

struct WholeCase {
    std::string text;
    bool ok;
    // On failure these are the digits read before the stop, without their sign: "-12a" gives 12,
    // not -12.
    std::int32_t value;         // the number, or the lenient failure value
    // Counted from 1 over the whole text, leading blanks and sign included: "  12x" fails at 5.
    // Where a digit is still missing after blanks or a sign it is one past the end ("-" gives 2),
    // but a hex prefix without digits is reported at the prefix's own start ("0x" gives 1).
    std::int32_t failPosition;  // when !ok
};

constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();

// Decimal overflow shows in two ways. For "2147483650" the first nine digits, 214748365, already
// exceed a tenth of IntMax, so the tenth digit is refused at position 10 and the nine are kept.
// For "2147483648" the nine digits 214748364 still pass, the tenth is taken, and the excess is
// reported at 11 with IntMax as the value. Hex digits fill 32 bits instead, so $FFFFFFFF is -1.
const WholeCase wholeCases[] = {
    {"12", true, 12, 0},
    {"+7", true, 7, 0},
    {"-12", true, -12, 0},
    {" 7", true, 7, 0},
    {"   -3", true, -3, 0},
    {"0", true, 0, 0},
    {"-0", true, 0, 0},
    {"007", true, 7, 0},
    {"00000000002147483647", true, IntMax, 0},
    {"2147483647", true, IntMax, 0},
    {"-2147483648", true, IntMin, 0},
    {"$1F", true, 31, 0},
    {"$1f", true, 31, 0},
    {"x10", true, 16, 0},
    {"X10", true, 16, 0},
    {"0x10", true, 16, 0},
    {"0XaB", true, 171, 0},
    {" $FF", true, 255, 0},
    {"$FFFFFFFF", true, -1, 0},
    {"$80000000", true, IntMin, 0},
    {"$7FFFFFFF", true, IntMax, 0},
    // failures: position of the offending character, digits read so far
    {"", false, 0, 1},
    {"12a", false, 12, 3},
    {"-12a", false, 12, 4},
    {"7 ", false, 7, 2},
    {"  12x", false, 12, 5},
    {"\t7", false, 0, 1},  // only blanks are skipped
    {"-", false, 0, 2},
    {"+", false, 0, 2},
    {"- 5", false, 0, 2},
    {"   ", false, 0, 4},
    {"1-", false, 1, 2},
    {"1e3", false, 1, 2},
    {"1.0", false, 1, 2},
    {"12\0003"s, false, 12, 3},
    {"$", false, 0, 1},
    {"0x", false, 0, 1},
    {"x", false, 0, 1},
    {"  X", false, 0, 3},
    {"$1G", false, 1, 3},
    {"-$1", false, 0, 2},
    {"+x1", false, 0, 2},
    {"$100000000", false, 0x10000000, 10},  // the ninth hex digit leaves 32 bits
    {"$FFFFFFFF0", false, -1, 10},
    // the decimal range
    {"2147483650", false, 214748365, 10},
    {"9999999999", false, 999999999, 10},
    {"99999999999999999999999999999999999999", false, 999999999, 10},
    {"21474836470", false, IntMax, 11},
    {"-21474836480", false, IntMax, 12},
    {"2147483648", false, IntMax, 11},   // passes the digit check, fails one past the end
    {"2147483649", false, IntMax, 11},
    {"-2147483649", false, IntMax, 12},
};

TEST(WholeNumber, ParsesTheSyntaxWithFailurePositionsAndFailureValues) {
    for (const WholeCase& c : wholeCases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        // No row expects -99, so a parser that left either output unwritten where it is checked
        // would be noticed.
        std::int32_t value = -99;
        std::int32_t failPosition = -99;
        const bool ok = ParseWholeNumber(c.text, value, failPosition);
        EXPECT_EQ(ok, c.ok);
        // Checked on failing rows too, because the lenient conversions hand this partial value to
        // their callers.
        EXPECT_EQ(value, c.value);
        // After a success the position is not part of the contract tested here; the 0 in those
        // rows is only a filler.
        if (!c.ok) {
            EXPECT_EQ(failPosition, c.failPosition);
        }
    }
}

TEST_F(ConversionTest, LenientAndStrictWholeNumbersFollowTheParser) {
    for (const WholeCase& c : wholeCases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(TextToInt(c.text), c.value);
        EXPECT_EQ(TextToByte(c.text), static_cast<std::uint8_t>(c.value));

        LoadErrorCode = Untouched;
        // A strict conversion discards the partial digits: "12a" gives 12 leniently but 0 here,
        // with 3 in LoadErrorCode.
        EXPECT_EQ(StrictTextToInt(c.text), c.ok ? c.value : 0);
        EXPECT_EQ(LoadErrorCode, c.ok ? Untouched : c.failPosition);

        // On a failing row the call above has just stored the very position expected below;
        // without this reset a StrictTextToByte that stored nothing would still pass.
        LoadErrorCode = Untouched;
        EXPECT_EQ(StrictTextToByte(c.text), c.ok ? static_cast<std::uint8_t>(c.value) : 0);
        EXPECT_EQ(LoadErrorCode, c.ok ? Untouched : c.failPosition);
    }
}

// A number too large for a byte is no error, even for the strict form: 300 is 256 + 44 and gives
// 44, -1 gives 255, and LoadErrorCode stays as it was. Only bad syntax or leaving the 32-bit range
// fails.
TEST_F(ConversionTest, BytesKeepTheLowEightBits) {
    struct ByteCase {
        std::string text;
        std::uint8_t lenient;
        std::uint8_t strict;
        std::int32_t code;  // LoadErrorCode after the strict conversion
    };
    const ByteCase cases[] = {
        {"300", 44, 44, Untouched},
        {"-1", 255, 255, Untouched},
        {"255", 255, 255, Untouched},
        {"256", 0, 0, Untouched},
        {"$1FF", 255, 255, Untouched},
        {"300x", 44, 0, 4},   // lenient: low bits of the digits read
        {"", 0, 0, 1},
        {"7 ", 7, 0, 2},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(TextToByte(c.text), c.lenient);
        LoadErrorCode = Untouched;
        EXPECT_EQ(StrictTextToByte(c.text), c.strict);
        EXPECT_EQ(LoadErrorCode, c.code);
    }
}

// ---------------------------------------------------------------------------
// Reals

struct RealCase {
    std::string text;
    bool ok;
    // The failure value ignores sign, point and exponent: "-2.25;" gives 225 and "1.5e3x" gives
    // 15. It is capped at RealMax, so it never becomes infinite.
    double value;               // the number, or the lenient failure value
    std::int32_t failPosition;  // when !ok
};

constexpr double RealMax = std::numeric_limits<double>::max();

// The range is judged on the whole number, not on its parts: a 1 with 400 zeros and "e-300" is a
// valid 1e100. Too small is no failure and gives zero, while too large is one. A point needs a
// digit on at least one side, so "5." and ".5" pass and "." fails.
const RealCase realCases[] = {
    {"1.5", true, 1.5, 0},
    {"1e3", true, 1000.0, 0},
    {".5", true, 0.5, 0},
    {"5.", true, 5.0, 0},
    {"-.5", true, -0.5, 0},
    {"+1.5", true, 1.5, 0},
    {"-0.25", true, -0.25, 0},
    {"  3.5", true, 3.5, 0},
    {"1E-2", true, 0.01, 0},
    {"2e+2", true, 200.0, 0},
    {"5.e1", true, 50.0, 0},
    {"0.1", true, 0.1, 0},
    {"7", true, 7.0, 0},
    {"0012.50", true, 12.5, 0},
    {"1.7976931348623157e308", true, RealMax, 0},
    {"4.9e-324", true, std::numeric_limits<double>::denorm_min(), 0},
    {"1e-400", true, 0.0, 0},          // below the smallest double
    {"0e999999", true, 0.0, 0},
    {"1" + std::string(400, '0') + "e-300", true, 1e100, 0},
    {"1e00000000000000000000000000002", true, 100.0, 0},
    // failures: position of the offending character, mantissa digits read
    {"", false, 0.0, 1},
    {"1,5", false, 1.0, 2},
    {"1.5x", false, 15.0, 4},
    {"-2.25;", false, 225.0, 6},
    {"3.5 ", false, 35.0, 4},
    {"\t1", false, 0.0, 1},
    {"1\t", false, 1.0, 2},
    {".", false, 0.0, 2},
    {"-", false, 0.0, 2},
    {"+-1", false, 0.0, 2},
    {".e1", false, 0.0, 2},
    {"e5", false, 0.0, 1},
    {"1e", false, 1.0, 3},
    {"1e+", false, 1.0, 4},
    {"1.5e3x", false, 15.0, 6},     // digits before the exponent mark only
    {"1.5e-x", false, 15.0, 6},
    {"1.2.3", false, 12.0, 4},
    {"nan", false, 0.0, 1},
    {"inf", false, 0.0, 1},
    {"0x1p3", false, 0.0, 2},
    {"12\0003"s, false, 12.0, 3},
    // beyond the double range: at the exponent's first digit, or one past the end
    {"1e999", false, 1.0, 3},
    {"-1e+999", false, 1.0, 5},
    {"1.8e308", false, 18.0, 5},
    {std::string(400, '9'), false, RealMax, 401},
};

TEST(RealNumber, ParsesTheSyntaxWithFailurePositionsAndFailureValues) {
    for (const RealCase& c : realCases) {
        // Cut to 60 characters because some rows are over 400 digits long and would flood a
        // failure message.
        SCOPED_TRACE("text \"" + c.text.substr(0, 60) + "\"");
        double value = -99.0;
        std::int32_t failPosition = -99;
        const bool ok = ParseReal(c.text, value, failPosition);
        EXPECT_EQ(ok, c.ok);
        // Equality treats 0.0 and -0.0 as the same, so the sign of a zero needs the separate
        // checks further down.
        EXPECT_EQ(value, c.value);  // exact: the nearest double of the text
        EXPECT_TRUE(std::isfinite(value));
        if (!c.ok) {
            EXPECT_EQ(failPosition, c.failPosition);
        }
    }
}

TEST_F(ConversionTest, LenientAndStrictRealsFollowTheParser) {
    for (const RealCase& c : realCases) {
        SCOPED_TRACE("text \"" + c.text.substr(0, 60) + "\"");
        EXPECT_EQ(TextToReal(c.text), c.value);
        LoadErrorCode = Untouched;
        EXPECT_EQ(StrictTextToReal(c.text), c.ok ? c.value : 0.0);
        EXPECT_EQ(LoadErrorCode, c.ok ? Untouched : c.failPosition);
    }
}

// Every well-formed real reads as the nearest double, whichever way the
// parser takes: texts around the limits of exact digits (2^53, 15 and 16
// digits) and of exact powers of ten (10^22), against the standard
// library's correctly rounded conversion.
TEST(RealNumber, EveryDigitCountAndExponentGivesTheNearestDouble) {
    // 9007199254740993 is 2^53 + 1, exactly halfway between two doubles; it must round to the even
    // one, 9007199254740992.
    std::vector<std::string> texts = {"9007199254740992", "9007199254740993", "9007199254740993.0", "900719925474099.3",
                                      "123456789012345", "1234567890123456", "0.000000000000001", "1e22",
                                      "1e23", "9e-22", "9e-23", "123456789012345e7", "1.5e-7", "0.1", "0.3",
                                      "00000000000000000000.5", "5.", ".5", "-.25", "+7.75e+2"};
    // A fixed start value gives the same 20,000 texts on every run, so a failure can be repeated.
    std::uint64_t state = 20261215;
    const auto draw = [&state](std::uint64_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // Takes the upper 31 bits, since the low bits of such a generator, whose state wraps at
        // 2^64, repeat after short periods. n must not be 0.
        return (state >> 33) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = draw(4) == 0 ? "-" : "";
        const std::uint64_t digits = 1 + draw(18);
        // The loop below reaches only digits - 1, so the two highest draws leave the point out.
        // With 3 digits, 0 gives ".ddd", 1 and 2 put it inside, and 3 and 4 give none.
        const std::uint64_t point = draw(digits + 2);  // past the digits: none
        for (std::uint64_t d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + draw(10));
        }
        // One text in three gets an exponent from -30 to 30. The cast comes before the
        // subtraction, which would otherwise wrap around in unsigned arithmetic.
        if (draw(3) == 0) text += "e" + std::to_string(static_cast<int>(draw(61)) - 30);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        double value = -99.0;
        std::int32_t failPosition = 0;
        // Fatal, so a text the parser refuses ends the test instead of having its leftover value
        // compared.
        ASSERT_TRUE(ParseReal(text, value, failPosition));
        const bool negative = text[0] == '-';
        // std::from_chars accepts no leading plus, so either sign is skipped here and a minus is
        // applied to the result afterwards.
        const char* first = text.data() + (negative || text[0] == '+' ? 1 : 0);
        double expected = 0.0;
        const std::from_chars_result result = std::from_chars(first, text.data() + text.size(), expected);
        ASSERT_EQ(result.ec, std::errc());
        if (negative) expected = -expected;
        EXPECT_EQ(value, expected);
        // Needed beside the comparison above, which would not notice a lost minus on a zero.
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
}

TEST(RealNumber, NegativeZeroAndUnderflowKeepTheSign) {
    EXPECT_TRUE(std::signbit(TextToReal("-0")));
    EXPECT_TRUE(std::signbit(TextToReal("-1e-400")));
    EXPECT_FALSE(std::signbit(TextToReal("1e-400")));
}

TEST(RealNumber, LongDigitRunFailureValueIsTheDigitsAsAReal) {
    double value = 0.0;
    std::int32_t failPosition = 0;
    EXPECT_FALSE(ParseReal("123456789012345678901234567890x", value, failPosition));
    EXPECT_EQ(failPosition, 31);
    // Thirty digits do not fit a double exactly. Neighbouring doubles are about 1.8e13 apart here,
    // so the tolerance allows a few steps of rounding in this failure value, whereas successful
    // reads must be exact.
    EXPECT_NEAR(value, 1.2345678901234568e29, 1e14);
}

TEST(RealNumber, ReadsAPointWhateverTheLocale) {
    const char* const commaLocales[] = {"de_DE.UTF-8", "pl_PL.UTF-8", "fr_FR.UTF-8", "de_DE", "pl_PL"};
    // Copied into a string because the text setlocale returns may be overwritten by its next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* used = nullptr;
    for (const char* name : commaLocales) {
        // A null result means the locale is not installed and leaves the current one in force, so
        // the skip below has nothing to restore.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            used = name;
            break;
        }
    }
    if (used == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    // Both conversions run before the locale is put back, and the checks come after it. A parser
    // that followed the locale would stop at the point and give 1 for "1.5", and would read "1,5"
    // as 1.5.
    const double point = TextToReal("1.5");
    const double comma = TextToReal("1,5");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(point, 1.5);
    EXPECT_EQ(comma, 1.0);
}

// ---------------------------------------------------------------------------
// Trimming, words, byte text

TEST(TrimBlanks, RemovesOnlyBlanksOnTheChosenSides) {
    struct Case {
        std::string text;
        // -1 trims the left side, 1 the right and 0 both; any other number, such as 2 or -2,
        // returns the text unchanged.
        std::int32_t mode;
        std::string expected;
    };
    const Case cases[] = {
        {"  a b  ", -1, "a b  "},
        {"  a b  ", 1, "  a b"},
        {"  a b  ", 0, "a b"},
        {"  a b  ", 2, "  a b  "},
        {"  a b  ", -2, "  a b  "},
        {"\t a \t", 0, "\t a \t"},
        {"    ", 0, ""},
        {"    ", -1, ""},
        {"    ", 1, ""},
        {"", 0, ""},
        {"x", 0, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" mode " + std::to_string(c.mode));
        EXPECT_EQ(TrimBlanks(c.text, c.mode), c.expected);
    }
    const std::string padded = std::string(100000, ' ') + "v" + std::string(100000, ' ');
    EXPECT_EQ(TrimBlanks(padded, 0), "v");
}

// Separators before a word are skipped, so the "\n" left after "0.5" took the "\r" yields no
// further word. At the end each call returns "" again rather than failing.
TEST(ReadWord, ReadsWordsAndConsumesOneSeparatorAfterEach) {
    TextFile file;
    file.OpenText("  -1 0.5\r\n");
    EXPECT_EQ(ReadWord(file), "-1");
    EXPECT_EQ(ReadWord(file), "0.5");
    EXPECT_EQ(ReadWord(file), "");
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(ReadWord(file), "");
}

TEST(ReadWord, SeparatorsAreTabLineEndsAndBlank) {
    TextFile file;
    // The literal is split because "\x0bf" would be read as one longer hex escape.
    file.OpenText("a\tb\nc\rd e\x0b" "f");
    EXPECT_EQ(ReadWord(file), "a");
    EXPECT_EQ(ReadWord(file), "b");
    EXPECT_EQ(ReadWord(file), "c");
    EXPECT_EQ(ReadWord(file), "d");
    EXPECT_EQ(ReadWord(file), "e\x0b" "f");  // a vertical tab is part of a word
    EXPECT_EQ(ReadWord(file), "");
}

TEST(ReadWord, ExactlyOneSeparatorAfterTheWordIsConsumed) {
    TextFile file;
    file.OpenText("ab  cd");
    EXPECT_EQ(ReadWord(file), "ab");
    // Reading the second blank here shows that ReadWord took only the first.
    EXPECT_EQ(file.ReadChar(), ' ');
    EXPECT_EQ(ReadWord(file), "cd");
}

TEST(ReadWord, StopsAtTheEndOfFileMarkAndKeepsNulBytes) {
    TextFile file;
    // The s suffix keeps the NUL byte, at which a plain C string would end. The byte 0x1a ends the
    // file for the reader: "d e" is never returned, and AtEnd is true although bytes follow.
    file.OpenText("a\0b c\x1a" "d e"s);
    EXPECT_EQ(ReadWord(file), "a\0b"s);
    EXPECT_EQ(ReadWord(file), "c");
    EXPECT_EQ(ReadWord(file), "");
    EXPECT_TRUE(file.AtEnd());
}

TEST(ByteToText, IsAtLeastTwoCharactersWide) {
    struct Case {
        std::uint8_t n;
        std::string text;
    };
    const Case cases[] = {{0, " 0"}, {7, " 7"}, {9, " 9"}, {10, "10"}, {12, "12"}, {200, "200"}, {255, "255"}};
    for (const Case& c : cases) {
        // Printed as an int, since a std::uint8_t would appear as a character.
        SCOPED_TRACE(static_cast<int>(c.n));
        EXPECT_EQ(ByteToText(c.n), c.text);
    }
    // One-digit numbers carry a leading blank, so a numbered key needs the left trim; without it
    // the result would be "BDelay 1=".
    EXPECT_EQ("BDelay" + TrimBlanks(ByteToText(1), -1) + "=", "BDelay1=");
}

}  // namespace
