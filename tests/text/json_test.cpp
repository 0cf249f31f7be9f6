// JSON as the programs write it: strings that stay valid UTF-8 whatever
// bytes they hold, numbers that read back as the same double, and the two
// layouts of the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>

#include "text/json.h"
#include "text/number_text.h"

namespace {

TEST(JsonString, EscapesControlsKeepsUtf8AndWritesOtherBytesAsMessagesShowThem) {
    struct Case {
        // A std::string rather than a const char*, because one case holds a zero byte: built with
        // its length of 5, it keeps the x after the zero.
        std::string Text;
        std::string Json;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"Bo'Bo'", "\"Bo'Bo'\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tline\nend\r", "\"tab\\u0009line\\u000aend\\u000d\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"del\x7f", "\"del\\u007f\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},            // é: well-formed, kept
        {"\xe2\x80\xb0", "\"\xe2\x80\xb0\""},                        // ‰
        {"\xf0\x9f\x9a\x82", "\"\xf0\x9f\x9a\x82\""},                // a four-byte character
        {"caf\xe9", "\"caf\\\\xE9\""},                                // Latin-1 é: the text \xE9
        {"\xc0\xaf", "\"\\\\xC0\\\\xAF\""},                          // an overlong '/'
        {"\xed\xa0\x80", "\"\\\\xED\\\\xA0\\\\x80\""},                // a surrogate
        {"\xf4\x90\x80\x80", "\"\\\\xF4\\\\x90\\\\x80\\\\x80\""},      // beyond U+10FFFF
        {"\xe2\x80", "\"\\\\xE2\\\\x80\""},                          // cut short at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(JsonString(c.Text), c.Json);
    }
    // A name in another encoding and its UTF-8 look-alike stay two names.
    EXPECT_NE(JsonString("caf\xe9"), JsonString("caf\xc3\xa9"));
}

TEST(JsonNumber, ReadsBackAsTheSameDoubleAndIsNullWhenNotFinite) {
    // The list takes in both zeros, a fraction with no exact binary form, and the smallest and
    // largest magnitudes, where a fixed number of digits would lose bits.
    for (const double x : {0.0, -0.0, 0.1, 1.0 / 3.0, 125.0, -2.2250738585072014e-308, 1e300, 503.9,
                           std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
        const std::string text = JsonNumber(x);
        EXPECT_EQ(text, ShortestReal(x));
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
        // -0.0 == 0.0 holds, so the comparison above would pass with the minus lost; the sign bit
        // is compared separately.
        EXPECT_EQ(std::signbit(std::strtod(text.c_str(), nullptr)), std::signbit(x)) << text;
    }
    EXPECT_EQ(JsonNumber(503.9), "503.9");
    EXPECT_EQ(JsonNumber(80000.0), "80000");
    // JSON has no literal for infinities or NaN, so null takes their place.
    for (const double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(JsonNumber(x), "null");
    }
    // The null comes from JsonNumber alone: ShortestReal still spells a non-finite value out.
    EXPECT_EQ(ShortestReal(-std::numeric_limits<double>::infinity()), "-inf");
}

// Numbers appended to a text already there are the same bytes as on their
// own: the shortest text of a double, the digits of a whole number.
TEST(NumberText, AppendedNumbersAreTheSameTextAsOnTheirOwn) {
    // Starting from a text that isn't empty shows up an append that overwrites or clears what was
    // there.
    std::string out = "row,";
    std::string expected = out;
    // NaN can be in this list because texts are compared, not values; NaN would not equal itself.
    for (const double x : {0.0, -0.0, 0.1, 1.0 / 3.0, 125.0, 1e5, 1e21, -2.2250738585072014e-308, 503.9,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        AppendShortestReal(out, x);
        expected += ShortestReal(x);
    }
    EXPECT_EQ(out, expected);
    std::string whole;
    // The smallest long long has no positive counterpart, so an implementation that negates first
    // and then writes digits would overflow on it.
    for (const long long x : {0LL, 7LL, -12LL, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()}) {
        AppendWhole(whole, x);
        whole += ' ';
    }
    EXPECT_EQ(whole, "0 7 -12 9223372036854775807 -9223372036854775808 ");
}

TEST(NumberText, DecimalsAndMassesReadAsSummariesShowThem) {
    struct Case {
        double Value;
        int Decimals;
        const char* Text;
    };
    // Decimals is an upper limit: 300.0 with 2 gives "300", yet zeros before the point must stay,
    // as in 1e20. -0.001 rounds to zero at one decimal and must lose its minus too.
    for (const Case& c : std::initializer_list<Case>{{12.5, 1, "12.5"}, {300.0, 2, "300"}, {0.25, 2, "0.25"},
                                                    {0.254, 2, "0.25"}, {-0.001, 1, "0"}, {-2.5, 1, "-2.5"},
                                                    {1e20, 0, "100000000000000000000"}}) {
        EXPECT_EQ(DecimalText(c.Value, c.Decimals), c.Text) << c.Value;
    }
    struct Mass {
        double Kg;
        const char* Text;
    };
    // Kilograms are shown as tonnes with as many decimals as needed: 80125 kg gives 80.125 t.
    // Unlike DecimalText, a huge mass goes to exponent form.
    for (const Mass& m : std::initializer_list<Mass>{{80000.0, "80 t"}, {22500.0, "22.5 t"}, {102000.0, "102 t"},
                                                    {300000.0, "300 t"}, {80125.0, "80.125 t"}, {1e20, "1e+17 t"},
                                                    {0.0, "0 t"}}) {
        EXPECT_EQ(MassText(m.Kg), m.Text) << m.Kg;
    }
}

TEST(JsonWriter, LinesNestIndentedAndInlineContainersStayOnTheirLine) {
    JsonWriter w;
    w.BeginObject();
    w.Text("name", "loco");
    w.Number("mass_kg", 80000.0);
    // An empty container closes on its own line, with no line break between the brackets.
    w.BeginArray("empty");
    w.EndArray();
    w.BeginObject("body");
    w.Number("width_m", 3.0);
    w.Flag("slip", false);
    w.EndObject();
    w.BeginArray("stops", JsonWriter::Layout::Inline);
    w.BeginObject();
    w.Number("at_m", 3000.0);
    w.Null("departure_s");
    w.EndObject();
    w.BeginObject(nullptr, JsonWriter::Layout::Lines);  // inside an inline array: inline too
    w.Whole("at_m", 7000);
    w.BeginArray("notes");
    // Array elements have no name, hence the nullptr.
    w.Text(nullptr, "a");
    w.Text(nullptr, "b");
    w.EndArray();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    // The writer itself places commas and indentation, two spaces a level, and ends the document
    // with a line break.
    EXPECT_EQ(w.Take(),
              "{\n"
              "  \"name\": \"loco\",\n"
              "  \"mass_kg\": 80000,\n"
              "  \"empty\": [],\n"
              "  \"body\": {\n"
              "    \"width_m\": 3,\n"
              "    \"slip\": false\n"
              "  },\n"
              "  \"stops\": [{\"at_m\": 3000, \"departure_s\": null}, {\"at_m\": 7000, \"notes\": [\"a\", \"b\"]}]\n"
              "}\n");
}

TEST(JsonWriter, NamesEachValueByItsPath) {
    JsonWriter w;
    // With no container open there is no path yet.
    EXPECT_EQ(w.PathOf(nullptr), "");
    w.BeginObject();
    // The path is asked for before the value is written; the outermost object adds nothing to it.
    EXPECT_EQ(w.PathOf("Vmax"), "Vmax");
    w.Number("Vmax", 125.0);
    w.BeginObject("EngineSupply");
    EXPECT_EQ(w.PathOf("MaxVoltage"), "EngineSupply.MaxVoltage");
    w.EndObject();
    w.BeginArray("RList");
    // This unnamed number takes index 0, so the object after it is RList[1].
    w.Whole(nullptr, 0);
    w.BeginObject();
    EXPECT_EQ(w.PathOf("Resistance"), "RList[1].Resistance");
    w.EndObject();
    w.EndArray();
    w.BeginObject("BrakeStepTable");
    // A key such as -2 goes in brackets like an index, not after a dot, and does so both as the
    // last part and in the middle of a path.
    EXPECT_EQ(w.PathOf("-2"), "BrakeStepTable[-2]");
    w.BeginObject("-2");
    EXPECT_EQ(w.PathOf("Value1"), "BrakeStepTable[-2].Value1");
}

}  // namespace
