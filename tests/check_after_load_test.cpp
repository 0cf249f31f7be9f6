// The check after a load: the axle, cargo and brake rules, and the starting
// state of brake, sand and automatic relay for both flag values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "mover/mover.h"

namespace {

// A record as Create leaves it, cab side 0, with no cargo.
TMoverParameters CreatedVehicle(std::int32_t cabSide = 0, std::int32_t cargoAmount = 0,
                                const std::string& cargoKind = "") {
    TMoverParameters vehicle;
    // The helper takes cabSide first because the brake controller test varies it on its own, while
    // Create wants it last, after the cargo kind.
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "vehicle", "wagon", cargoAmount, cargoKind, cabSide);
    return vehicle;
}

// Replaces the random source for one test and restores the generator after.
class FixedRandom {
public:
    // The installed function captures this, so it counts into this very object and must not
    // outlive it. A test therefore declares the object before the calls that draw and keeps it in
    // scope until they are done.
    explicit FixedRandom(double value) {
        SetRandomSource([this, value] {
            ++draws;
            return value;
        });
    }
    // Passing nullptr puts the built-in generator back. Since a destructor does it, the next test
    // gets the normal source even when an assertion has failed here.
    ~FixedRandom() { SetRandomSource(nullptr); }
    // A copy would count nothing, because the source points at the first object, yet its
    // destructor would still remove that object's source too early.
    FixedRandom(const FixedRandom&) = delete;
    FixedRandom& operator=(const FixedRandom&) = delete;
    int draws = 0;
};

// The table pins when the motor circuit has to match the axles: Branches times SeriesMotors must
// equal PoweredAxles for series-motor vehicles with the exact layouts Bo'Bo' and Co'Co'. So 2 x 2
// passes for 4 axles and 1 x 2 fails, while the same 1 x 2 passes under the spellings BB and
// BO'BO' or with another engine type.
TEST(CheckAfterLoad, AxleRule) {
    struct Case {
        const char* layout;
        std::uint8_t engine;
        std::uint8_t branches;
        std::uint8_t series;
        std::uint8_t powered;
        bool expected;
    };
    const Case cases[] = {
        {"Bo'Bo'", EngineElectricSeriesMotor, 2, 2, 4, true},
        {"Bo'Bo'", EngineElectricSeriesMotor, 1, 2, 4, false},
        {"Bo'Bo'", EngineElectricSeriesMotor, 1, 4, 4, true},
        {"Bo'Bo'", EngineDumb, 1, 2, 4, true},
        {"Bo'Bo'", EngineNone, 0, 0, 4, true},
        {"BB", EngineElectricSeriesMotor, 1, 2, 4, true},
        {"BO'BO'", EngineElectricSeriesMotor, 1, 2, 4, true},
        {"Co'Co'", EngineElectricSeriesMotor, 2, 3, 6, true},
        {"Co'Co'", EngineElectricSeriesMotor, 3, 2, 6, true},
        {"Co'Co'", EngineElectricSeriesMotor, 2, 2, 6, false},
        {"Bo'Bo'", EngineElectricSeriesMotor, 16, 16, 0, false},  // 256 is not 0: no byte wrap-around
    };
    for (const Case& c : cases) {
        // std::to_string turns the byte fields into numbers; streamed directly, a std::uint8_t
        // would print as a character.
        SCOPED_TRACE(std::string(c.layout) + " engine " + std::to_string(c.engine) + ", " +
                     std::to_string(c.branches) + " x " + std::to_string(c.series));
        TMoverParameters vehicle = CreatedVehicle();
        vehicle.AxleLayout = c.layout;
        vehicle.EngineType = c.engine;
        vehicle.PoweredAxles = c.powered;
        vehicle.RList[1].Branches = c.branches;
        vehicle.RList[1].SeriesMotors = c.series;
        vehicle.RList[0].Branches = 99;  // row 0 plays no part
        EXPECT_EQ(CheckAfterLoad(vehicle, 1), c.expected);
    }
}

// The cargo kind must occur somewhere in LoadAccepted, with matching case. "Coal" is not found in
// "coal,sand", so the check fails and the amount drops from 40 to 0; "oal" is found, so its 40
// stays.
TEST(CheckAfterLoad, CargoRule) {
    struct Case {
        const char* kind;
        const char* accepted;
        bool expected;
        std::int32_t amountAfter;
    };
    const Case cases[] = {
        {"coal", "coal,sand", true, 40},
        {"sand", "coal,sand", true, 40},
        {"Coal", "coal,sand", false, 0},
        {"oal", "coal,sand", true, 40},  // plain text search
        {"coal", "", false, 0},
        {"", "coal", true, 40},  // an empty cargo kind is never tested
        {"", "", true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cargo \"") + c.kind + "\" in \"" + c.accepted + "\"");
        TMoverParameters vehicle = CreatedVehicle(0, 40, c.kind);
        vehicle.LoadAccepted = c.accepted;
        EXPECT_EQ(CheckAfterLoad(vehicle, 1), c.expected);
        EXPECT_EQ(vehicle.CargoAmount, c.amountAfter);
        // A refused cargo loses its amount but keeps its kind, so this holds for the failing rows
        // too.
        EXPECT_EQ(vehicle.CargoKind, c.kind);
    }
}

// The one refused combination is a brake type without a brake system. The reverse, an
// electro-pneumatic system with no type, passes.
TEST(CheckAfterLoad, BrakeRule) {
    struct Case {
        std::uint8_t system;
        std::uint8_t type;
        bool expected;
    };
    const Case cases[] = {
        {BrakeSystemNone, BrakeTypeKnorr, false},
        {BrakeSystemNone, BrakeTypeWeLu, false},
        {BrakeSystemNone, BrakeTypeNone, true},
        {BrakeSystemPneumatic, BrakeTypeKnorr, true},
        {BrakeSystemElectroPneumatic, BrakeTypeNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("system " + std::to_string(c.system) + ", type " + std::to_string(c.type));
        TMoverParameters vehicle = CreatedVehicle();
        vehicle.BrakeSystem = c.system;
        vehicle.BrakeType = c.type;
        EXPECT_EQ(CheckAfterLoad(vehicle, 1), c.expected);
    }
}

// A broken rule only makes the result false: relay, sand and brake are set
// up all the same, and the load outcome stays as the read left it.
TEST(CheckAfterLoad, BrokenRulesStillSetTheStartingState) {
    // The capital letter breaks the cargo rule, as "Coal" does not occur in "coal". That alone
    // guarantees a false result, and the amount of 10 must end at 0.
    TMoverParameters vehicle = CreatedVehicle(0, 10, "Coal");
    vehicle.LoadAccepted = "coal";
    vehicle.BrakeType = BrakeTypeOerlikon;
    vehicle.AxleLayout = "Bo'Bo'";
    vehicle.EngineType = EngineElectricSeriesMotor;
    vehicle.PoweredAxles = 4;
    vehicle.AutoRelay = AutoRelayYes;
    vehicle.SandCap = 700;
    vehicle.HiPP = 0.5;
    vehicle.CylinderVolume = 2.0;
    // Both are globals that a read fills in. Known values are placed here so that the last two
    // expectations show the check wrote to neither.
    LoadErrorCode = 0;
    LinesRead = 42;
    EXPECT_FALSE(CheckAfterLoad(vehicle, 1));
    EXPECT_TRUE(vehicle.AutoRelayOn);
    EXPECT_DOUBLE_EQ(vehicle.SandLeft, 700.0);
    EXPECT_DOUBLE_EQ(vehicle.PipePressure, 0.5);
    // The flag is 1, so the charged formula applies: 2.0 volume x 0.5 HiPP x 10 gives 10.
    EXPECT_DOUBLE_EQ(vehicle.AirStore, 10.0);
    EXPECT_EQ(vehicle.CargoAmount, 0);
    EXPECT_EQ(LoadErrorCode, 0);
    EXPECT_EQ(LinesRead, 42);
}

TEST(CheckAfterLoad, AutoRelayAndSand) {
    struct Case {
        std::uint8_t autoRelay;
        bool on;
    };
    const Case cases[] = {{AutoRelayNo, false}, {AutoRelayYes, true}, {AutoRelayOptional, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("AutoRelay " + std::to_string(c.autoRelay));
        TMoverParameters vehicle = CreatedVehicle();
        vehicle.AutoRelay = c.autoRelay;
        // The field starts at the opposite of the expected value, so a call that left it alone
        // would fail. SandLeft starts at 99 for the same reason.
        vehicle.AutoRelayOn = !c.on;
        // A negative capacity shows that SandCap is copied to SandLeft as it stands, without being
        // raised to zero.
        vehicle.SandCap = -3;
        vehicle.SandLeft = 99;
        CheckAfterLoad(vehicle, 0);
        EXPECT_EQ(vehicle.AutoRelayOn, c.on);
        EXPECT_DOUBLE_EQ(vehicle.SandLeft, -3.0);
    }
}

// HiPP and LoPP differ so that the resulting PipePressure tells which one was used, and the hand
// brake starts at 7 so that its reset to 0 is visible. Vv x MinCP, 0.25 x 0.7 = 0.175, is the base
// of the reservoir figures in the tests below.
void SetBrakeValues(TMoverParameters& vehicle) {
    vehicle.CylinderVolume = 0.02;
    vehicle.HiPP = 0.5;
    vehicle.LoPP = 0.34;
    vehicle.Vv = 0.25;
    vehicle.MinCP = 0.7;
    vehicle.HandBrakeSetting = 7;
}

TEST(CheckAfterLoad, ChargedBrakeWithFlagNotZero) {
    // 1 and 255 stand for the whole non-zero range: the flag is tested against zero, not against
    // 1.
    for (std::uint8_t flag : {std::uint8_t{1}, std::uint8_t{255}}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        FixedRandom random(0.25);
        TMoverParameters vehicle = CreatedVehicle();
        SetBrakeValues(vehicle);
        CheckAfterLoad(vehicle, flag);
        EXPECT_DOUBLE_EQ(vehicle.AirStore, 0.02 * 0.5 * 10);
        // The fixed draw of 0.25 is added to 9.8 and multiplied by the base: 10.05 x 0.175 =
        // 1.75875. The cylinder above gets 0.02 x 0.5 x 10 = 0.1.
        EXPECT_DOUBLE_EQ(vehicle.ReservoirAir, (0.25 + 9.8) * (0.25 * 0.7));
        EXPECT_DOUBLE_EQ(vehicle.PipePressure, 0.5);
        EXPECT_EQ(vehicle.HandBrakeSetting, 0);
        EXPECT_EQ(random.draws, 1);
    }
}

TEST(CheckAfterLoad, DischargedBrakeWithFlagZero) {
    FixedRandom random(0.25);
    TMoverParameters vehicle = CreatedVehicle();
    SetBrakeValues(vehicle);
    CheckAfterLoad(vehicle, 0);
    // Discharged, the cylinder factor is 9 instead of 10, which gives 0.09, and the reservoir
    // takes a fixed factor of 5, which gives 0.875. The pipe starts at LoPP.
    EXPECT_DOUBLE_EQ(vehicle.AirStore, 0.02 * 0.5 * 9);
    EXPECT_DOUBLE_EQ(vehicle.ReservoirAir, 0.25 * 0.7 * 5);
    EXPECT_DOUBLE_EQ(vehicle.PipePressure, 0.34);
    EXPECT_EQ(vehicle.HandBrakeSetting, 0);
    EXPECT_EQ(random.draws, 0);  // only the charged reservoir draws
}

TEST(CheckAfterLoad, ReservoirDrawStaysInItsRange) {
    // The two values sit at the ends of a draw from 0 up to but not including 1, so the reservoir
    // lies between 9.8 x 0.175 = 1.715 and just under 10.8 x 0.175 = 1.89.
    for (double r : {0.0, 0.999999}) {
        FixedRandom random(r);
        TMoverParameters vehicle = CreatedVehicle();
        SetBrakeValues(vehicle);
        CheckAfterLoad(vehicle, 1);
        EXPECT_DOUBLE_EQ(vehicle.ReservoirAir, (r + 9.8) * 0.175);
    }
    // The shared generator, whatever its state, also ignores RandomEventsDisabled.
    const bool disabled = RandomEventsDisabled;
    // This is a global, so the old value is saved above and put back after the loop. The loop uses
    // EXPECT rather than ASSERT, so a failed bound does not skip the restore.
    RandomEventsDisabled = true;
    for (int i = 0; i < 20; ++i) {
        TMoverParameters vehicle = CreatedVehicle();
        SetBrakeValues(vehicle);
        CheckAfterLoad(vehicle, 1);
        EXPECT_GE(vehicle.ReservoirAir, 9.8 * 0.175);
        EXPECT_LT(vehicle.ReservoirAir, 10.8 * 0.175);
    }
    RandomEventsDisabled = disabled;
}

TEST(CheckAfterLoad, DefaultsGiveAnEmptyCylinderAndTheDefaultPipe) {
    TMoverParameters vehicle = CreatedVehicle();
    vehicle.HiPP = 0.5;  // what "Brake:" leaves without "HiPP="; no "Brake:" line leaves the volume 0
    CheckAfterLoad(vehicle, 1);
    EXPECT_DOUBLE_EQ(vehicle.AirStore, 0.0);
    EXPECT_DOUBLE_EQ(vehicle.PipePressure, 0.5);
}

// The setting becomes -2 when the system is purely pneumatic and BCPN is above zero. With a
// non-zero flag the cab side must also be 0; with flag 0 the cab side does not matter, as the rows
// with cab 1 show.
TEST(CheckAfterLoad, BrakeControllerStartsReleasedOnlyWhenAllowed) {
    struct Case {
        std::uint8_t flag;
        std::uint8_t system;
        std::uint8_t positions;
        std::int32_t cabSide;
        std::int32_t expected;  ///< BrakeCtrlSetting afterwards; 3 is the value before
    };
    const Case cases[] = {
        {1, BrakeSystemPneumatic, 4, 0, -2},
        {1, BrakeSystemPneumatic, 4, 1, 3},
        {1, BrakeSystemPneumatic, 4, -1, 3},
        {1, BrakeSystemPneumatic, 0, 0, 3},
        {1, BrakeSystemElectroPneumatic, 4, 0, 3},
        {1, BrakeSystemNone, 4, 0, 3},
        {0, BrakeSystemPneumatic, 4, 0, -2},
        {0, BrakeSystemPneumatic, 4, 1, -2},
        {0, BrakeSystemPneumatic, 0, 1, 3},
        {0, BrakeSystemElectroPneumatic, 4, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flag " + std::to_string(c.flag) + ", system " + std::to_string(c.system) + ", BCPN " +
                     std::to_string(c.positions) + ", cab " + std::to_string(c.cabSide));
        TMoverParameters vehicle = CreatedVehicle(c.cabSide);
        vehicle.BrakeSystem = c.system;
        vehicle.BCPN = c.positions;
        // Set after Create and before the check, so that a 3 afterwards means the check did not
        // touch the setting.
        vehicle.BrakeCtrlSetting = 3;
        CheckAfterLoad(vehicle, c.flag);
        EXPECT_EQ(vehicle.BrakeCtrlSetting, c.expected);
    }
}

}  // namespace
