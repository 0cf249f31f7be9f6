// The characteristics-file frame: opening, outcome codes, the line loop and
// its line ends, comment lines, section markers, "Param." and "Dimensions:".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mover/mover.h"
#include "chk_test_dir.h"

namespace {

// With kDims this makes a minimal text that the reader accepts: Category, M and Vmax must all be
// there. Neither constant ends in a line end, so a test can append further keys or the line end it
// is about.
const std::string kParam = "Param. Category=train M=80000 Vmax=100";
const std::string kDims = "Dimensions: L=16 H=4.2 W=3";

// Mass, LoadErrorCode and LinesRead are filled with nonzero values first, so the zeros and the new
// code can only come from the failed call. The path is still stored, which lets a caller report
// the file that was tried.
TEST(ReaderFrame, MissingFileGivesMinus8AndResetsMass) {
    ChkTestDir dir;
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "absent", "lokomotywa", 0, "", 0);
    vehicle.Mass = 1234.0;
    LoadErrorCode = 5;
    LinesRead = 9;
    EXPECT_FALSE(ReadCharacteristics(vehicle, dir.Directory()));
    EXPECT_EQ(LoadErrorCode, LoadCannotOpen);
    EXPECT_EQ(LinesRead, 0);
    EXPECT_EQ(vehicle.Mass, 0.0);
    EXPECT_EQ(vehicle.CharacteristicsPath, dir.Directory() + "absent.chk");
}

// The file is written as pre_unit while the type name is unit, so the load succeeds only if
// directory text, type name and ".chk" are joined as they stand.
TEST(ReaderFrame, PathIsPlainConcatenation) {
    // No separator is inserted: a directory text without one is used as given.
    ChkTestDir dir;
    dir.Write("pre_unit", kParam + "\n" + kDims + "\n");
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "unit", "lokomotywa", 0, "", 0);
    EXPECT_TRUE(ReadCharacteristics(vehicle, dir.Directory() + "pre_"));
    EXPECT_EQ(vehicle.CharacteristicsPath, dir.Directory() + "pre_unit.chk");
}

TEST(ReaderFrame, DirectoryInsteadOfFileCannotBeOpened) {
    ChkTestDir dir;
    std::filesystem::create_directory(dir.Directory() + "folder.chk");
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "folder", "lokomotywa", 0, "", 0);
    EXPECT_FALSE(ReadCharacteristics(vehicle, dir.Directory()));
    EXPECT_EQ(LoadErrorCode, LoadCannotOpen);
}

// Expected result of one load. The code is 0, a Load... constant, or for a failed number the
// 1-based position of the character that broke it; lines counts the failing line too.
struct OutcomeCase {
    const char* name;
    std::string text;
    bool ok;
    std::int32_t code;
    std::int32_t lines;
};

// In Vmax=12x5 the x is the third character, giving code 3; a missing mandatory key or an empty
// value gives 1. Such codes and a bad category end the load after their line, while a mass of zero
// or less is judged after the last line, so its line count is the full one. An empty file gives
// false with code 0, so callers must test the return value and not the code alone.
TEST(ReaderFrame, OutcomeCodes) {
    const OutcomeCase cases[] = {
        {"valid minimal file", kParam + "\n" + kDims + "\n", true, 0, 2},
        {"empty file", "", false, 0, 0},
        {"comments only", "// a\n/\n", false, 0, 2},
        {"Param. only", kParam + "\n", false, LoadNoAxles, 1},
        {"Dimensions: only", kDims + "\n", false, LoadRListTooLarge, 1},
        {"Param. twice counts once", kParam + "\n" + kParam + "\n" + kDims + "\n", true, 0, 3},
        {"Dimensions: twice counts once", kDims + "\n" + kDims + "\n", false, LoadRListTooLarge, 2},
        {"both on one line", kParam + " " + kDims + "\n", true, 0, 1},
        {"no M= stops after that line", "Param. Category=train Vmax=100\n" + kDims + "\nx\n", false, 1, 1},
        {"M=0 reads to the end", "Param. Category=train M=0 Vmax=100\n" + kDims + "\n\n", false,
         LoadBadSupplyOrMass, 3},
        {"negative M=", "Param. Category=train M=-5 Vmax=100\n" + kDims + "\n", false, LoadBadSupplyOrMass, 2},
        {"Vmax= 12x5 fails at the x", "Param. Category=train M=80 Vmax=12x5\n" + kDims + "\n", false, 3, 1},
        {"empty Vmax= value", "Param. Category=train M=80 Vmax=\n", false, 1, 1},
        {"tab belongs to the value", "Param. Category=train M=80\tVmax=100\n" + kDims + "\n", false, 3, 1},
        {"wrong-case category", "Param. Category=Train M=80 Vmax=100\n" + kDims + "\n", false, LoadBadCategory, 1},
        {"absent category", "Param. M=80 Vmax=100\n" + kDims + "\n", false, LoadBadCategory, 1},
        {"last code on the line wins", "Param. Category=Train M=80 Vmax=1x\n" + kDims + "\n", false, 2, 1},
        {"Dimensions: without H=", "Dimensions: L=16 W=3\n" + kParam + "\n", false, 1, 1},
        {"Dimensions: malformed W=", "Dimensions: L=16 H=4 W=3,0\n", false, 2, 1},
        {"failure on the seventh line", "a\nb\nc\n" + kParam + "\n//\n\nParam. M=1 Vmax=1\n" + kDims + "\n", false,
         LoadBadCategory, 7},
        {"code on a last line without line end", kDims + "\nParam. M=8 Vmax=9 Category=Road", false,
         LoadBadCategory, 2},
        {"marker is case-sensitive", "param. Category=train M=80 Vmax=100\n" + kDims + "\n", false,
         LoadRListTooLarge, 2},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome got = LoadChkText(vehicle, c.text);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.lines, c.lines);
    }
}

TEST(ReaderFrame, SuccessReplacesAnEarlierCode) {
    TMoverParameters vehicle;
    LoadErrorCode = -13;
    LinesRead = 40;
    const LoadOutcome got = LoadChkText(vehicle, kParam + "\n" + kDims + "\n");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.lines, 2);
}

// A failure is acted on between lines, not between keys: M=x sets code 1, yet Vmax after it is
// still stored. A failed load can therefore leave the vehicle partly filled.
TEST(ReaderFrame, ReadingStopsAfterTheFailingLine) {
    TMoverParameters vehicle;
    const LoadOutcome got =
        LoadChkText(vehicle, kDims + "\nParam. Category=train M=x Vmax=100 \nDimensions: L=99 H=1 W=1\n");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(got.lines, 2);
    EXPECT_EQ(vehicle.Dimensions.Length, 16.0);  // the third line was not read
    EXPECT_EQ(vehicle.Vmax, 100.0);              // the failing line was read to its end
}

TEST(ReaderFrame, ParamAndDimensionsKeys) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(
        vehicle,
        "Param. Category=ship M=80000.5 Vmax=120 PWR=3000 HeatingP=400 LightP=20 SandCap=500\n"
        "Dimensions: L=16.5 H=4.25 W=3.1 Cx=0.25\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.CategoryCode, CategoryShip);
    EXPECT_EQ(vehicle.Mass, 80000.5);
    EXPECT_EQ(vehicle.Vmax, 120.0);
    EXPECT_EQ(vehicle.Power, 3000.0);
    EXPECT_EQ(vehicle.HeatingP, 400.0);
    EXPECT_EQ(vehicle.LightP, 20.0);
    EXPECT_EQ(vehicle.SandCap, 500);
    EXPECT_EQ(vehicle.Dimensions.Length, 16.5);
    EXPECT_EQ(vehicle.Dimensions.Height, 4.25);
    // 3.1 has no exact binary form, so plain equality holds only when the reader converts the
    // digits to the same double as the literal.
    EXPECT_EQ(vehicle.Dimensions.Width, 3.1);
    EXPECT_EQ(vehicle.Cx, 0.25);
}

// These keys set no code on malformed text. The expected values follow from keeping just the
// digits: 1.5x becomes 15, -2.25; becomes 225 with sign and point lost, and 12a becomes 12. Power
// starts at 7 to show that it is overwritten.
TEST(ReaderFrame, LenientParamKeysIgnoreFailures) {
    TMoverParameters vehicle;
    vehicle.Power = 7.0;
    const LoadOutcome got =
        LoadChkText(vehicle, kParam + " PWR=1.5x HeatingP=-2.25; SandCap=12a\n" + kDims + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.Power, 15.0);
    EXPECT_EQ(vehicle.HeatingP, 225.0);
    EXPECT_EQ(vehicle.LightP, 0.0);  // absent
    EXPECT_EQ(vehicle.SandCap, 12);
}

TEST(ReaderFrame, CategoryKeywords) {
    const struct {
        const char* word;
        std::uint8_t code;
    } cases[] = {{"train", CategoryTrain}, {"road", CategoryRoad}, {"unimog", CategoryUnimog},
                 {"ship", CategoryShip},   {"airplane", CategoryAirplane}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TMoverParameters vehicle;
        const LoadOutcome got =
            LoadChkText(vehicle, std::string("Param. M=1 Vmax=1 Category=") + c.word + "\n" + kDims + "\n");
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(vehicle.CategoryCode, c.code);
    }
}

TEST(ReaderFrame, UnknownCategoryLeavesTheField) {
    TMoverParameters vehicle;
    const LoadOutcome got =
        LoadChkText(vehicle, kDims + "\nParam. Category=road M=1 Vmax=1\nParam. Category=Ship M=1 Vmax=1\n");
    EXPECT_EQ(got.code, LoadBadCategory);
    EXPECT_EQ(got.lines, 3);
    EXPECT_EQ(vehicle.CategoryCode, CategoryRoad);  // the earlier line's value
}

// The default replaces a converted value of zero, so an explicit Cx=0, an empty Cx= and 0.0e5 all
// end as 0.3, and a drag of zero cannot be set. Negative values pass, and 0.5z is converted from
// its digits 05 to 5.
TEST(ReaderFrame, AirDragDefault) {
    const struct {
        const char* cx;
        double expected;
    } cases[] = {{"", 0.3}, {" Cx=0", 0.3}, {" Cx=", 0.3}, {" Cx=0.0e5", 0.3}, {" Cx=-0.1", -0.1}, {" Cx=0.5z", 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        TMoverParameters vehicle;
        ASSERT_TRUE(LoadChkText(vehicle, kParam + "\n" + kDims + c.cx + "\n").ok);
        EXPECT_EQ(vehicle.Cx, c.expected);
    }
}

TEST(ReaderFrame, LaterLinesReplaceEarlierValues) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, kParam + "\n" + kDims + "\nParam. Category=road M=5 Vmax=30\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.CategoryCode, CategoryRoad);
    EXPECT_EQ(vehicle.Mass, 5.0);
    EXPECT_EQ(vehicle.Vmax, 30.0);
}

// A slash at the end of a line, or inside a value such as coal/sand, skips the entire line just as
// a leading one does. A skipped line still counts, hence 5, and its malformed M=x or MaxLoad=x
// raises no code.
TEST(ReaderFrame, CommentLinesAreSkippedAndCounted) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle,
                                        "// header\n" + kParam + "\n" +
                                            "Param. Category=nothing M=x /\n"  // would fail if read
                                            "Load: LoadAccepted=coal/sand MaxLoad=x\n" +
                                            kDims + "\n");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 5);
    EXPECT_EQ(vehicle.LoadAccepted, "");
}

// The same two lines with every kind of line end; the blank line in the middle
// counts as a line of its own.
TEST(ReaderFrame, LineEnds) {
    // CR LF has to count as one line end: taking CR and LF separately would raise LinesRead above
    // 4.
    const struct {
        const char* name;
        const char* fixture;
    } cases[] = {
        {"CR LF", "frame_crlf"}, {"LF", "frame_lf"}, {"CR", "frame_cr"}, {"mixed", "frame_mixed_ends"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        Create(vehicle, Vector3{}, Vector3{}, 0.0, c.fixture, "lokomotywa", 0, "", 0);
        EXPECT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));
        EXPECT_EQ(LoadErrorCode, 0);
        EXPECT_EQ(LinesRead, 4);
        EXPECT_EQ(vehicle.Vmax, 120.0);
        EXPECT_EQ(vehicle.Dimensions.Width, 3.0);  // last value of its line: no CR left in it
        EXPECT_EQ(vehicle.AxleCount, 4);
    }
}

TEST(ReaderFrame, EndOfFileMark) {
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "frame_eof_mark", "lokomotywa", 0, "", 0);
    EXPECT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));  // the broken line after the mark is never read
    EXPECT_EQ(LinesRead, 2);

    // A mark ends the file in mid-line: M=8 before it is a complete value, and the code 1 comes
    // from the missing Vmax=. A mark standing at the start of a line adds no line to the count.
    // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
    // so a directly following 0 would become part of it.
    const struct {
        const char* name;
        std::string text;
        bool ok;
        std::int32_t code;
        std::int32_t lines;
    } cases[] = {
        {"mark inside a line ends line and file", kParam + "\x1a " + kDims + "\n", false, LoadNoAxles, 1},
        {"mark inside a value", kDims + " " + "Param. Category=train M=8\x1a" + "0 Vmax=1\n", false, 1, 1},
        {"mark at the start", "\x1a" + kParam + "\n" + kDims + "\n", false, 0, 0},
        {"mark after CR LF", kParam + "\r\n" + kDims + "\r\n\x1a\r\nParam. M=x\r\n", true, 0, 2},
        {"mark after CR", kParam + "\r" + kDims + "\r\x1a", true, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadOutcome got = LoadChkText(vehicle, c.text);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.lines, c.lines);
    }
}

TEST(ReaderFrame, LastLineWithoutLineEnd) {
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "frame_no_final_newline", "lokomotywa", 0, "", 0);
    EXPECT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));
    EXPECT_EQ(LinesRead, 2);
    EXPECT_EQ(vehicle.Dimensions.Width, 3.0);
}

TEST(ReaderFrame, HugeLines) {
    // Keys a megabyte into a line, and a line of a megabyte without any key.
    const std::string filler(1 << 20, 'x');
    TMoverParameters vehicle;
    // The last line joins the filler directly to Dimensions:, so the marker must be found as a
    // substring, not as a separate word.
    const LoadOutcome got =
        LoadChkText(vehicle, filler + " " + kParam + " " + filler + "\n" + filler + "\n" + filler + kDims);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 3);
    EXPECT_EQ(vehicle.Dimensions.Width, 3.0);

    // A value a megabyte long fails at the first character that breaks the syntax.
    const std::string digits(1 << 20, '7');
    const LoadOutcome huge = LoadChkText(vehicle, kDims + "\nParam. Category=train M=" + digits + "q Vmax=1\n");
    // 1048576 digits precede the q, so the code is 1048577. The number is far beyond the range of
    // a double, yet the syntax position is what counts.
    EXPECT_EQ(huge.code, static_cast<std::int32_t>(digits.size()) + 1);
}

// The s suffix keeps the length of each literal; without it a text would end at its first NUL.
// M=8\0 is closed before the next 0, as \00 would be read as a single octal escape.
TEST(ReaderFrame, NulBytesAreOrdinaryCharacters) {
    using namespace std::string_literals;
    TMoverParameters vehicle;
    // A NUL before the keys ends nothing.
    LoadOutcome got = LoadChkText(vehicle, "\0"s + kParam + " \0 \0\n"s + kDims + "\n");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(vehicle.Mass, 80000.0);
    // A NUL inside a value is a character that breaks the number syntax.
    got = LoadChkText(vehicle, kDims + "\nParam. Category=train M=8\0"s + "0 Vmax=1\n");
    // The 8 is character 1 of the value and the NUL character 2.
    EXPECT_EQ(got.code, 2);
    // ... and a NUL inside a marker hides it.
    got = LoadChkText(vehicle, kParam + "\nDimen\0sions: L=1 H=1 W=1\n"s);
    // With its marker broken the second line is no section at all, so the result equals that of a
    // file with Param. alone.
    EXPECT_EQ(got.code, LoadNoAxles);
}

TEST(ReaderFrame, KeysAreFoundAnywhereInTheLine) {
    // "M=" is found inside "XM=" when that comes first, as a plain search does.
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, "Param. XM=7 Category=train M=80 Vmax=1\n" + kDims + "\n");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(vehicle.Mass, 7.0);
}

}  // namespace
