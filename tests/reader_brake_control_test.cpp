// Sections "Brake:", "BuffCoupl." / "BuffCoupl1." / "BuffCoupl2." and
// "Cntrl." with its brake-pressure table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chk_test_dir.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

// The head accounts for two counted lines. A section line after it brings the count to 3, and a
// following kWheels line to 4, which is how the tests below tell whether the line loop went on.
const std::string kHead = kChkHead;
// A line after a table: when it is read, AxleCount becomes 2.
const std::string kWheels = "Wheels: D=1 Tw=1.435 Axle=B Ad=0";

// ---------------------------------------------------------------------------
// Brake:
// ---------------------------------------------------------------------------

TEST(ReaderBrake, AllKeysAndCylinderValues) {
    TMoverParameters vehicle;
    const LoadOutcome got =
        LoadChkText(vehicle, kHead +
                                 "Brake: BrakeType=Knorr NBpA=4 MBF=30.5 MaxBP=3.8 BCN=2 BCR=0.35 BCD=2 BCM=2 "
                                 "HiPP=0.5 LoPP=0.35 Vv=0.25 MinCP=0.6 MaxCP=0.8 CompressorSpeed=0.02\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.BrakeType, BrakeTypeKnorr);
    EXPECT_EQ(vehicle.NBpA, 4);
    EXPECT_EQ(vehicle.MBF, 30.5);
    EXPECT_EQ(vehicle.MaxBP, 3.8);
    EXPECT_EQ(vehicle.BCN, 2);
    EXPECT_EQ(vehicle.BCR, 0.35);
    EXPECT_EQ(vehicle.BCD, 2.0);
    EXPECT_EQ(vehicle.BCM, 2.0);
    EXPECT_EQ(vehicle.HiPP, 0.5);
    EXPECT_EQ(vehicle.LoPP, 0.35);
    // The span is expected as the same double subtraction, because 0.5 - 0.35 does not give
    // exactly the double nearest to 0.15.
    EXPECT_EQ(vehicle.PipePressureSpan, 0.5 - 0.35);
    EXPECT_EQ(vehicle.Vv, 0.25);
    EXPECT_EQ(vehicle.MinCP, 0.6);
    EXPECT_EQ(vehicle.MaxCP, 0.8);
    EXPECT_EQ(vehicle.CompressorSpeed, 0.02);

    // Both products are formed in long double; for these values that gives a
    // different double than the plain double product.
    const long double r = 0.35;
    const double forceFactor = static_cast<double>(r * r * 3141.5926535897932386L * 2.0L);
    const double volume = static_cast<double>(r * r * 3.1415926535897932385L * 2.0L);
    EXPECT_EQ(vehicle.CylinderForceFactor, forceFactor);
    EXPECT_EQ(vehicle.CylinderVolume, volume);
    // These two checks guard the extended precision: a change of the product to plain double would
    // make the values equal. They need a platform whose long double is wider than double.
    EXPECT_NE(forceFactor, 0.35 * 0.35 * 3141.5926535897932386 * 2.0);
    EXPECT_NE(volume, 0.35 * 0.35 * Pi * 2.0);
}

TEST(ReaderBrake, BrakeTypeKeywords) {
    const struct {
        const char* word;
        std::uint8_t code;
    } cases[] = {{"Oerlikon", BrakeTypeOerlikon}, {"Knorr", BrakeTypeKnorr}, {"WeLu", BrakeTypeWeLu},
                 {"knorr", BrakeTypeNone},        {"Knorr2", BrakeTypeNone}, {"", BrakeTypeNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TMoverParameters vehicle;
        // The first line sets Knorr so that a word that is not recognised must visibly reset the
        // type; a reader that kept the old value would fail the last three cases. Words must match
        // whole and in the same case.
        ASSERT_TRUE(LoadChkText(vehicle, kHead + "Brake: BrakeType=Knorr\nBrake: BrakeType=" + c.word + "\n").ok);
        EXPECT_EQ(vehicle.BrakeType, c.code);
    }
}

// The second line holds the bare marker. It must overwrite what the first line stored, so a
// repeated section does not merge with the earlier one; absent keys go to their defaults.
TEST(ReaderBrake, AbsentKeysStoreTheirDefaults) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, kHead +
                                                     "Brake: BrakeType=WeLu NBpA=2 MBF=3 Vv=1 MinCP=1 MaxCP=1 "
                                                     "CompressorSpeed=1 HiPP=0.7 LoPP=0.1\n"
                                                     "Brake:\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.BrakeType, BrakeTypeNone);
    EXPECT_EQ(vehicle.NBpA, 0);
    EXPECT_EQ(vehicle.MBF, 0.0);
    EXPECT_EQ(vehicle.MaxBP, 0.0);
    EXPECT_EQ(vehicle.Vv, 0.0);
    EXPECT_EQ(vehicle.MinCP, 0.0);
    EXPECT_EQ(vehicle.MaxCP, 0.0);
    EXPECT_EQ(vehicle.CompressorSpeed, 0.0);
    EXPECT_EQ(vehicle.HiPP, 0.5);
    EXPECT_EQ(vehicle.LoPP, 0.34);
}

// Text that is no valid number does not stop the load here. The expected values are what remains
// when everything but the digits is dropped: 1.5x gives 15, -0.5; gives 5 and x gives 0. NBpA is a
// byte, so 300 becomes 300 - 256 = 44.
TEST(ReaderBrake, LenientKeys) {
    TMoverParameters vehicle;
    ASSERT_TRUE(LoadChkText(vehicle, kHead + "Brake: NBpA=300 MBF=1.5x Vv=-0.5; MaxBP=x BCN=x\n").ok);
    EXPECT_EQ(vehicle.NBpA, 44);
    EXPECT_EQ(vehicle.MBF, 15.0);
    EXPECT_EQ(vehicle.Vv, 5.0);
    EXPECT_EQ(vehicle.MaxBP, 0.0);  // failure value 0: the cylinder keys are not read
}

TEST(ReaderBrake, WithoutMaxBPTheCylinderKeysAreNotRead) {
    // The bad values are bait: BCN=x or BCN=0 would end the load with a code if it were read.
    // Success therefore shows that a MaxBP of zero or less, or none, skips the whole cylinder
    // group.
    const char* const lines[] = {"Brake: BCN=x BCR=x", "Brake: MaxBP=0 BCN=0 BCR=9", "Brake: MaxBP=-1 BCN=x"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        TMoverParameters vehicle;
        const LoadOutcome got =
            LoadChkText(vehicle, kHead + "Brake: MaxBP=5 BCN=2 BCR=0.1 BCD=0.2 BCM=2\n" + line + "\n");
        ASSERT_TRUE(got.ok);
        // Unlike the cylinder values below, the force factor does not survive from the earlier
        // line; it falls back to 0 when MaxBP is not positive.
        EXPECT_EQ(vehicle.CylinderForceFactor, 0.0);
        // The earlier line's cylinder values stay.
        EXPECT_EQ(vehicle.BCN, 2);
        EXPECT_EQ(vehicle.BCR, 0.1);
        EXPECT_EQ(vehicle.BCD, 0.2);
        EXPECT_EQ(vehicle.BCM, 2.0);
        const long double r = 0.1;
        const long double d = 0.2;
        // The volume is pi * BCR * BCR * BCD, here about 0.00628. BCN and BCM are both 2 on the
        // earlier line and do not enter it.
        EXPECT_EQ(vehicle.CylinderVolume, static_cast<double>(r * r * 3.1415926535897932385L * d));
    }
}

TEST(ReaderBrake, CylinderCountAndRadius) {
    // A positive code is the one-based position where a number stops being readable, so the second
    // point in 0.1. gives 4 and an empty or missing value gives 1. A cylinder count below 1
    // replaces such a code with LoadNoBrakeCylinders, while BCD= and BCM= accept bad text without
    // any code.
    const struct {
        const char* line;
        std::int32_t code;
    } cases[] = {
        {"Brake: MaxBP=5 BCN=0 BCR=0.1", LoadNoBrakeCylinders},
        {"Brake: MaxBP=5 BCR=0.1", LoadNoBrakeCylinders},  // empty value records 1, then -5
        {"Brake: MaxBP=5 BCN=-3 BCR=0.1", LoadNoBrakeCylinders},
        {"Brake: MaxBP=5 BCN=1.5 BCR=0.1", LoadNoBrakeCylinders},  // position 2, result 0, then -5
        {"Brake: MaxBP=5 BCN=0 BCR=x", LoadNoBrakeCylinders},      // "BCR=" is not read
        {"Brake: MaxBP=0.01 BCN=1", 1},                            // "BCR=" is mandatory
        {"Brake: MaxBP=5 BCN=1 BCR=0.1.", 4},
        {"Brake: MaxBP=5 BCN=1 BCR=0.1 BCD=x BCM=y", 0},  // lenient
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TMoverParameters vehicle;
        const LoadOutcome got = LoadChkText(vehicle, kHead + c.line + "\n" + kWheels + "\n");
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.ok, c.code == 0);
        // Two head lines, the brake line and kWheels make 4. A code other than 0 ends the loop
        // after the brake line, so the count stays at 3.
        EXPECT_EQ(got.lines, c.code == 0 ? 4 : 3);
    }
}

// The cylinder count is judged before the remaining cylinder keys are taken, so 0.2 and 3 from
// this line do not reach the vehicle. A maintainer who moves the count check further down would
// change what a failed load leaves behind.
TEST(ReaderBrake, MinusFiveLeavesTheCylinderValues) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, kHead + "Brake: MaxBP=5 BCN=0 BCR=0.2 BCD=1 BCM=3\n");
    EXPECT_EQ(got.code, LoadNoBrakeCylinders);
    EXPECT_EQ(vehicle.BCN, 0);
    EXPECT_EQ(vehicle.BCR, 0.0);  // Create's values
    EXPECT_EQ(vehicle.BCM, 1.0);
    EXPECT_EQ(vehicle.CylinderVolume, 0.0);
}

// HiPP defaults to 0.5 and LoPP to the smaller of HiPP and 0.34, so HiPP must be settled first.
// HiPP=0.3 gives 0.3 for both and a span of 0, while HiPP=0.6 leaves LoPP at 0.34. With a
// defaulted LoPP the span therefore cannot become negative.
TEST(ReaderBrake, PipePressures) {
    const struct {
        const char* keys;
        double hi;
        double lo;
    } cases[] = {
        {"", 0.5, 0.34},
        {" HiPP=0.3", 0.3, 0.3},
        {" HiPP=0.6", 0.6, 0.34},
        {" LoPP=0.2", 0.5, 0.2},
        {" HiPP=0.5 LoPP=0.4", 0.5, 0.4},
        {" HiPP=", 0.0, 0.0},  // present with an empty value: 0, and the default of LoPP follows it
        {" LoPP=", 0.5, 0.0},
        {" HiPP=0.45x", 45.0, 0.34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TMoverParameters vehicle;
        ASSERT_TRUE(LoadChkText(vehicle, kHead + "Brake:" + c.keys + "\n").ok);
        EXPECT_EQ(vehicle.HiPP, c.hi);
        EXPECT_EQ(vehicle.LoPP, c.lo);
        EXPECT_EQ(vehicle.PipePressureSpan, c.hi - c.lo);
    }
}

// ---------------------------------------------------------------------------
// BuffCoupl. / BuffCoupl1. / BuffCoupl2.
// ---------------------------------------------------------------------------

struct CouplerValues {
    // The constants below are filled by position, so a change of order here silently changes their
    // meaning.
    double kB, kC, beta, DmaxB, FmaxB, DmaxC, FmaxC;
    std::uint8_t kind;
};

// The comparisons are exact and do not stop at the first mismatch, so one failure lists all the
// fields that differ.
void ExpectCoupler(const CouplerParams& block, const CouplerValues& want) {
    EXPECT_EQ(block.kB, want.kB);
    EXPECT_EQ(block.kC, want.kC);
    EXPECT_EQ(block.beta, want.beta);
    EXPECT_EQ(block.DmaxB, want.DmaxB);
    EXPECT_EQ(block.FmaxB, want.FmaxB);
    EXPECT_EQ(block.DmaxC, want.DmaxC);
    EXPECT_EQ(block.FmaxC, want.FmaxC);
    EXPECT_EQ(block.CouplerKind, want.kind);
}

const CouplerValues kCreated{1.0, 1.0, 0.0, 0.1, 1000.0, 0.1, 1000.0, CouplerNone};
const CouplerValues kBare{6000000.0, 5000000.0, 0.5, 0.05, 500000.0, 0.05, 200000.0, CouplerBare};
const CouplerValues kArticulated{7000000.0, 6000000.0, 0.5, 0.05, 4000000.0, 0.05, 2000000.0, CouplerArticulated};
// The leading blank lets this follow a coupler word directly. The keys stand in another order than
// the fields of CouplerValues, which shows that they are found by name and not by place.
const std::string kCouplerKeys = " kC=600 DmaxC=0.1 FmaxC=850 kB=500 DmaxB=0.08 FmaxB=1000 beta=0.6";

// kB, kC, FmaxB and FmaxC are stored as 1000 times the number on the line, so kB=500 becomes
// 500000 and FmaxB=1000 becomes 1000000. DmaxB, DmaxC and beta are stored as written.
CouplerValues FromKeys(std::uint8_t kind) { return {500000.0, 600000.0, 0.6, 0.08, 1000000.0, 0.1, 850000.0, kind}; }

TEST(ReaderCoupler, KindsOfTheFrontBlock) {
    const struct {
        const char* type;
        CouplerValues want;
    } cases[] = {
        {" CType=Automatic", FromKeys(CouplerAutomatic)},
        {" CType=Screw", FromKeys(CouplerScrew)},
        {" CType=Chain", FromKeys(CouplerChain)},
        {" CType=Bare", kBare},  // the keys on the line are ignored
        {" CType=Articulated", kArticulated},
        {" CType=screw", kCreated},  // unknown: nothing but the kind changes
        {" CType=", kCreated},
        {"", kCreated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TMoverParameters vehicle;
        ASSERT_TRUE(LoadChkText(vehicle, kHead + "BuffCoupl1." + c.type + kCouplerKeys + "\n").ok);
        ExpectCoupler(vehicle.CouplerPair[0], c.want);
        // The rear block is checked in each case, because a front marker mistaken for the plain
        // one would copy the result into both.
        ExpectCoupler(vehicle.CouplerPair[1], kCreated);  // "BuffCoupl1." fills the front block only
    }
}

TEST(ReaderCoupler, WhichBlocksEachMarkerFills) {
    // The plain marker copies the finished front block, old numbers included. In the case without
    // a type, the screw values from the first line stay in front, their kind drops to 0, and this
    // mixture replaces the bare rear block. With two markers on one line, both blocks take the
    // first CType= found on it, so the second word has no effect.
    const struct {
        const char* name;
        std::string lines;
        CouplerValues front;
        CouplerValues rear;
    } cases[] = {
        {"BuffCoupl. copies into the rear block", "BuffCoupl. CType=Bare\n", kBare, kBare},
        {"BuffCoupl2. fills the rear block only", "BuffCoupl2. CType=Articulated\n", kCreated, kArticulated},
        {"BuffCoupl2. after BuffCoupl. replaces the rear block",
         "BuffCoupl. CType=Bare\nBuffCoupl2. CType=Articulated\n", kBare, kArticulated},
        {"BuffCoupl. after BuffCoupl2. overwrites the rear block",
         "BuffCoupl2. CType=Articulated\nBuffCoupl. CType=Bare\n", kBare, kBare},
        {"BuffCoupl. without a type copies a block of kind 0",
         "BuffCoupl1. CType=Screw" + kCouplerKeys + "\nBuffCoupl2. CType=Bare\nBuffCoupl.\n",
         FromKeys(CouplerNone), FromKeys(CouplerNone)},
        {"one line with both markers", "BuffCoupl1. CType=Bare BuffCoupl2. CType=Articulated\n", kBare, kBare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        ASSERT_TRUE(LoadChkText(vehicle, kHead + c.lines).ok);
        ExpectCoupler(vehicle.CouplerPair[0], c.front);
        ExpectCoupler(vehicle.CouplerPair[1], c.rear);
    }
}

// Each of the first six lines leaves out one mandatory key, in the order kC, DmaxC, FmaxC, kB,
// DmaxB, FmaxB, and the empty value fails at position 1. A comma is no decimal sign, so 6,5 fails
// at 2. beta is lenient, and a bare coupler does not look at kC at all.
TEST(ReaderCoupler, KeysOfScrewChainAndAutomaticCouplers) {
    const struct {
        const char* line;
        std::int32_t code;
    } cases[] = {
        {"BuffCoupl1. CType=Screw DmaxC=0.1 FmaxC=850 kB=500 DmaxB=0.08 FmaxB=1000", 1},
        {"BuffCoupl1. CType=Chain kC=600 FmaxC=850 kB=500 DmaxB=0.08 FmaxB=1000", 1},
        {"BuffCoupl2. CType=Automatic kC=600 DmaxC=0.1 kB=500 DmaxB=0.08 FmaxB=1000", 1},
        {"BuffCoupl2. CType=Screw kC=600 DmaxC=0.1 FmaxC=850 DmaxB=0.08 FmaxB=1000", 1},
        {"BuffCoupl. CType=Screw kC=600 DmaxC=0.1 FmaxC=850 kB=500 FmaxB=1000", 1},
        {"BuffCoupl. CType=Screw kC=600 DmaxC=0.1 FmaxC=850 kB=500 DmaxB=0.08", 1},
        {"BuffCoupl. CType=Screw kC=6,5 DmaxC=0.1 FmaxC=850 kB=500 DmaxB=0.08 FmaxB=1000", 2},
        {"BuffCoupl. CType=Screw kC=600 DmaxC=0.1 FmaxC=850 kB=500 DmaxB=0.08 FmaxB=1000 beta=x", 0},
        {"BuffCoupl. CType=Bare kC=x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TMoverParameters vehicle;
        const LoadOutcome got = LoadChkText(vehicle, kHead + c.line + "\n");
        EXPECT_EQ(got.code, c.code);
    }
}

TEST(ReaderCoupler, FixtureScrewFrontBareRear) {
    TMoverParameters vehicle;
    // Create has to come first: ReadCharacteristics gets just the vehicle and a directory, so the
    // name of the file must come from the vehicle.
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "coupl_screw_front_bare_rear", "lokomotywa", 0, "", 0);
    ASSERT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));
    ExpectCoupler(vehicle.CouplerPair[0], {1500000.0, 2500000.0, 0.6, 0.1, 850000.0, 0.15, 1250000.0, CouplerScrew});
    ExpectCoupler(vehicle.CouplerPair[1], kBare);
}

// ---------------------------------------------------------------------------
// Cntrl.
// ---------------------------------------------------------------------------

void ExpectRow(const TMoverParameters& vehicle, int index, double v1, double v2, double v3, std::uint8_t system) {
    SCOPED_TRACE("brake-pressure row " + std::to_string(index));
    // The index is the row number used in the file, not an offset from zero, so negative values
    // are valid. Callers must stay within -2 to 10, the rows the table holds.
    const BrakePressureRow& row = vehicle.BrakeStepTable[index];
    EXPECT_EQ(row.Value1, v1);
    EXPECT_EQ(row.Value2, v2);
    EXPECT_EQ(row.Value3, v3);
    EXPECT_EQ(row.RowBrakeSystem, system);
}

TEST(ReaderCntrl, AllKeysAndTheTable) {
    TMoverParameters vehicle;
    // BCPN=2 calls for the rows -1, 0, 1 and 2, that is BCPN + 2 rows of one index, three numbers
    // and a word. kWheels comes after them to show that the reader stopped exactly at the end of
    // the last row.
    const LoadOutcome got = LoadChkText(vehicle, kHead +
                                                     "Cntrl. BrakeSystem=ElectroPneumatic BCPN=2 BDelay1=15 "
                                                     "BDelay2=30 BDelay3=45 BDelay4=60 ASB=Automatic "
                                                     "LocalBrake=HydraulicBrake MCPN=40 SCPN=5 AutoRelay=Optional "
                                                     "CoupledCtrl=Yes IniCDelay=0.5 SCDelay=2.5\n"
                                                     "-1 0.0 0.0 0.0 Pneumatic\n"
                                                     "0 0.1 0.2 0.3 ElectroPneumatic\n"
                                                     "1 1.5 2.5 3.5 Pneumatic\n"
                                                     "2 4 5 6 pneumatic\n" +
                                                     kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 4);  // table lines are not counted
    EXPECT_EQ(vehicle.AxleCount, 2);
    EXPECT_EQ(vehicle.BrakeSystem, BrakeSystemElectroPneumatic);
    EXPECT_EQ(vehicle.BCPN, 2);
    EXPECT_EQ(vehicle.BDelay[1], 15.0);
    EXPECT_EQ(vehicle.BDelay[2], 30.0);
    EXPECT_EQ(vehicle.BDelay[3], 45.0);
    EXPECT_EQ(vehicle.BDelay[4], 60.0);
    EXPECT_EQ(vehicle.ASB, AsbAutomatic);
    EXPECT_EQ(vehicle.LocalBrake, LocalBrakeHydraulic);
    EXPECT_EQ(vehicle.MCPN, 40);
    EXPECT_EQ(vehicle.SCPN, 5);
    EXPECT_EQ(vehicle.AutoRelay, AutoRelayOptional);
    EXPECT_EQ(vehicle.CoupledCtrl, CoupledCtrlYes);
    EXPECT_EQ(vehicle.IniCDelay, 0.5);
    EXPECT_EQ(vehicle.SCDelay, 2.5);
    ExpectRow(vehicle, -2, -1.0, -1.0, 0.0, BrakeSystemNone);  // not in the file: Create's row
    ExpectRow(vehicle, -1, 0.0, 0.0, 0.0, BrakeSystemPneumatic);
    ExpectRow(vehicle, 0, 0.1, 0.2, 0.3, BrakeSystemElectroPneumatic);
    ExpectRow(vehicle, 1, 1.5, 2.5, 3.5, BrakeSystemPneumatic);
    ExpectRow(vehicle, 2, 4.0, 5.0, 6.0, BrakeSystemNone);  // keywords are case-sensitive
    // Row 3 lies just past the last row that BCPN=2 asks for, so it must keep its initial zeros.
    ExpectRow(vehicle, 3, 0.0, 0.0, 0.0, BrakeSystemNone);
}

TEST(ReaderCntrl, Keywords) {
    using Field = std::uint8_t TMoverParameters::*;
    // The member pointer lets one loop check four different fields. Words that do not match,
    // including ones in the wrong case, give the None or No code and do not fail the load.
    const struct {
        const char* keys;
        Field field;
        std::uint8_t code;
    } cases[] = {
        {"BrakeSystem=Pneumatic", &TMoverParameters::BrakeSystem, BrakeSystemPneumatic},
        {"BrakeSystem=ElectroPneumatic", &TMoverParameters::BrakeSystem, BrakeSystemElectroPneumatic},
        {"BrakeSystem=pneumatic", &TMoverParameters::BrakeSystem, BrakeSystemNone},
        {"BrakeSystem=", &TMoverParameters::BrakeSystem, BrakeSystemNone},
        {"LocalBrake=ManualBrake", &TMoverParameters::LocalBrake, LocalBrakeManual},
        {"LocalBrake=PneumaticBrake", &TMoverParameters::LocalBrake, LocalBrakePneumatic},
        {"LocalBrake=HydraulicBrake", &TMoverParameters::LocalBrake, LocalBrakeHydraulic},
        {"LocalBrake=Manual", &TMoverParameters::LocalBrake, LocalBrakeNone},
        {"LocalBrake=manualbrake", &TMoverParameters::LocalBrake, LocalBrakeNone},
        {"AutoRelay=Optional", &TMoverParameters::AutoRelay, AutoRelayOptional},
        {"AutoRelay=Yes", &TMoverParameters::AutoRelay, AutoRelayYes},
        {"AutoRelay=Automatic", &TMoverParameters::AutoRelay, AutoRelayNo},
        {"AutoRelay=yes", &TMoverParameters::AutoRelay, AutoRelayNo},
        {"CoupledCtrl=Yes", &TMoverParameters::CoupledCtrl, CoupledCtrlYes},
        {"CoupledCtrl=YES", &TMoverParameters::CoupledCtrl, CoupledCtrlNo},
        {"CoupledCtrl=No", &TMoverParameters::CoupledCtrl, CoupledCtrlNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TMoverParameters vehicle;
        // The first line sets every keyword to something else; no BCPN=, so no table.
        const LoadOutcome got = LoadChkText(vehicle, kHead +
                                                         "Cntrl. BrakeSystem=Pneumatic LocalBrake=PneumaticBrake "
                                                         "AutoRelay=Optional CoupledCtrl=Yes\n"
                                                         "Cntrl. " +
                                                         c.keys + "\n" + kWheels + "\n");
        ASSERT_TRUE(got.ok);
        // The dot binds tighter than the member-pointer operator, so this reads the field selected
        // by c.field from the vehicle.
        EXPECT_EQ(vehicle.*c.field, c.code);
        EXPECT_EQ(vehicle.AxleCount, 2);
    }
}

// Manual is the one word that selects AsbManual; other text, even an empty value, means automatic.
// This differs from the other keywords, which fall back to a None or No code.
TEST(ReaderCntrl, AsbKeywords) {
    const struct {
        const char* word;
        std::uint8_t code;
    } cases[] = {{"Manual", AsbManual}, {"Automatic", AsbAutomatic}, {"manual", AsbAutomatic}, {"", AsbAutomatic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TMoverParameters vehicle;
        // BCPN=1 makes the reader expect three rows after each of the two lines, so both need
        // their own table. Without the first table, the words of the second section line would be
        // taken for row indices.
        const LoadOutcome got = LoadChkText(
            vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1 ASB=Automatic\n-1 0 0 0 x 0 0 0 0 x 1 0 0 0 x\n" +
                         "Cntrl. BrakeSystem=Pneumatic BCPN=1 ASB=" + c.word +
                         "\n-1 0 0 0 x 0 0 0 0 x 1 0 0 0 x\n");
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(vehicle.ASB, c.code);
    }
}

TEST(ReaderCntrl, BrakeDelaysAreBytes) {
    TMoverParameters vehicle;
    const LoadOutcome got = LoadChkText(vehicle, kHead +
                                                     "Cntrl. BrakeSystem=Pneumatic BCPN=1 BDelay1=1.5 BDelay2=300 "
                                                     "BDelay3=-1 BDelay4=\n"
                                                     "-1 0 0 0 x 0 0 0 0 x 1 0 0 0 x\n");
    // The load succeeds although 1.5, 300, -1 and an empty value are no proper bytes: the delays
    // are converted leniently and record no code.
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.BDelay[1], 1.0);    // cut at the point
    EXPECT_EQ(vehicle.BDelay[2], 44.0);   // low eight bits
    EXPECT_EQ(vehicle.BDelay[3], 255.0);
    EXPECT_EQ(vehicle.BDelay[4], 0.0);
}

TEST(ReaderCntrl, WithoutBrakeSystemNoPositionsAreRead) {
    TMoverParameters vehicle;
    // BCPN is 0 after Create, so no table follows: the next line is a line.
    LoadOutcome got = LoadChkText(vehicle, kHead + "Cntrl. BCPN=3 BDelay1=9 ASB=Manual MCPN=3\n" + kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 4);
    // BCPN= counts only together with BrakeSystem=, so the 3 on the line is ignored. The same
    // holds for the delays and ASB=, while MCPN= is read regardless.
    EXPECT_EQ(vehicle.BCPN, 0);
    EXPECT_EQ(vehicle.BDelay[1], 0.0);
    EXPECT_EQ(vehicle.ASB, AsbNone);
    EXPECT_EQ(vehicle.MCPN, 3);
    EXPECT_EQ(vehicle.AxleCount, 2);

    // "BCPN=0" reads no table and no delays.
    got = LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=0 BDelay1=9\n" + kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(vehicle.BDelay[1], 0.0);
    EXPECT_EQ(vehicle.AxleCount, 2);

    // A BCPN from an earlier line still brings a table after a later "Cntrl." line.
    got = LoadChkText(vehicle, kHead +
                                   "Cntrl. BrakeSystem=Pneumatic BCPN=1\n-1 1 1 1 x 0 1 1 1 x 1 1 1 1 x\n"
                                   "Cntrl. BCPN=5 MCPN=2\n-1 2 2 2 Pneumatic 0 2 2 2 x 1 3 3 3 x\n" +
                                   kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 5);
    // The stored count decides how many rows follow, not the number on the line. Without
    // BrakeSystem= the 5 is ignored and the old 1 stays, so three rows are read and not seven; the
    // brake system itself is reset to none.
    EXPECT_EQ(vehicle.BCPN, 1);
    EXPECT_EQ(vehicle.BrakeSystem, BrakeSystemNone);
    ExpectRow(vehicle, -1, 2.0, 2.0, 2.0, BrakeSystemPneumatic);
    ExpectRow(vehicle, 1, 3.0, 3.0, 3.0, BrakeSystemNone);
    EXPECT_EQ(vehicle.AxleCount, 2);
}

// The table is a stream of tokens; after it the line loop goes on where the
// last row's word and its one separator ended.
TEST(ReaderCntrl, TableLayouts) {
    // Blanks, tabs and line ends all separate tokens, and CR LF after the last word counts as one
    // separator. A blank there uses up that separator instead, so the line end behind it forms an
    // empty line and the count rises from 4 to 5.
    const struct {
        const char* name;
        std::string table;
        std::int32_t lines;
    } cases[] = {
        {"one row per line", "-1 0.1 0.2 0.3 Pneumatic\n0 1 2 3 ElectroPneumatic\n1 4 5 6 Pneumatic\n" + kWheels,
         4},
        {"all rows on one line", "-1 0.1 0.2 0.3 Pneumatic 0 1 2 3 ElectroPneumatic 1 4 5 6 Pneumatic\n" + kWheels,
         4},
        {"one token per line, CR LF",
         "-1\r\n0.1\r\n0.2\r\n0.3\r\nPneumatic\r\n0\r\n1\r\n2\r\n3\r\nElectroPneumatic\r\n1\r\n4\r\n5\r\n6\r\n"
         "Pneumatic\r\n" +
             kWheels,
         4},
        {"tabs, blank lines and CR line ends",
         "\r\r\t-1\t0.1  0.2\r0.3\tPneumatic\r\r0 1 2 3\tElectroPneumatic\t1 4\r5 6 Pneumatic\r" + kWheels, 4},
        {"rest of the last row's line is the next line",
         "-1 0.1 0.2 0.3 Pneumatic 0 1 2 3 ElectroPneumatic 1 4 5 6 Pneumatic " + kWheels, 4},
        {"a blank after the last word leaves an empty line",
         "-1 0.1 0.2 0.3 Pneumatic 0 1 2 3 ElectroPneumatic 1 4 5 6 Pneumatic \r\n" + kWheels, 5},
        {"a blank line after the table is a line",
         "-1 0.1 0.2 0.3 Pneumatic\n0 1 2 3 ElectroPneumatic\n1 4 5 6 Pneumatic\n\n" + kWheels, 5},
        {"number syntax of the text helpers",
         "-1 .1 2e-1 +0.3 Pneumatic 0 1. 2 3 ElectroPneumatic $1 4 5 6 Pneumatic\n" + kWheels, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome got =
            LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1\n" + c.table + "\n");
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(vehicle.AxleCount, 2);
        ExpectRow(vehicle, -1, 0.1, 0.2, 0.3, BrakeSystemPneumatic);
        ExpectRow(vehicle, 0, 1.0, 2.0, 3.0, BrakeSystemElectroPneumatic);
        ExpectRow(vehicle, 1, 4.0, 5.0, 6.0, BrakeSystemPneumatic);
    }
}

TEST(ReaderCntrl, TableFixtureInFreeLayout) {
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "cntrl_free_layout", "lokomotywa", 0, "", 0);
    ASSERT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));
    // The five table rows, -1 to 3, are not part of this count.
    EXPECT_EQ(LinesRead, 5);
    EXPECT_EQ(vehicle.BCPN, 3);
    ExpectRow(vehicle, -1, 0.0, 0.0, 0.0, BrakeSystemPneumatic);
    ExpectRow(vehicle, 0, 0.0, 0.0, 0.5, BrakeSystemPneumatic);
    ExpectRow(vehicle, 1, 1.2, 0.3, 0.5, BrakeSystemPneumatic);
    ExpectRow(vehicle, 2, 2.4, 0.5, 0.5, BrakeSystemElectroPneumatic);
    ExpectRow(vehicle, 3, 3.8, 0.8, 0.5, BrakeSystemElectroPneumatic);
    EXPECT_EQ(vehicle.AxleCount, 4);
}

TEST(ReaderCntrl, RowsOutsideTheTableAreConsumedNotStored) {
    TMoverParameters vehicle;
    // BCPN 12 implies rows -1 to 12; rows 11 and 12 do not fit the table.
    std::string table;
    // These are BCPN + 2 = 14 rows. Each row repeats its own index as its three numbers, so a row
    // stored in the wrong place would show in the checks below.
    for (int i = -1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        table += n + " " + n + " " + n + " " + n + " Pneumatic\n";
    }
    LoadOutcome got = LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=12\n" + table + kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 4);
    EXPECT_EQ(vehicle.AxleCount, 2);
    // The loop ends at 10, the last row that is stored. That the load still succeeds and reaches
    // kWheels shows that rows 11 and 12 were read to their end.
    for (int i = -1; i <= 10; ++i) ExpectRow(vehicle, i, i, i, i, BrakeSystemPneumatic);
    ExpectRow(vehicle, -2, -1.0, -1.0, 0.0, BrakeSystemNone);
    EXPECT_EQ(vehicle.BCPN, 12);

    // Any index outside -2..10; -2 itself is a row of the table.
    TMoverParameters fresh;
    // The reader counts rows and does not demand particular indices: BCPN=3 means five rows,
    // whatever their numbers. The two int32 limits need a range check made before any offset is
    // added, since adding 2 to 2147483647 would overflow.
    got = LoadChkText(fresh, kHead +
                                   "Cntrl. BrakeSystem=Pneumatic BCPN=3\n"
                                   "-3 9 9 9 Pneumatic\n"
                                   "-2 1 2 3 ElectroPneumatic\n"
                                   "11 9 9 9 Pneumatic\n"
                                   "2147483647 9 9 9 Pneumatic\n"
                                   "-2147483648 9 9 9 Pneumatic\n" +
                                   kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(fresh.AxleCount, 2);
    ExpectRow(fresh, -2, 1.0, 2.0, 3.0, BrakeSystemElectroPneumatic);
    for (int i = -1; i <= 10; ++i) ExpectRow(fresh, i, 0.0, 0.0, 0.0, BrakeSystemNone);
}

TEST(ReaderCntrl, MalformedRowIndex) {
    // Once a code is set, a row takes a single word and stores nothing. In the second case q fails
    // at 1, then 1.5 fails at 2 and replaces that code, and the whole number 2 leaves it alone. In
    // the last case Wheels: and D=1 are used up as the two missing indices, and both fail at 1.
    const struct {
        const char* name;
        std::string table;
        std::int32_t code;
        bool firstRowStored;
    } cases[] = {
        // Each later row consumes one word: "1" and "2"; the line loop then stops.
        {"first index", "x 1 2 3 Pneumatic\n0 1 1 1 Pneumatic\n1 1 1 1 Pneumatic\n", 1, false},
        // ... and a consumed word that is no whole number records its own position.
        {"consumed word fails too", "q 1.5 2 3 Pneumatic\n", 2, false},
        {"a later index", "-1 1 2 3 Pneumatic\n0q 1 1 1 Pneumatic\n1 1 1 1 Pneumatic\n", 2, true},
        {"the next line where a row should be", "-1 1 2 3 Pneumatic\n", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome got =
            LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1\n" + c.table + kWheels + "\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.lines, 3);
        EXPECT_EQ(vehicle.AxleCount, 0);  // the line loop ended with the "Cntrl." line
        if (c.firstRowStored) {
            ExpectRow(vehicle, -1, 1.0, 2.0, 3.0, BrakeSystemPneumatic);
        } else {
            ExpectRow(vehicle, -1, 0.0, 0.0, 0.0, BrakeSystemNone);
        }
        // Row 0 stays untouched in each case, also where its index was 0q: a number that starts
        // well but ends badly is not accepted in part.
        ExpectRow(vehicle, 0, 0.0, 0.0, 0.0, BrakeSystemNone);
    }
}

TEST(ReaderCntrl, MissingIndexAtTheEndOfTheFile) {
    // The last rows are missing: the empty index word fails with 1.
    TMoverParameters vehicle;
    // Rows 0 and 1 are absent. The row read before the end is kept even though the load as a whole
    // fails.
    LoadOutcome got = LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1\n-1 1 2 3 Pneumatic");
    EXPECT_EQ(got.code, 1);
    ExpectRow(vehicle, -1, 1.0, 2.0, 3.0, BrakeSystemPneumatic);

    // Numbers missing at the end of the file read as 0, a missing word as no keyword.
    got = LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1\n-1 1 1 1 Pneumatic 0 2 2 2 x 1 3");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 3);
    ExpectRow(vehicle, 1, 3.0, 0.0, 0.0, BrakeSystemNone);
}

TEST(ReaderCntrl, CodeEarlierOnTheLineSkipsTheTableValues) {
    // BCN=0 sets a code before the table is reached, so the rows are not stored although they are
    // well formed. BCPN=1 then takes three words, -1 and the two after it. The zeros are valid
    // indices and keep the code, while 0.5 stops at its point and records 2.
    const struct {
        const char* name;
        std::string table;
        std::int32_t code;
    } cases[] = {
        {"whole-number words keep the code", "-1 0 0 0 Pneumatic\n0 0 0 0 Pneumatic\n1 0 0 0 Pneumatic\n",
         LoadNoBrakeCylinders},
        // Rows consume one word each; a consumed "0.5" is a failed index at position 2.
        {"a real word replaces it", "-1 0.5 0.5 0.5 Pneumatic\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome got = LoadChkText(
            vehicle, kHead + "Brake: MaxBP=5 BCN=0 Cntrl. BrakeSystem=Pneumatic BCPN=1\n" + c.table + kWheels + "\n");
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.lines, 3);
        ExpectRow(vehicle, -1, 0.0, 0.0, 0.0, BrakeSystemNone);
    }
}

TEST(ReaderCntrl, MalformedTableNumberThrows) {
    TMoverParameters vehicle;
    try {
        // A bad index gives a code, but a bad number inside a row throws. 0.5x stands in row 0
        // after row -1 is complete, so the load breaks off with one row already stored.
        LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1\n-1 0 0 0 Pneumatic\n0 0.5 0.5x 0 x\n");
        FAIL() << "no InputError";
    } catch (const InputError& e) {
        EXPECT_EQ(LoadErrorCode, 0);  // keeps its last value
        EXPECT_EQ(LinesRead, 3);
        // The exception reports the line of the file: two head lines, the section line and two
        // table lines make 5. LinesRead leaves out the table lines and so stays at 3.
        EXPECT_EQ(e.Line(), 5);
        EXPECT_NE(e.FileName().find("vehicle.chk"), std::string::npos);
    }
    // The word Pneumatic tells this row from the initial one, whose numbers are zero as well. The
    // rows read before the exception are not rolled back.
    ExpectRow(vehicle, -1, 0.0, 0.0, 0.0, BrakeSystemPneumatic);

    // A later read works as before.
    EXPECT_TRUE(LoadChkText(vehicle, kHead).ok);
}

// -9: more controller positions than the tables hold (RList 0..64 for the
// main controller, MotorParamTable 0..8 for the secondary one).
TEST(ReaderCntrl, TooManyControllerPositions) {
    // Both limits are inclusive, 64 and 8, and one beyond either of them is enough to fail. The
    // test sees the stored byte and not the text: 300 becomes 44 and passes, while 265 becomes 9
    // and fails.
    const struct {
        const char* keys;
        std::int32_t code;
    } cases[] = {
        {"MCPN=64 SCPN=8", 0},
        {"MCPN=65 SCPN=8", LoadTooManyPositions},
        {"MCPN=64 SCPN=9", LoadTooManyPositions},
        {"MCPN=255 SCPN=255", LoadTooManyPositions},
        {"MCPN=300 SCPN=2", 0},                    // stored as the byte 44
        {"MCPN=2 SCPN=265", LoadTooManyPositions},  // stored as the byte 9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TMoverParameters vehicle;
        // Row 0 carries 0.5 to show that its numbers were really taken. The code for too many
        // positions must be set after the table, because a code that is already present would make
        // the reader skip the values.
        const LoadOutcome got = LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1 " + c.keys +
                                                         "\n-1 0 0 0 Pneumatic\n0 0.5 0.5 0.5 x\n1 1 1 1 x\n" +
                                                         kWheels + "\n");
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.ok, c.code == 0);
        // The table is read as for any file; only the line loop stops.
        ExpectRow(vehicle, 0, 0.5, 0.5, 0.5, BrakeSystemNone);
        EXPECT_EQ(got.lines, c.code == 0 ? 4 : 3);
        EXPECT_EQ(vehicle.AxleCount, c.code == 0 ? 2 : 0);
    }
}

TEST(ReaderCntrl, TooManyPositionsIsTheLastCodeOfItsLine) {
    TMoverParameters vehicle;
    // Replaces an earlier code of the same line ...
    LoadOutcome got = LoadChkText(vehicle, kHead + "Brake: MaxBP=5 BCN=0 Cntrl. MCPN=70\n");
    EXPECT_EQ(got.code, LoadTooManyPositions);
    // ... also one recorded by the table that follows.
    got = LoadChkText(vehicle, kHead + "Cntrl. BrakeSystem=Pneumatic BCPN=1 SCPN=10\nq 0 0 0 x\n");
    EXPECT_EQ(got.code, LoadTooManyPositions);

    Create(vehicle, Vector3{}, Vector3{}, 0.0, "cntrl_too_many_positions", "lokomotywa", 0, "", 0);
    EXPECT_FALSE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES));
    EXPECT_EQ(LoadErrorCode, LoadTooManyPositions);
    EXPECT_EQ(LinesRead, 4);
}

TEST(ReaderBrakeControl, SectionsShareOneLine) {
    // "Brake:", "BuffCoupl.", "BuffCoupl2." and "Cntrl." from one line, in that order.
    TMoverParameters vehicle;
    // The order of the text does not matter: the brake section stands after the controller keys
    // and is still handled before them. The plain coupler marker has no type of its own at the end
    // of the line, but it finds CType=Bare further left, because keys are looked up in the whole
    // line.
    const LoadOutcome got = LoadChkText(vehicle, kHead +
                                                     "Cntrl. BrakeSystem=Pneumatic BCPN=1 MCPN=3 BuffCoupl2. "
                                                     "CType=Bare Brake: MaxBP=4 BCN=1 BCR=0.1 BuffCoupl.\n"
                                                     "-1 0 0 0 x 0 0 0 0 x 1 7 7 7 x\n" +
                                                     kWheels + "\n");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.lines, 4);
    EXPECT_EQ(vehicle.MCPN, 3);
    EXPECT_EQ(vehicle.BCN, 1);
    ExpectCoupler(vehicle.CouplerPair[0], kBare);
    ExpectCoupler(vehicle.CouplerPair[1], kBare);
    // The table follows the complete line, although other sections stand after the controller
    // keys. Its last row proves that all three rows were read from the next line.
    ExpectRow(vehicle, 1, 7.0, 7.0, 7.0, BrakeSystemNone);
}

}  // namespace
