// Warnings of a read: one small fixture per kind, the sample vehicles
// without any, the bound on their number, and that they never change what
// the read gives. Also the messages for numbers out of range and for an
// end-of-file mark that cuts a file short.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/chk_line.h"
#include "mover/vehicle_load.h"
#include "tests/chk_test_dir.h"

namespace {

// Each part is checked with EXPECT_NE, which lets the test go on, so one run reports all the parts
// that a message lacks. An empty list of parts passes.
void ExpectContainsAll(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in: " << text;
    }
}

// Binary mode keeps carriage returns and character 26 as they stand in the file, which matters to
// a test that takes the text apart and rebuilds it. A file that cannot be opened gives an empty
// string instead of an error, so the caller has to notice that itself.
std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The vehicle is destroyed on return, so a caller sees the outcome, the diagnosis and the warnings
// but not the values read. A test that compares values calls LoadVehicleFile with vehicles of its
// own.
VehicleLoad LoadFile(const std::string& file) {
    auto vehicle = std::make_unique<TMoverParameters>();
    return LoadVehicleFile(*vehicle, file, "lokomotywa");
}

// The text goes through a real file and so takes the same path as a fixture. The directory object
// stays in scope until the load has returned. Write gets the name without its extension, while the
// path read back includes it.
VehicleLoad LoadText(const std::string& text) {
    ChkTestDir dir;
    dir.Write("vehicle", text);
    return LoadFile(dir.Directory() + "vehicle.chk");
}

TEST(LoadWarnings, OneFixturePerKind) {
    struct Case {
        const char* file;  // in the fixtures folder
        std::int32_t line;
        std::int32_t column;
        // Fragments that must each occur somewhere in the message; their order and the words
        // between them are not checked.
        std::vector<std::string> parts;
    };
    // Lines and columns count from 1. The stored value in the byte row is what is left modulo 256:
    // 300 - 256 = 44.
    const Case cases[] = {
        {"warn_ignored_line.chk", 4, 1, {"no section marker", "ignored", "did you mean \"Brake:\"?"}},
        {"warn_unknown_key.chk", 4, 22, {"SCDelya= is not read by the \"Cntrl.\" section", "did you mean SCDelay=?"}},
        {"warn_longer_key.chk", 4, 33, {"Trans= is found inside the longer key \"PowerTrans=\"", "Trans= takes its value"}},
        {"warn_twice.chk", 2, 40, {"M= is given twice", "only the first, at column 23, is read"}},
        {"warn_keyword.chk", 4, 20,
         {"\"pneumatic\" is not a keyword of BrakeSystem= (Pneumatic, ElectroPneumatic", "did you mean Pneumatic?"}},
        {"warn_byte.chk", 4, 13, {"NBpA=300 does not fit in a byte (0 to 255)", "stored as 44"}},
        {"warn_section_again.chk", 5, 1, {"\"Brake:\" section is given again", "replace those of line 4"}},
        {"warn_end_mark.chk", 4, 1, {"end-of-file mark (character 26)", "35 bytes after it are never read"}},
        {"warn_table_short.chk", 4, 1, {"the resistor list ends with the file before its row 3 of 4"}},
        {"warn_lenient_number.chk", 2, 44, {"\"1.5x\" of PWR= is not a number", "read as 15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const VehicleLoad load = LoadFile(std::string(ROLVEGA_FIXTURES) + c.file);
        EXPECT_TRUE(load.Loaded());
        // This has to be an ASSERT, because front() on an empty vector is undefined. Just the
        // first warning is compared, so a fixture may give more than one.
        ASSERT_FALSE(load.Warnings.empty());
        const LoadWarning& warning = load.Warnings.front();
        EXPECT_EQ(warning.Line, c.line);
        EXPECT_EQ(warning.Column, c.column);
        ExpectContainsAll(warning.Message, c.parts);
    }
}

TEST(LoadWarnings, MoreOfAKindOnALineInColumnOrder) {
    const VehicleLoad keywords = LoadFile(std::string(ROLVEGA_FIXTURES) + "warn_keyword.chk");
    ASSERT_EQ(keywords.Warnings.size(), 2u);
    EXPECT_EQ(keywords.Warnings[1].Column, 41);
    ExpectContainsAll(keywords.Warnings[1].Message, {"\"ManualBreak\"", "did you mean ManualBrake?"});

    const VehicleLoad bytes = LoadFile(std::string(ROLVEGA_FIXTURES) + "warn_byte.chk");
    ASSERT_EQ(bytes.Warnings.size(), 2u);
    EXPECT_EQ(bytes.Warnings[1].Line, 5);
    // Z is the 26th letter, so eleven of them count 11 * 26 = 286 axles, and a byte keeps 286 -
    // 256 = 30.
    ExpectContainsAll(bytes.Warnings[1].Message, {"\"ZZZZZZZZZZZ\" counts 286 powered of 286 axles", "keeps 30 of 30"});
}

// Whether the load succeeds is not tested here: a sample that is rejected passes too, as long as
// it gives no warning. The inner loop is there to print the text of any warning that does appear.
TEST(LoadWarnings, TheSampleVehiclesHaveNone) {
    for (const char* name : {"loco_ep3000", "coach_passenger", "shunter_dumb", "wagon_freight", "broken_vmax"}) {
        SCOPED_TRACE(name);
        const VehicleLoad load = LoadFile(std::string(ROLVEGA_EXAMPLES) + name + ".chk");
        EXPECT_EQ(load.WarningCount(), 0u);
        for (const LoadWarning& warning : load.Warnings) ADD_FAILURE() << FormatWarning(name, warning);
    }
}

TEST(LoadWarnings, AMisspeltSampleNamesBothLinesAndTheRightWords) {
    std::string text = ReadWhole(std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk");
    // The newline in the search text ties the match to the start of a line. If the sample no
    // longer held the text, find would give npos and replace would throw std::out_of_range,
    // failing the test.
    text.replace(text.find("\nBrake: "), 8, "\nBrak: ");
    // Both spellings have eight characters, so nothing after the key moves and the expected column
    // 178 stays that of the sample itself.
    text.replace(text.find("SCDelay="), 8, "SCDelya=");
    const VehicleLoad load = LoadText(text);
    EXPECT_TRUE(load.Loaded());
    // At least two, not exactly two: the misspelt section may lead to further warnings, and the
    // test looks at the first two in line order.
    ASSERT_GE(load.Warnings.size(), 2u);
    EXPECT_EQ(load.Warnings[0].Line, 10);
    EXPECT_EQ(load.Warnings[0].Column, 1);
    ExpectContainsAll(load.Warnings[0].Message, {"did you mean \"Brake:\"?"});
    EXPECT_EQ(load.Warnings[1].Line, 14);
    EXPECT_EQ(load.Warnings[1].Column, 178);
    ExpectContainsAll(load.Warnings[1].Message, {"SCDelya=", "did you mean SCDelay=?"});
}

TEST(LoadWarnings, AreBoundedPerFile) {
    std::string text = "Param. Category=train M=1 Vmax=1\nDimensions: L=1 H=1 W=1\n";
    for (int i = 0; i < 1000; ++i) text += "Wheels: D=1 Tw=1 Axle=B Ad=1 Unknown" + std::to_string(i) + "=1\n";
    // One long line without a section marker, which adds a single ignored-line warning whatever
    // its length.
    text += std::string(100000, 'x') + "\n";
    const VehicleLoad load = LoadText(text);
    EXPECT_TRUE(load.Loaded());
    // The list stops growing at the bound while WarningCount goes on counting, here to 1000
    // unknown keys, 999 repeated sections and 1 ignored line, 2000 in all.
    EXPECT_EQ(load.Warnings.size(), MaxLoadWarnings);
    // Each Wheels: line after the first is given again and has an unknown key.
    EXPECT_EQ(load.WarningCount(), 1000u + 999u + 1u);
}

// The warnings change nothing: the same read with them turned off gives the
// same outcome, line count and values, for every fixture and sample.
TEST(LoadWarnings, NeverChangeTheRead) {
    // The list mixes files that load with files that fail, since a failed read must be just as
    // unaffected as a good one.
    std::vector<std::string> files;
    for (const char* name : {"warn_ignored_line", "warn_unknown_key", "warn_longer_key", "warn_twice", "warn_keyword",
                             "warn_byte", "warn_section_again", "warn_end_mark", "warn_table_short",
                             "warn_lenient_number", "diag_bad_number", "diag_table_index", "diag_motor_row_index",
                             "diag_bad_table_number", "power_every_kind", "frame_eof_mark"}) {
        files.push_back(std::string(ROLVEGA_FIXTURES) + name + ".chk");
    }
    for (const char* name : {"loco_ep3000", "coach_passenger", "shunter_dumb", "wagon_freight"}) {
        files.push_back(std::string(ROLVEGA_EXAMPLES) + name + ".chk");
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto loud = std::make_unique<TMoverParameters>();
        auto quiet = std::make_unique<TMoverParameters>();
        // Both reads start from the same seed, so random draws made during a read cannot make the
        // two vehicles differ.
        ReseedRandom(7);
        const VehicleLoad a = LoadVehicleFile(*loud, file, "lokomotywa");
        // The switch outlives this call, so it has to be turned on again before the next file and
        // the next test. No ASSERT stands between the two calls, because its early return would
        // leave warnings off.
        SetLoadWarnings(false);
        ReseedRandom(7);
        const VehicleLoad b = LoadVehicleFile(*quiet, file, "lokomotywa");
        SetLoadWarnings(true);
        EXPECT_EQ(a.Result, b.Result);
        EXPECT_EQ(a.Code, b.Code);
        EXPECT_EQ(a.LinesRead, b.LinesRead);
        EXPECT_TRUE(b.Warnings.empty());
        EXPECT_EQ(loud->Mass, quiet->Mass);
        EXPECT_EQ(loud->NBpA, quiet->NBpA);
        EXPECT_EQ(loud->AxleCount, quiet->AxleCount);
        EXPECT_EQ(loud->TransDriven, quiet->TransDriven);
        EXPECT_EQ(loud->BrakeSystem, quiet->BrakeSystem);
        EXPECT_EQ(loud->RList[2].Resistance, quiet->RList[2].Resistance);
        EXPECT_EQ(loud->ReservoirAir, quiet->ReservoirAir);
        // The texts are compared when both reads have a diagnosis; a difference in success or
        // failure shows up in Result and Code above.
        if (a.Diagnosis && b.Diagnosis) {
            EXPECT_EQ(a.Diagnosis->Message, b.Diagnosis->Message);
        }
    }
}

// A line with more "=" signs than the reader indexes is searched instead:
// each section line of these files with a word of "=" signs added at its end
// (which names no key) reads, fails and warns exactly as the file itself.
TEST(LoadWarnings, ALineOfMoreSignsThanTheIndexHoldsReadsTheSame) {
    // One sign more than the index holds is the smallest count that leads to the search.
    const std::string signs(ChkLine::MaxIndexedSigns + 1, '=');
    for (const char* name : {"warn_unknown_key", "warn_longer_key", "warn_twice", "warn_keyword", "warn_byte",
                             "warn_section_again", "warn_lenient_number", "diag_bad_number", "power_every_kind"}) {
        SCOPED_TRACE(name);
        const std::string text = ReadWhole(std::string(ROLVEGA_FIXTURES) + name + ".chk");
        std::string dense;
        std::size_t denseLines = 0;
        // Takes the text apart line by line. A last line without a newline ends at text.size(),
        // and begin = end + 1 then ends the loop.
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(begin, end - begin);
            // The carriage return is taken off first and put back below, so that the added word
            // lands inside the line and not after its ending.
            const bool crlf = !line.empty() && line.back() == '\r';
            if (crlf) line.pop_back();
            // rfind with position 0 can match just at the start, so this is a test for a leading
            // "//". Comment lines and lines without a key stay as they are.
            if (line.find('=') != std::string::npos && line.rfind("//", 0) != 0) {
                // The space keeps the signs from becoming part of the last value. Because they
                // come at the end, no earlier column moves, and the columns can be compared as
                // they are.
                line += " " + signs;
                ++denseLines;
            }
            dense += line + (crlf ? "\r" : "") + (end < text.size() ? "\n" : "");
            begin = end + 1;
        }
        // Without this the comparison would prove nothing for a fixture that could not be opened
        // or had no key, as both texts would then be equal.
        ASSERT_GT(denseLines, 0u);
        const VehicleLoad a = LoadText(text);
        const VehicleLoad b = LoadText(dense);
        EXPECT_EQ(a.Result, b.Result);
        EXPECT_EQ(a.Code, b.Code);
        EXPECT_EQ(a.LinesRead, b.LinesRead);
        ASSERT_EQ(a.Diagnosis.has_value(), b.Diagnosis.has_value());
        if (a.Diagnosis) {
            EXPECT_EQ(a.Diagnosis->Message, b.Diagnosis->Message);
        }
        // The loop below indexes both lists by the size of the first, so unequal sizes have to end
        // the test here.
        ASSERT_EQ(a.Warnings.size(), b.Warnings.size());
        for (std::size_t i = 0; i < a.Warnings.size(); ++i) {
            EXPECT_EQ(a.Warnings[i].Line, b.Warnings[i].Line);
            EXPECT_EQ(a.Warnings[i].Column, b.Warnings[i].Column);
            EXPECT_EQ(a.Warnings[i].Message, b.Warnings[i].Message);
        }
        EXPECT_EQ(a.WarningsNotShown, b.WarningsNotShown);
    }
}

// The error that a strict key's value fails and the warning about the
// line's words tell alike whether the key was found inside a longer key: a
// letter, a digit or "_" before it makes it the end of a longer one, any
// other character ("Param.M=") separates it.
TEST(LoadMessages, LongerKeysAreTheSameForTheErrorAndTheWarnings) {
    struct Case {
        const char* word;  // the word that holds M= first, with the value x
        bool longer;
    };
    const Case cases[] = {{"XM=x", true}, {"X_M=x", true}, {"X9M=x", true}, {"_M=x", true},
                          {"X.M=x", false}, {"X-M=x", false}, {"M=x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string word = c.word;
        const VehicleLoad load =
            LoadText("Param. Category=train " + word + " Vmax=100\nDimensions: L=1 H=1 W=1\n");
        ASSERT_TRUE(load.Diagnosis);
        EXPECT_EQ(load.Code, 1);
        // Drops the value x and keeps the "=": "X9M=x" becomes "X9M=".
        const std::string name = word.substr(0, word.size() - 1);
        const std::string note = "(the first M= on the line is the end of \"" + name + "\"; write the shorter key first)";
        // Comparing with c.longer checks both directions: the note must be there for a longer key
        // and must be absent after a separator. The error code is 1 either way.
        EXPECT_EQ(load.Diagnosis->Message.find(note) != std::string::npos, c.longer) << load.Diagnosis->Message;
        bool warned = false;
        // The whole list is searched, because the position of this warning among others is not
        // part of what is tested.
        for (const LoadWarning& warning : load.Warnings) {
            if (warning.Message.find("M= is found inside the longer key \"" + name + "\"") != std::string::npos) {
                warned = true;
            }
        }
        EXPECT_EQ(warned, c.longer);
    }
}

TEST(LoadMessages, NumbersOutOfRangeSaySoAndGiveTheRange) {
    // Two good lines, so that the error of a case that adds a third line comes from that line. The
    // cases that fail on the Param. line do without it.
    const std::string head = "Param. Category=train M=80000 Vmax=100\nDimensions: L=16 H=4.2 W=3\n";
    struct Case {
        const char* name;
        std::string text;
        std::int32_t code;
        std::vector<std::string> parts;
    };
    // 2147483648 is 2^31, one more than a signed 32-bit number holds. In the last row the eleven
    // digits alone would be out of range, but the x at position 12 makes the text malformed, and
    // that is what gets reported.
    const Case cases[] = {
        {"a whole number one past the top", head + "Load: LoadAccepted=coal MaxLoad=2147483648 LoadSpeed=1 UnLoadSpeed=1\n",
         11, {"\"2147483648\" of MaxLoad= is out of range", "between -2147483648 and 2147483647"}},
        {"a whole number of eleven digits", head + "Circuit: IminLo=99999999999 ImaxLo=1\n", 10,
         {"\"99999999999\" of IminLo= is out of range"}},
        {"a real beyond the double range", "Param. Category=train M=1e309 Vmax=100\n", 3,
         {"\"1e309\" of M= is out of range", "1.7976931348623157e308"}},
        {"a malformed number is still one that does not fit", "Param. Category=train M=99999999999x Vmax=100\n", 12,
         {"\"99999999999x\" of M= is not a number", "\"x\" at position 12 does not fit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VehicleLoad load = LoadText(c.text);
        ASSERT_TRUE(load.Diagnosis);
        EXPECT_EQ(load.Code, c.code);
        ExpectContainsAll(load.Diagnosis->Message, c.parts);
    }
}

// Unlike the strict keys above, these keep the load going: the value is replaced by what could be
// read, and a warning tells which.
TEST(LoadMessages, LenientNumbersOutOfRangeAreWarnedWithWhatTheyReadAs) {
    const VehicleLoad load =
        LoadText("Param. Category=train M=1 Vmax=1 SandCap=99999999999 PWR=1e400\nDimensions: L=1 H=1 W=1\n");
    EXPECT_TRUE(load.Loaded());
    ASSERT_EQ(load.Warnings.size(), 2u);
    // The column is that of the value, not of the key: SandCap= takes columns 34 to 41, so its
    // number starts at 42. In the same way PWR= starts at 54 and its number at 58.
    EXPECT_EQ(load.Warnings[0].Column, 42);
    ExpectContainsAll(load.Warnings[0].Message,
                      {"\"99999999999\" of SandCap= is out of range", "-2147483648 to 2147483647", "read as 999999999"});
    EXPECT_EQ(load.Warnings[1].Column, 58);
    ExpectContainsAll(load.Warnings[1].Message, {"\"1e400\" of PWR= is out of range", "read as 1"});
}

TEST(LoadMessages, AnEndOfFileMarkThatCutsTheFileShortIsNamedWithItsLine) {
    // The count in the message includes the newline: 32 characters of text and the line end make
    // 33 bytes after the mark.
    const VehicleLoad atStart = LoadText(std::string("\x1a") + "Param. Category=train M=1 Vmax=1\n");
    ASSERT_TRUE(atStart.Diagnosis);
    EXPECT_EQ(atStart.Code, 0);
    EXPECT_EQ(atStart.LinesRead, 0);
    EXPECT_EQ(atStart.Diagnosis->Line, 1);
    ExpectContainsAll(atStart.Diagnosis->Message,
                      {"nothing before an end-of-file mark (character 26) on line 1", "33 bytes after it"});

    // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
    // and the D of Dimensions is one.
    const VehicleLoad middle =
        LoadText("Param. Category=train M=1 Vmax=1\n// note\n\x1a" "Dimensions: L=1 H=1 W=1\n");
    ASSERT_TRUE(middle.Diagnosis);
    // The lines before the mark are read normally, so the failure is that of the missing section,
    // and the message adds the mark as its cause.
    EXPECT_EQ(middle.Code, LoadNoAxles);
    EXPECT_EQ(middle.Diagnosis->Line, 3);
    ExpectContainsAll(middle.Diagnosis->Message,
                      {"no \"Dimensions:\" line", "end-of-file mark (character 26) on line 3", "24 bytes after it"});

    // A file of no bytes has its own message, apart from that of a file whose first byte is the
    // mark.
    const VehicleLoad empty = LoadText("");
    ASSERT_TRUE(empty.Diagnosis);
    ExpectContainsAll(empty.Diagnosis->Message, {"the file is empty"});
}

}  // namespace
