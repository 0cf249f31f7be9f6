// The movement step and its force models: resistance, adhesion, wheel slip,
// brakes, laden mass, gradient and couplers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mover/mover.h"
#include "tests/traction_support.h"

using traction_support::FirstNonFinite;
using traction_support::MakeSeriesMotorVehicle;
using traction_support::RandomEventsSwitch;
using traction_support::RandomFeed;
using traction_support::SetSpeed;

namespace {

// Step length in seconds for most of the tests below; those that need easier arithmetic pass their
// own.
constexpr double Dt = 0.01;

/// A two-axle goods wagon with plain bearings, 40 t, 3 m × 4 m front, Cx 0.5.
void MakeWagon(TMoverParameters& v) {
    // The fields are set after Create, so the values below are the ones that the tests calculate
    // with.
    Create(v, Vector3{}, Vector3{}, 0.0, "wagon_test", "wagon", 0, "", 0);
    v.Mass = 40000.0;
    v.Dimensions = BodySize{3.0, 14.0, 4.0};
    v.Cx = 0.5;
    v.WheelDia = 1.0;
    // With a wheel diameter of 1 and this inertia, a force F changes the revolutions by F * 1 / (2
    // * 1000) per second, which keeps the slip tests in round numbers.
    v.AIM = 1000.0;
    v.AxleCount = 2;
    v.PoweredAxles = 0;
    v.BearingType = BearingPlain;
}

/// Block friction coefficient for a block force of l kN at kmh.
double BlockFriction(double l, double kmh) {
    return (0.16 * l + 100.0) * 60.0 / ((0.8 * l + 100.0) * (3.0 * kmh + 100.0));
}

}  // namespace

// --- Running resistance and laden mass -----------------------------------------

TEST(Resistance, PerMilleOfTheWeightPlusAirDrag) {
    struct Case {
        const char* name;
        double velocity;
        bool damaged, roller;
        std::uint8_t powered;
        std::int32_t cargoTonnes;
        double perMille;
    };
    // The per-mille figure covers the rolling part alone; air drag is added below. For the empty
    // wagon at 10 m/s that is 2.5 / 1000 * 392400 = 981 N of rolling resistance and 100 * 0.5 * 12
    // = 600 N of drag, 1581 N together. The creeping row adds a speed term from 0.009 squared to
    // the standstill value.
    const Case cases[] = {
        {"standstill", 0.0, false, false, 0, 0, 2.5},
        {"10 m/s", 10.0, false, false, 0, 0, 2.5},
        {"10 m/s backwards", -10.0, false, false, 0, 0, 2.5},
        {"creeping below 0.01 m/s counts as standstill", 0.009, false, false, 0, 0, 2.5 + 0.000081 * 0.05 / 10.0},
        {"standstill, damaged running gear", 0.0, true, false, 0, 0, 6.5},
        {"10 m/s, damaged running gear", 10.0, true, false, 0, 0, 4.9},
        {"roller bearings at 10 m/s", 10.0, false, true, 0, 0, 2.15},
        {"powered, roller bearings at 10 m/s", 10.0, false, true, 4, 0, 2.225},
        {"powered, plain bearings at 10 m/s", 10.0, false, false, 4, 0, 2.75},
        {"the cargo counts in the weight", 0.0, false, false, 0, 20, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        MakeWagon(v);
        v.Velocity = c.velocity;
        v.DamageBits = c.damaged ? DamageRollingResistance : 0;
        v.BearingType = c.roller ? BearingRoll : BearingPlain;
        v.PoweredAxles = c.powered;
        // With this unit one unit of cargo weighs 1000 kg, which the expected weight below relies
        // on.
        v.LoadQ = "tonns";
        v.CargoAmount = c.cargoTonnes;
        const double weight = (40000.0 + 1000.0 * c.cargoTonnes) * 9.81;
        // The speed is squared, so driving backwards gives the same positive resistance; the
        // function returns a magnitude and leaves the direction to its caller.
        const double drag = c.velocity * c.velocity * 0.5 * 3.0 * 4.0;
        const double expected = c.perMille * weight / 1000.0 + drag;
        const double r = ComputeResistance(v, 0, 0.0);
        EXPECT_NEAR(r, expected, 1e-9 * expected);
        // The result is also kept in the vehicle, where the movement step tests read it again.
        EXPECT_EQ(v.ResistanceForce, r);
    }
}

// The rows give the mass per piece: 80 kg for a passenger, 100 for luggage, 800 for a car, 8000
// for a container, 50000 for a transformer, and 1000 for a kind not known by name. Three cars thus
// make 20000 + 3 * 800 = 22400 kg.
TEST(LadenMass, CargoMassPerUnitByKind) {
    struct Case {
        const char* unit;
        const char* kind;
        std::int32_t amount;
        double mass;
    };
    // Both strings are compared with their case, so "Tonns" does not count as the unit and the
    // kind decides, while "passengers" is an unknown kind at 1000 kg each. An amount of zero or
    // less adds nothing, so the mass does not drop below that of the empty vehicle.
    const Case cases[] = {
        {"tonns", "Passengers", 10, 30000.0},  // the unit wins over the kind
        {"", "Passengers", 10, 20800.0},
        {"pieces", "Luggage", 10, 21000.0},
        {"", "Cars", 3, 22400.0},
        {"", "Containers", 2, 36000.0},
        {"", "Transformers", 1, 70000.0},
        {"", "coal", 10, 30000.0},
        {"", "passengers", 10, 30000.0},  // the kinds are case-sensitive
        {"Tonns", "Passengers", 10, 20800.0},
        {"tonns", "Cars", 0, 20000.0},
        {"", "Cars", -3, 20000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.unit << "\" \"" << c.kind << "\" " << c.amount);
        TMoverParameters v;
        MakeWagon(v);
        v.Mass = 20000.0;
        v.LoadQ = c.unit;
        v.CargoKind = c.kind;
        v.CargoAmount = c.amount;
        // Exact comparison works here because the masses are whole numbers that a double holds
        // without rounding.
        EXPECT_EQ(LadenMass(v), c.mass);
    }
}

// --- Adhesion and wheel slip --------------------------------------------------------

TEST(Adhesion, BaseValuesScatteredOnEveryCall) {
    struct Case {
        const char* name;
        bool slipping, sanding;
        double kmh, friction, base;
    };
    // The rolling rows fit friction * (100 + v) / (50 + v): 0.15 * 150 / 100 = 0.225 at 50 km/h.
    // Sand raises the rolling value by 10 % but to no less than 0.48: 0.33 becomes 0.48, while 0.6
    // becomes 0.66. Slipping without sand leaves 0.2 of the rail's friction, 0.2 * 0.15 = 0.03.
    const Case cases[] = {
        {"rolling at standstill", false, false, 0.0, 0.15, 0.3},
        {"rolling at 50 km/h", false, false, 50.0, 0.15, 0.225},
        {"rolling at 100 km/h", false, false, 100.0, 0.25, 200.0 * 0.25 / 150.0},
        {"sanding gives at least 0.48", false, true, 0.0, 0.15, 0.48},
        {"sanding on a good rail adds 10 %", false, true, 0.0, 0.3, 0.66},
        {"slipping", true, false, 0.0, 0.15, 0.03},
        {"slipping with sand", true, true, 80.0, 0.15, 0.48},
    };
    for (bool eventsDisabled : {false, true}) {  // the scatter ignores the random-events switch
        RandomEventsSwitch events(eventsDisabled);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A draw r scales the base value by (11 - 2 * r) / 10, so these three draws give the
            // factors 1, 1.1 and just over 0.9, the middle and both ends of the scatter.
            RandomFeed feed({0.5, 0.0, 0.99999999});
            TMoverParameters v;
            MakeWagon(v);
            v.WheelSlip = c.slipping;
            v.SandingOn = c.sanding;
            v.SpeedKmh = c.kmh;
            EXPECT_NEAR(AdhesionCoefficient(v, c.friction), c.base, 1e-15);
            EXPECT_NEAR(AdhesionCoefficient(v, c.friction), 1.1 * c.base, 1e-15);
            // The tolerance is wider here because the draw stops short of 1: the factor is
            // 0.900000002 and not 0.9.
            EXPECT_NEAR(AdhesionCoefficient(v, c.friction), 0.9 * c.base, 1e-8);
            // One draw for each call. The count matters because an extra draw would shift the
            // numbers that later random events receive.
            EXPECT_EQ(feed.Draws(), 3u);
        }
    }
}

// No feed is set up here, so the draws come from the real generator. At standstill with friction
// 0.15 the base value is 0.3, which bounds the results by 0.27 and 0.33.
TEST(Adhesion, StaysWithinTenPercentWithTheRealSource) {
    TMoverParameters v;
    MakeWagon(v);
    for (int i = 0; i < 1000; ++i) {
        const double a = AdhesionCoefficient(v, 0.15);
        // The lower bound is strict and the upper one is not, since a draw can be 0 but does not
        // reach 1.
        ASSERT_GT(a, 0.9 * 0.3 - 1e-15);
        ASSERT_LE(a, 1.1 * 0.3 + 1e-15);
    }
}

TEST(WheelRevolutions, RollingValueAndTheEndOfASlip) {
    struct Case {
        const char* name;
        bool slipping;
        double offset;  // WheelRps minus the rolling value
        bool rolling, slippingAfter;
    };
    // A slip ends once the wheels are close enough to the rolling value: 0.05 rev/s off is close
    // enough, 0.2 is not, on either side. Wheels that are not slipping take the rolling value
    // however far off they were.
    const Case cases[] = {
        {"rolling", false, 5.0, true, false},
        {"caught up from above", true, 0.05, true, false},
        {"caught up from below", true, -0.05, true, false},
        {"still slipping", true, 0.2, false, true},
        {"still locked behind", true, -0.2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        MakeWagon(v);
        v.WheelDia = 1.25;
        v.Velocity = -10.0;
        // Keeps the sign of the velocity, so wheels of a vehicle moving backwards turn at about
        // -2.55 rev/s.
        const double rolling = -10.0 / (Pi * 1.25);
        v.WheelSlip = c.slipping;
        v.WheelRps = rolling + c.offset;
        EXPECT_DOUBLE_EQ(WheelRevolutions(v), c.rolling ? rolling : rolling + c.offset);
        EXPECT_EQ(v.WheelSlip, c.slippingAfter);
    }
}

TEST(SlipRevolutions, IntegratesWithoutReversingTheWheels) {
    struct Case {
        const char* name;
        double velocity, revs, force, expected;
    };
    // WheelDia 1, AIM 1000: 2000 N changes the revolutions by 1 rev/s per second; dt 0.1.
    const Case cases[] = {
        {"wheels at rest are not driven against the motion", 10.0, 0.0, -2000.0, 0.0},
        {"wheels at rest, driven with the motion", 10.0, 0.0, 2000.0, 0.1},
        {"wheels at rest on a standing vehicle turn either way", 0.0, 0.0, -2000.0, -0.1},
        {"braking slows the wheels", 10.0, 2.0, -2000.0, 1.9},
        {"driving speeds them up", 10.0, 2.0, 2000.0, 2.1},
        {"braking past zero within the step stops them", 10.0, 2.0, -60000.0, 0.0},
        {"backwards, braking past zero stops them", -10.0, -2.0, 60000.0, 0.0},
        {"backwards, driving", -10.0, -2.0, -2000.0, -2.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        MakeWagon(v);
        v.Velocity = c.velocity;
        // The starting revolutions are passed as an argument, so WheelRps of the vehicle needs no
        // value here.
        EXPECT_DOUBLE_EQ(SlipRevolutions(v, c.force, 0.1, c.revs), c.expected);
    }
}

TEST(MovementStep, SlippingWheelsAreIntegratedAgainstTheRail) {
    RandomEventsSwitch quiet(true);
    RandomFeed feed;  // every draw 0.5: the adhesion is exactly its base value
    TMoverParameters v;
    MakeSeriesMotorVehicle(v, 0);
    // Without the main switch the motors give no force, which leaves the rail as the one thing
    // that acts on the wheels.
    v.MainSwitchOn = false;
    v.Velocity = 10.0;
    const double rolling = 10.0 / (Pi * 1.25);
    v.WheelSlip = true;
    // One revolution per second off is far more than the difference at which WheelRevolutions ends
    // a slip, so the slip lasts through the step.
    v.WheelRps = rolling + 1.0;  // spinning ahead of the rail
    AdvanceStep(v, Dt);
    // The feed's 0.5 makes the scatter (11 - 1) / 10 = 1, so this comes to the slipping base value
    // 0.2 * 0.15 = 0.03.
    const double adhesion = (11.0 - 2.0 * 0.5) * (0.2 * 0.15) / 10.0;
    // no drive, no brake: the rail's friction alone slows the wheels
    const double force = -1.0 * adhesion * 80000.0;
    EXPECT_TRUE(v.WheelSlip);
    EXPECT_DOUBLE_EQ(v.WheelRps, rolling + 1.0 + force * 1.25 / (2.0 * 10000.0) * Dt);
    EXPECT_EQ(v.DrivingForce, 0.0);
    EXPECT_EQ(v.BrakingForce, 0.0);
    // brake, adhesion test, and three more while slipping: five separate draws
    EXPECT_EQ(feed.Draws(), 5u);
}

TEST(MovementStep, TractionBeyondAdhesionStartsASlip) {
    RandomEventsSwitch quiet(true);
    RandomFeed feed;
    TMoverParameters v;
    MakeSeriesMotorVehicle(v, 1);
    // Rolling adhesion at standstill is twice the friction, hence the 0.04 in the limit. The
    // motors have to exceed that limit for the slip to start.
    v.TrackData.Friction = 0.02;  // limit 80 t · 0.04 · 9.81 ≈ 31 kN
    AdvanceStep(v, Dt);
    const double tractive = v.TractiveForce;
    EXPECT_GT(tractive, 80000.0 * 0.04 * 9.81);
    EXPECT_TRUE(v.WheelSlip);
    // Once the wheels slip, the lower sliding value counts within the same step: 0.004 * 80000 *
    // 9.81 is about 3.1 kN, a tenth of the rolling limit.
    const double sliding = (11.0 - 2.0 * 0.5) * (0.2 * 0.02) / 10.0;
    EXPECT_DOUBLE_EQ(v.DrivingForce, sliding * 80000.0 * 9.81);
    // at standstill the whole per-axle force turns the wheels
    EXPECT_DOUBLE_EQ(v.WheelRps, tractive / 4.0 * 1.25 / (2.0 * 10000.0) * Dt);
    // The step in which a slip begins uses as many draws as one that was slipping from the start.
    EXPECT_EQ(feed.Draws(), 5u);
}

// While the wheels slip the force is limited to the sliding adhesion force,
// never raised to it: sanded slipping wheels (adhesion 0.48) keep a motor
// force below 0.48·m·g, unsanded ones on a poor rail give the rail's force.
TEST(MovementStep, SlippingWheelsNeverPullHarderThanTheMotors) {
    struct Case {
        const char* name;
        bool sanding;
        double friction;
        double slidingAdhesion;  // base value while slipping
        bool motorBelowAdhesion;
    };
    // For this 80 t vehicle the sliding force is about 376.7 kN with sand, 23.5 kN on the good
    // rail and 3.1 kN on the poor one. The motor force lies between the first two, so the rows
    // cover both sides of the limit.
    const Case cases[] = {
        {"sanded: the motors give less than the sand holds", true, 0.15, 0.48, true},
        {"unsanded, good rail", false, 0.15, 0.2 * 0.15, false},
        {"unsanded, poor rail", false, 0.02, 0.2 * 0.02, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomEventsSwitch quiet(true);
        RandomFeed feed;  // every draw 0.5: adhesion exactly its base value
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, 1);
        v.TrackData.Friction = c.friction;
        v.SandingOn = c.sanding;
        v.WheelSlip = true;
        v.WheelRps = 1.0;  // spinning at standstill: the slip goes on
        AdvanceStep(v, Dt);
        ASSERT_TRUE(v.WheelSlip);
        const double motor = v.TractiveForce;
        const double adhesionForce = c.slidingAdhesion * 80000.0 * Gravity;
        // Makes sure that the row is the case it claims to be. Otherwise the comparison with
        // std::min could pass without one of the two sides ever being tried.
        EXPECT_EQ(motor < adhesionForce, c.motorBelowAdhesion);
        EXPECT_DOUBLE_EQ(v.DrivingForce, std::min(motor, adhesionForce));
        EXPECT_LE(v.DrivingForce, motor);
        EXPECT_EQ(feed.Draws(), 5u);  // the draws are those of every slipping step
    }
}

// --- Brakes ---------------------------------------------------------------------------

TEST(BrakeForce, LocalAndAirBrakes) {
    struct Case {
        const char* name;
        std::uint8_t localBrake;
        double maxBP, localPressure, cylinderPressure;
        std::uint8_t brakeType;
        double kmh;
        std::uint8_t powered, axles;
        double blockForce;    // kN, as a function of CylinderForceFactor below
        int brakedAxles;      // 1: the hand brake's one axle, else all braked axles
    };
    // About 125.7. With 2 bar in the cylinder, four axles and eight blocks the air brake rows come
    // to 4 * 2 * 125.7 / 8, again about 125.7 kN for each block.
    const double f = 0.2 * 0.2 * 1000.0 * Pi;  // CylinderForceFactor of the test locomotive
    // Several rows sit right on a threshold: 0.25 is exactly 5 % of a MaxBP of 5 and does not
    // brake yet, and at exactly 50 km/h the Oerlikon brake does not yet have its factor of 1.5.
    // The Knorr row at 60 km/h shows that the factor belongs to the brake type.
    const Case cases[] = {
        {"no local brake", LocalBrakeNone, 5.0, 0.0, 0.0, BrakeTypeOerlikon, 0.0, 4, 4, 0.0, 4},
        {"hand brake acts on one axle", LocalBrakeManual, 5.0, 0.0, 0.0, BrakeTypeOerlikon, 0.0, 4, 4, 20.0, 1},
        {"hand brake on a vehicle without air brake", LocalBrakeManual, 0.0, 0.0, 0.0, BrakeTypeOerlikon, 0.0, 4,
         4, 20.0, 4},
        {"pneumatic local brake below full pressure", LocalBrakePneumatic, 5.0, 1.0, 0.0, BrakeTypeOerlikon, 0.0,
         4, 4, 10.0, 4},
        {"pneumatic local brake at full pressure", LocalBrakePneumatic, 5.0, 5.0, 0.0, BrakeTypeOerlikon, 0.0, 4,
         4, 0.0, 4},
        {"hydraulic local brake", LocalBrakeHydraulic, 5.0, 0.0, 0.0, BrakeTypeOerlikon, 0.0, 4, 4, 0.0, 4},
        {"cylinder at 5 % of MaxBP is not braking", LocalBrakeNone, 5.0, 0.0, 0.25, BrakeTypeOerlikon, 0.0, 4, 4,
         0.0, 4},
        {"air brake, Oerlikon at 50 km/h", LocalBrakeNone, 5.0, 0.0, 2.0, BrakeTypeOerlikon, 50.0, 4, 4,
         4.0 * 2.0 * f / 8.0, 4},
        {"air brake, Oerlikon above 50 km/h", LocalBrakeNone, 5.0, 0.0, 2.0, BrakeTypeOerlikon, 60.0, 4, 4,
         4.0 * 2.0 * f * 1.5 / 8.0, 4},
        {"air brake, Knorr above 50 km/h", LocalBrakeNone, 5.0, 0.0, 2.0, BrakeTypeKnorr, 60.0, 4, 4,
         4.0 * 2.0 * f / 8.0, 4},
        {"hand and air brake together", LocalBrakeManual, 5.0, 0.0, 2.0, BrakeTypeKnorr, 0.0, 4, 4,
         4.0 * (20.0 + 2.0 * f) / 8.0, 4},
        {"an unpowered vehicle brakes all its axles", LocalBrakeNone, 5.0, 0.0, 2.0, BrakeTypeKnorr, 0.0, 0, 6,
         4.0 * 2.0 * f / 12.0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomFeed feed;
        TMoverParameters v;
        MakeSeriesMotorVehicle(v);
        // Set for every row, so the rows without LocalBrakeManual also show that the hand brake
        // setting is ignored there.
        v.HandBrakeSetting = 10;
        v.LocalBrake = c.localBrake;
        v.MaxBP = c.maxBP;
        v.LocalBrakePressure = c.localPressure;
        v.CylinderPressure = c.cylinderPressure;
        v.BrakeType = c.brakeType;
        // SpeedKmh and Velocity are set apart from each other on purpose: block friction depends
        // on SpeedKmh, while the wheel lock looks at Velocity.
        v.SpeedKmh = c.kmh;
        v.Velocity = 0.0;  // no wheel lock
        v.PoweredAxles = c.powered;
        v.AxleCount = c.axles;
        // The block force is in kN and the shoe force in N, hence the 1000.
        const double shoe = BlockFriction(c.blockForce, c.kmh) * c.blockForce * 1000.0;
        const double force = ComputeBrakeForce(v, v.TrackData);
        // For a row with no block force the tolerance is zero as well, so the result has to be
        // exactly 0.
        EXPECT_NEAR(v.ShoeForce, shoe, 1e-9 * shoe);
        // Each braked axle carries two blocks, so one axle with the hand brake gives 2 shoe forces
        // and four axles give 8.
        EXPECT_NEAR(force, c.brakedAxles * 2.0 * shoe, 1e-9 * shoe);
        EXPECT_FALSE(v.WheelSlip);
        EXPECT_EQ(feed.Draws(), 1u);  // the wheel-lock test draws its adhesion every time
    }
    // The hand brake at standstill: mu = 103.2 · 60 / (116 · 100).
    EXPECT_NEAR(BlockFriction(20.0, 0.0), 0.53379, 1e-5);
}

TEST(BrakeForce, WheelLockNeedsMovement) {
    struct Case {
        double velocity, mbf;
        bool locks;
    };
    // One axle's adhesion: 80 t · 0.3 · 9.81 / 4 ≈ 58.9 kN; two blocks of a
    // 200 kN hand brake hold about 122 kN, of a 20 kN one about 21 kN.
    const Case cases[] = {
        {0.0, 200.0, false}, {0.001, 200.0, false}, {0.0011, 200.0, true}, {-0.5, 200.0, true}, {10.0, 20.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.velocity << " MBF " << c.mbf);
        RandomFeed feed;
        TMoverParameters v;
        MakeSeriesMotorVehicle(v);
        v.HandBrakeSetting = 10;
        v.MBF = c.mbf;
        v.Velocity = c.velocity;
        // Held at zero in all rows, so that block friction and adhesion stay the same and Velocity
        // and MBF alone decide.
        v.SpeedKmh = 0.0;
        ComputeBrakeForce(v, v.TrackData);
        EXPECT_EQ(v.WheelSlip, c.locks);
    }
}

// --- The movement step ------------------------------------------------------------------

TEST(MovementStep, TimersSpeedAndMotorVoltage) {
    struct Case {
        const char* name;
        std::uint8_t engine;
        bool mainSwitch;
        std::int32_t cab, direction;
        double voltage;
    };
    // The voltage is 3000 times the direction, turned round when the rear cab is in use; without a
    // cab the direction alone counts. Cab values other than -1, 0 and 1 give no voltage, and
    // neither does neutral or an open main switch.
    const Case cases[] = {
        {"front cab forward", EngineElectricSeriesMotor, true, 1, 1, 3000.0},
        {"rear cab forward", EngineElectricSeriesMotor, true, -1, 1, -3000.0},
        {"no cab, forward", EngineElectricSeriesMotor, true, 0, 1, 3000.0},
        {"no cab, backward", EngineElectricSeriesMotor, true, 0, -1, -3000.0},
        {"neutral", EngineElectricSeriesMotor, true, 1, 0, 0.0},
        {"cab side 2 is no cab", EngineElectricSeriesMotor, true, 2, 1, 0.0},
        {"cab side -2 is no cab", EngineElectricSeriesMotor, true, -2, 1, 0.0},
        {"main switch off", EngineElectricSeriesMotor, false, 1, 1, 0.0},
        {"Dumb engine: no motor timer", EngineDumb, true, 1, 1, 3000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomFeed feed;
        TMoverParameters v;
        MakeSeriesMotorVehicle(v);
        v.Power = 0.0;  // keeps the engine model out of this
        v.EngineType = c.engine;
        v.MainSwitchOn = c.mainSwitch;
        v.CabSide = c.cab;
        v.DirectionLever = c.direction;
        v.Velocity = -10.0;
        v.SwitchingTimer = 0.5;
        v.MotorTimer = 2.0;
        // A quarter of a second is exact in binary, so the timers can be compared without a
        // tolerance.
        AdvanceStep(v, 0.25);
        EXPECT_EQ(v.MotorVoltage, c.voltage);
        EXPECT_EQ(v.SwitchingTimer, 0.75);
        // The motor timer runs for the series motor engine and stands still for the Dumb one,
        // while the switching timer runs for both.
        EXPECT_EQ(v.MotorTimer, c.engine == EngineElectricSeriesMotor ? 2.25 : 2.0);
        // SpeedKmh is a magnitude: -10 m/s gives 36 km/h, whereas the wheel revolutions below keep
        // the sign.
        EXPECT_EQ(v.SpeedKmh, 36.0);
        EXPECT_DOUBLE_EQ(v.WheelRps, -10.0 / (Pi * 1.25));
    }
}

TEST(MovementStep, PowerZeroNeverRunsTheEngineModel) {
    // The second value is the counter-check: the same vehicle with power does change these fields,
    // so the zero case does not pass merely because the engine had nothing to do.
    for (double power : {0.0, 2000.0}) {
        SCOPED_TRACE(testing::Message() << "Power " << power);
        RandomEventsSwitch quiet(true);
        RandomFeed feed;
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, 3);
        v.Power = power;
        v.Velocity = 20.0 / 3.6;
        // Arbitrary marks for the current and the force, which show afterwards whether the engine
        // model has written to them.
        v.MotorCurrentNow = 7.0;
        v.TractiveForce = 123.0;
        AdvanceStep(v, Dt);
        if (power == 0.0) {
            // Everything the engine model would have touched is as it was.
            EXPECT_EQ(v.PhaseAngle, 1.5);
            EXPECT_EQ(v.MotorRevs, 0.0);
            EXPECT_EQ(v.MotorCurrentNow, 7.0);
            EXPECT_EQ(v.TractiveForce, 123.0);
            // The old tractive force of 123 stays in its field but does not enter the driving
            // force.
            EXPECT_EQ(v.DrivingForce, 0.0);
        } else {
            EXPECT_GT(v.PhaseAngle, 1.5);
            EXPECT_GT(v.MotorCurrentNow, 7.0);
            // On level track, without couplers or slip, the motors are the whole driving force.
            EXPECT_EQ(v.DrivingForce, v.TractiveForce);
        }
    }
}

TEST(MovementStep, GradientForceOfASeriesMotorLocomotive) {
    struct Case {
        double rise, length;
    };
    // Rise over length gives the slope: 80000 * 9.81 * 2 / 100 = 15696 N for the first row, and
    // the long piece of track with 5 m over 10 km gives 392.4 N. The force has the sign of the
    // rise.
    const Case cases[] = {{2.0, 100.0}, {-2.0, 100.0}, {0.0, 100.0}, {5.0, 10000.0}};
    for (bool driving : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "rise " << c.rise << " over " << c.length
                                            << (driving ? " at 20 km/h" : " standing, switched off"));
            RandomEventsSwitch quiet(true);
            RandomFeed feed;
            TMoverParameters v;
            MakeSeriesMotorVehicle(v, 3);
            v.MainSwitchOn = driving;
            v.Velocity = driving ? 20.0 / 3.6 : 0.0;
            v.TrackGeometry.GeometryRise = c.rise;
            v.TrackGeometry.GeometryLength = c.length;
            AdvanceStep(v, Dt);
            const double gradient = 80000.0 * 9.81 * c.rise / c.length;
            // A slip would replace the driving force by the sliding limit, and the sums below
            // would no longer hold.
            EXPECT_FALSE(v.WheelSlip);
            if (driving) {
                EXPECT_GT(v.TractiveForce, 50000.0);
                // The motor force is not predicted here; subtracting it leaves the gradient, with
                // a small tolerance for the rounding of the sum.
                EXPECT_NEAR(v.DrivingForce - v.TractiveForce, gradient, 1e-6);
            } else {
                EXPECT_EQ(v.TractiveForce, 0.0);
                EXPECT_DOUBLE_EQ(v.DrivingForce, gradient);
            }
            EXPECT_EQ(v.RetardingForce, v.ResistanceForce + v.BrakingForce);
            // Resistance and brakes act against the motion, so their sum is taken with the sign of
            // the velocity and subtracted.
            EXPECT_EQ(v.NetForce, v.DrivingForce - SignOf(v.Velocity) * v.RetardingForce);
        }
    }
}

TEST(MovementStep, CouplerForcesEnterTheDrivingForce) {
    RandomFeed feed;
    // A coupler points to the slot and not to the vehicle in it, so the slots have to stay in
    // place while either vehicle is stepped.
    VehicleSlot front = std::make_unique<TMoverParameters>();
    VehicleSlot rear = std::make_unique<TMoverParameters>();
    VehicleSlot empty;
    for (TMoverParameters* v : {front.get(), rear.get()}) {
        MakeWagon(*v);
        v->Dimensions.Length = 16.0;
        // Buffer stiffness: pressed together by 0.05 m, 6000000 * 0.05 gives the 300000 N expected
        // below.
        for (CouplerParams& c : v->CouplerPair) c.kB = 6000000.0;
    }
    // Bodies 15.95 m apart: buffers pressed together by 0.05 m.
    rear->Position.X = -15.95;
    front->CouplerPair[1].Neighbour = &rear;
    rear->CouplerPair[0].Neighbour = &front;
    front->CouplerPair[0].Neighbour = &empty;  // a slot without a vehicle links nothing
    // A leftover force that the step has to clear, since a link to an empty slot carries none.
    front->CouplerPair[0].LinkForce = 55.0;
    AdvanceStep(*front, Dt);
    EXPECT_EQ(front->CouplerPair[0].LinkForce, 0.0);
    EXPECT_NEAR(front->CouplerPair[1].LinkForce, 300000.0, 1e-3);  // pushed forward by the rear vehicle
    // A wagon has no motors and the track is level, so the coupler is the only source of driving
    // force.
    EXPECT_EQ(front->DrivingForce, front->CouplerPair[1].LinkForce);

    AdvanceStep(*rear, Dt);
    // Equal and opposite to the force on the front vehicle. Stepping the front one first has not
    // changed the distance between them.
    EXPECT_NEAR(rear->CouplerPair[0].LinkForce, -300000.0, 1e-3);
    EXPECT_EQ(rear->CouplerPair[1].LinkForce, 0.0);
    EXPECT_EQ(rear->DrivingForce, rear->CouplerPair[0].LinkForce);
}

// --- Degenerate parameters ------------------------------------------------------------------

TEST(MovementGuards, DegenerateParametersGiveFiniteResults) {
    struct Case {
        const char* name;
        std::function<void(TMoverParameters&)> setup;
        // May be null; the case then asks for nothing beyond finite values.
        std::function<void(const TMoverParameters&)> check;
    };
    const Case cases[] = {
        {"wheel diameter 0", [](TMoverParameters& v) { v.WheelDia = 0.0; },
         [](const TMoverParameters& v) {
             // The rolling revolutions divide the speed by the wheel diameter, so a diameter of 0
             // has to be caught and gives wheels that do not turn.
             EXPECT_EQ(v.WheelRps, 0.0);
             EXPECT_EQ(v.TractiveForce, 0.0);
         }},
        {"wheel diameter 0 while slipping",
         [](TMoverParameters& v) {
             v.WheelDia = 0.0;
             v.WheelSlip = true;
             v.WheelRps = 3.0;
         },
         nullptr},
        {"axle inertia 0 while slipping: the wheels keep turning",
         [](TMoverParameters& v) {
             // The change of the revolutions in a slip divides by this inertia. At zero there is
             // no change, and the wheels keep their 30 rev/s.
             v.AIM = 0.0;
             v.WheelSlip = true;
             v.WheelRps = 30.0;
         },
         [](const TMoverParameters& v) { EXPECT_EQ(v.WheelRps, 30.0); }},
        {"no axles, slipping, with the air brake applied",
         [](TMoverParameters& v) {
             // With no axles there is nothing to share the brake force among, and the division by
             // the number of blocks would be one by zero.
             v.AxleCount = 0;
             v.PoweredAxles = 0;
             v.WheelSlip = true;
             v.WheelRps = 30.0;
             v.CylinderPressure = 2.0;
         },
         [](const TMoverParameters& v) { EXPECT_EQ(v.ShoeForce, 0.0); }},
        {"powered axles but no axle counted, slipping",
         [](TMoverParameters& v) {
             // The powered axles keep their number here, so the motors still pull while the share
             // of force for each axle has no axle count to divide by.
             v.AxleCount = 0;
             v.WheelSlip = true;
             v.WheelRps = 30.0;
         },
         nullptr},
        {"no brake blocks with the air brake applied",
         [](TMoverParameters& v) {
             // The axles remain, but the number of blocks, axles times blocks per axle, is zero
             // all the same.
             v.NBpA = 0;
             v.CylinderPressure = 2.0;
         },
         [](const TMoverParameters& v) {
             EXPECT_EQ(v.ShoeForce, 0.0);
             EXPECT_EQ(v.BrakingForce, 0.0);
         }},
        {"track piece of no length: no gradient",
         [](TMoverParameters& v) {
             // The rise is left at 5 m, so that dividing it by the length would give infinity and
             // show up at once.
             v.TrackGeometry.GeometryLength = 0.0;
             v.TrackGeometry.GeometryRise = 5.0;
         },
         [](const TMoverParameters& v) { EXPECT_EQ(v.DrivingForce, v.TractiveForce); }},
        {"hand brake of -125 kN zeroes the friction's denominator",
         [](TMoverParameters& v) {
             // Setting 10 applies the full MBF, as in the wheel-lock test, so the block force is
             // -125 kN and 0.8 * -125 + 100 = 0.
             v.MBF = -125.0;
             v.HandBrakeSetting = 10;
         },
         [](const TMoverParameters& v) { EXPECT_EQ(v.ShoeForce, 0.0); }},
        {"branch resistance and torque saturation 0",
         [](TMoverParameters& v) {
             v.WindingRes = 0.0;
             v.CircuitRes = 0.0;
             v.RList[3].Resistance = 0.0;
             v.MotorParamTable[0].TorqueSatCurrent = 0.0;
         },
         nullptr},
        {"positions beyond both tables",
         [](TMoverParameters& v) {
             // No row of either table belongs to these positions, so the step gives no traction.
             v.MainPositionReached = 255;
             v.SecondaryPositionReached = 255;
         },
         [](const TMoverParameters& v) { EXPECT_EQ(v.TractiveForce, 0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomEventsSwitch quiet(true);
        RandomFeed feed;
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, 3);
        v.Velocity = 10.0;
        // Runs last, so that a case can override anything set above, including the velocity.
        c.setup(v);
        // Several steps, because the state left by one is the input of the next, and a bad value
        // may take more than one step to show. ASSERT ends the test at the first such value, with
        // the step in its message.
        for (int step = 0; step < 5; ++step) {
            AdvanceStep(v, Dt);
            ASSERT_EQ(FirstNonFinite(v), "") << "after step " << step;
        }
        if (c.check) c.check(v);
    }
}
