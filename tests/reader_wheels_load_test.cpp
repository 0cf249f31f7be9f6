// Sections "Wheels:" (with the axle counts of the arrangement) and "Load:".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chk_test_dir.h"
#include "mover/mover.h"

namespace {

// Feeds short vehicle texts to LoadChkText and compares both the returned outcome and the fields
// left in a TMoverParameters. A typical case puts kHead in front of one or more section lines, and
// a fresh vehicle is made for each text, so a field that was not read still shows its default.
// Tables of rows cover wrapping counts, lenient and strict numbers, keys found inside longer keys
// and failures that replace one another. The last test goes through Create and ReadCharacteristics
// instead and finds its result in LoadErrorCode and LinesRead.
const std::string kHead = kChkHead;

// A capital letter adds its place in the alphabet to the powered count and a digit adds its value
// to the unpowered one; other characters add nothing. So "1'D1'" gives D = 4 powered and 1 + 1 = 2
// unpowered. Both counts are kept modulo 256, which is why ten Z, 10 * 26 = 260, give 4.
TEST(AxleCounting, Arrangements) {
    const struct {
        // A std::string rather than a C string, because one row holds a NUL in the middle and
        // passes its length of 4; a plain pointer would end at the NUL and lose "B3".
        std::string layout;
        int powered;
        int unpowered;
    } cases[] = {
        {"Bo'Bo'", 4, 0},
        {"Co'Co'", 6, 0},
        {"1'D1'", 4, 2},
        {"2'C2'", 3, 4},
        {"A1A-A1A", 4, 2},
        {"B'2'B'", 4, 2},
        {"", 0, 0},
        {"bobo", 0, 0},
        {"10", 0, 1},                   // 0 adds nothing
        {"Z", 26, 0},
        {"@[`{", 0, 0},                 // neighbours of the letter range
        {"/:", 0, 0},                   // neighbours of the digit range
        {std::string(10, 'Z'), 4, 0},   // 260 wraps to 4
        {std::string(29, '9'), 0, 5},   // 261 wraps to 5
        {"\xC1\xC2\xD9\x80\xFF B", 2, 0},  // bytes above 127 count nothing
        {std::string("A\0B3", 4), 3, 3},   // a NUL ends nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(CountPoweredAxles(c.layout), c.powered);
        EXPECT_EQ(CountUnpoweredAxles(c.layout), c.unpowered);
    }
}

// The load is refused when the total is 0, not when there are no powered axles: "2'2'" has none
// and still loads with a total of 4. The total wraps before it is tested. Nine Z and a P make 9 *
// 26 + 16 = 250, so a further 6 gives 256, stored as 0 and refused, while 7 gives 1 and passes.
TEST(ReaderWheels, AxleCountsFromTheFile) {
    const struct {
        const char* axle;
        int powered;
        int total;
        std::int32_t code;
    } cases[] = {
        {" Axle=Bo'Bo'", 4, 4, 0},
        {" Axle=Co'Co'", 6, 6, 0},
        {" Axle=1'D1'", 4, 6, 0},
        {" Axle=2'C2'", 3, 7, 0},
        {" Axle=2'2'", 0, 4, 0},
        {"", 0, 0, LoadNoAxles},
        {" Axle=", 0, 0, LoadNoAxles},
        {" Axle=bo'bo'", 0, 0, LoadNoAxles},
        // The total is a byte: 250 powered and 6 unpowered axles wrap to 0.
        {" Axle=ZZZZZZZZZP6", 250, 0, LoadNoAxles},
        {" Axle=ZZZZZZZZZP7", 250, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axle);
        TMoverParameters vehicle;
        // The axle text goes last, after valid values for the strict keys, so an empty row leaves
        // the key out altogether and the axle count is the sole cause of a failure.
        const LoadOutcome got =
            LoadChkText(vehicle, kHead + "Wheels: D=1 Tw=1.435 Ad=0.1" + c.axle + "\n");
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.ok, c.code == 0);
        EXPECT_EQ(vehicle.PoweredAxles, c.powered);
        EXPECT_EQ(vehicle.AxleCount, c.total);
    }
}

TEST(ReaderWheels, AllKeys) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(
        vehicle, kHead + "Wheels: D=1.25 Tw=1.435 AIM=250.5 Axle=Bo'Bo' BearingType=Roll Ad=0.25 Bd=0.75\n");
    ASSERT_TRUE(got.ok);
    // Exact comparison: the reader has to produce the same double as the compiler does for the
    // literal, also for 1.435, which has no exact binary form.
    EXPECT_EQ(vehicle.WheelDia, 1.25);
    EXPECT_EQ(vehicle.TrackWidth, 1.435);
    EXPECT_EQ(vehicle.AIM, 250.5);
    EXPECT_EQ(vehicle.AxleLayout, "Bo'Bo'");
    EXPECT_EQ(vehicle.BearingType, BearingRoll);
    EXPECT_EQ(vehicle.Ad, 0.25);
    EXPECT_EQ(vehicle.Bd, 0.75);
}

// Lenient keys never fail the load. An AIM that is missing, empty, zero or negative leaves 1.0.
// Text that is not a number yields its digits alone, without point or sign, so "1.5x" becomes 15
// and "2.5q" becomes 25. The bearing changes only on the whole word "Roll".
TEST(ReaderWheels, DefaultsAndLenientKeys) {
    const struct {
        const char* extra;
        double aim;
        std::uint8_t bearing;
        double bd;
    } cases[] = {
        {"", 1.0, BearingPlain, 0.0},
        {" AIM=0", 1.0, BearingPlain, 0.0},
        {" AIM=-3", 1.0, BearingPlain, 0.0},
        {" AIM=", 1.0, BearingPlain, 0.0},
        {" AIM=1.5x", 15.0, BearingPlain, 0.0},        // lenient failure value
        {" AIM=-1.5x", 15.0, BearingPlain, 0.0},       // ... has no sign
        {" BearingType=roll", 1.0, BearingPlain, 0.0},  // keywords are case-sensitive
        {" BearingType=Roll", 1.0, BearingRoll, 0.0},
        {" BearingType=Roller", 1.0, BearingPlain, 0.0},
        {" Bd=2.5q", 1.0, BearingPlain, 25.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        TMoverParameters vehicle;
        const LoadOutcome got =
            LoadChkText(vehicle, kHead + "Wheels: D=1 Tw=1.435 Axle=Bo'Bo' Ad=0" + c.extra + "\n");
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(vehicle.AIM, c.aim);
        EXPECT_EQ(vehicle.BearingType, c.bearing);
        EXPECT_EQ(vehicle.Bd, c.bd);
    }
}

// A missing strict key gives code 1. For a malformed number the code is the one-based place of the
// first character that does not fit: the comma in "1,25" is the second, the second point in
// "1.4.35" the fourth.
TEST(ReaderWheels, StrictKeysAreMandatory) {
    const struct {
        const char* line;
        std::int32_t code;
    } cases[] = {
        {"Wheels: Tw=1.435 Axle=Bo'Bo' Ad=0", 1},
        {"Wheels: D=1 Axle=Bo'Bo' Ad=0", 1},
        {"Wheels: D=1 Tw=1.435 Axle=Bo'Bo'", 1},
        {"Wheels: D=1,25 Tw=1.435 Axle=Bo'Bo' Ad=0", 2},
        {"Wheels: D=1 Tw=1.4.35 Axle=Bo'Bo' Ad=0", 4},
        // No axle records -1, and the later "Ad=" failure on the same line replaces it.
        {"Wheels: D=1 Tw=1.435 Ad=0x", 2},
        {"Wheels: D=1 Tw=1.435 Ad=0", LoadNoAxles},
        // An earlier strict failure is replaced by -1 from the axle count.
        {"Wheels: D=x Tw=1.435 Ad=0", LoadNoAxles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TMoverParameters vehicle;
        // The second "Wheels:" line is valid and would set the diameter to 9, so it shows whether
        // reading went on after the failure.
        const LoadOutcome got = LoadChkText(vehicle, kHead + c.line + "\nWheels: D=9 Tw=9 Axle=B Ad=9\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.lines, 3);  // the line after the failing one is not read
        EXPECT_NE(vehicle.WheelDia, 9.0);
    }
}

TEST(ReaderWheels, KeyInsideLongerKey) {
    // "D=" is found first inside "AD=" when that stands first; files write "D=" first.
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, kHead + "Wheels: AD=2 D=1 Tw=1 Axle=B Ad=0\n");
    ASSERT_TRUE(got.ok);
    // The 2 comes out of "AD=2"; the real "D=1" further along is never reached.
    EXPECT_EQ(vehicle.WheelDia, 2.0);
}

TEST(ReaderLoad, AllKeys) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, kHead +
                                                     "Load: LoadAccepted=Coal,Sand MaxLoad=60 LoadQ=tonns "
                                                     "OverLoadFactor=1.25 LoadSpeed=7 UnLoadSpeed=5.5\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.LoadAccepted, "coal,sand");
    EXPECT_EQ(vehicle.MaxLoad, 60);
    EXPECT_EQ(vehicle.LoadQ, "tonns");
    EXPECT_EQ(vehicle.OverLoadFactor, 1.25);
    EXPECT_EQ(vehicle.LoadSpeed, 7.0);
    EXPECT_EQ(vehicle.UnLoadSpeed, 5.5);
}

// The characters next to the range, '@' and '[', and the bytes above 127 must come through
// unchanged. In the literal, the underscore also ends the hex escape, which would otherwise
// swallow the digits after it.
TEST(ReaderLoad, OnlyLettersAToZAreLowered) {
    TMoverParameters vehicle;
    ASSERT_TRUE(LoadChkText(vehicle, kHead + "Load: LoadAccepted=AZaz@[\xC4\xD6_09 MaxLoad=1 LoadSpeed=1 "
                                              "UnLoadSpeed=1\n")
                    .ok);
    EXPECT_EQ(vehicle.LoadAccepted, "azaz@[\xC4\xD6_09");
}

// The second line lacks LoadAccepted and the third has it empty. Both carry values such as
// "MaxLoad=x" that would fail if they were read, so a good outcome proves they are skipped.
TEST(ReaderLoad, WithoutAcceptedCargoTheOtherKeysAreNotRead) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(
        vehicle, kHead + "Load: LoadAccepted=Coal MaxLoad=60 LoadQ=tonns OverLoadFactor=2 LoadSpeed=7 UnLoadSpeed=5\n" +
                     "Load: MaxLoad=x LoadQ=units OverLoadFactor=3 LoadSpeed=x UnLoadSpeed=\n" +
                     "Load: LoadAccepted= MaxLoad=x\n");
    ASSERT_TRUE(got.ok);
    // A "Load:" line without cargo still clears the accepted cargo of an earlier line, while the
    // other fields keep their first values.
    EXPECT_EQ(vehicle.LoadAccepted, "");
    EXPECT_EQ(vehicle.MaxLoad, 60);
    EXPECT_EQ(vehicle.LoadQ, "tonns");
    EXPECT_EQ(vehicle.OverLoadFactor, 2.0);
    EXPECT_EQ(vehicle.LoadSpeed, 7.0);
    EXPECT_EQ(vehicle.UnLoadSpeed, 5.0);
}

// MaxLoad takes whole numbers only, so "1.5" fails at its second character. In the last row "x"
// alone would give 1, but the later "1x" overwrites it with 2.
TEST(ReaderLoad, StrictKeysAreMandatoryOnceCargoIsAccepted) {
    const struct {
        const char* line;
        std::int32_t code;
    } cases[] = {
        {"Load: LoadAccepted=coal LoadSpeed=1 UnLoadSpeed=1", 1},
        {"Load: LoadAccepted=coal MaxLoad=1.5 LoadSpeed=1 UnLoadSpeed=1", 2},
        {"Load: LoadAccepted=coal MaxLoad=1 LoadSpeed=1", 1},
        {"Load: LoadAccepted=coal MaxLoad=1 LoadSpeed=1 UnLoadSpeed=1,5", 2},
        {"Load: LoadAccepted=coal MaxLoad=x LoadSpeed=1 UnLoadSpeed=1x", 2},  // the last failure wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TMoverParameters vehicle;
        const LoadOutcome got = LoadChkText(vehicle, kHead + c.line + "\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.code, c.code);
    }
}

// Each key is taken at its first occurrence in the text, even in the middle of another word. With
// "UnLoadSpeed=5 LoadSpeed=7" the search for "LoadSpeed=" stops inside the first key and reads 5
// for both.
TEST(ReaderLoad, KeyInsideLongerKey) {
    const struct {
        const char* speeds;
        double load;
        double unload;
    } cases[] = {
        {"LoadSpeed=7 UnLoadSpeed=5", 7.0, 5.0},
        {"UnLoadSpeed=5 LoadSpeed=7", 5.0, 5.0},  // the longer key stands first
        {"UnLoadSpeed=5", 5.0, 5.0},              // "LoadSpeed=" is present inside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speeds);
        TMoverParameters vehicle;
        ASSERT_TRUE(LoadChkText(vehicle, kHead + "Load: LoadAccepted=coal MaxLoad=1 " + c.speeds + "\n").ok);
        EXPECT_EQ(vehicle.LoadSpeed, c.load);
        EXPECT_EQ(vehicle.UnLoadSpeed, c.unload);
    }
}

TEST(ReaderWheelsLoad, SectionsShareOneLine) {
    // Processing order: "Param.", "Load:", "Dimensions:", "Wheels:".
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle,
                                        "Wheels: D=1 Tw=1.5 Axle=Co'Co' Ad=0 Load: LoadAccepted=Passengers "
                                        "MaxLoad=80 LoadSpeed=2 UnLoadSpeed=3 Param. Category=train M=5 Vmax=9 "
                                        "Dimensions: L=20 H=4 W=3\n");
    ASSERT_TRUE(got.ok);
    // Four sections on one line still count as one line read.
    EXPECT_EQ(got.lines, 1);
    EXPECT_EQ(vehicle.AxleCount, 6);
    EXPECT_EQ(vehicle.LoadAccepted, "passengers");
    EXPECT_EQ(vehicle.MaxLoad, 80);
    EXPECT_EQ(vehicle.Dimensions.Length, 20.0);
}

TEST(ReaderWheels, LowerCaseArrangementFixture) {
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "wheels_no_axles", "lokomotywa", 0, "", 0);
    // Lower-case letters add no axles, so such an arrangement ends in the same code as a missing
    // one.
    EXPECT_FALSE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));
    EXPECT_EQ(LoadErrorCode, LoadNoAxles);
    EXPECT_EQ(LinesRead, 4);
    EXPECT_EQ(vehicle.AxleCount, 0);
}

}  // namespace
