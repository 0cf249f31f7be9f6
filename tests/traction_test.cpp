// Engine models: series-motor circuit, relays, supply protection, random
// faults, ventilation, and the Dumb and WheelsDriven engines.
#include <gtest/gtest.h>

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

// Time step in seconds for the tests that do not need one of their own.
// PhaseAngleWrapsAfterOneTurn also divides by it to get the wheel speed for a wanted advance.
constexpr double Dt = 0.01;

/// Branch resistance of a row of the test locomotive: motors·0.08 + row + 0.05.
double BranchResistance(const TMoverParameters& v, std::uint8_t position) {
    // With the windings at 0.08 and the circuit at 0.05 ohm, position 1 gives 4 * 0.08 + 8 + 0.05
    // = 8.37 ohm, position 5 gives 0.37 and position 10, with two motors in series, 0.21. The
    // vehicle must be built first, and the position must be a row of RList.
    const RListEntry& row = v.RList[position];
    return row.SeriesMotors * v.WindingRes + row.Resistance + v.CircuitRes;
}

/// A vehicle whose position 1 is one motor with no back-EMF in a 10 ohm
/// branch, so the current is exactly U / 10 at any speed.
void MakeTenOhmVehicle(TMoverParameters& v) {
    // Builds the whole vehicle anew, so fields the caller set earlier are lost; changes for a test
    // have to follow this call.
    MakeSeriesMotorVehicle(v, 1);
    // Together with the two resistances below, 1 * 0.5 + 9.25 + 0.25 = 10 ohm. These values are
    // exact in binary, so 3000 V gives exactly 300 A and tests may compare with EXPECT_EQ.
    v.RList[1] = RListEntry{0, 9.25, 1, 1, 0};
    v.WindingRes = 0.5;
    v.CircuitRes = 0.25;
    // A zero EmfCoef takes the speed out of the branch equation while the torque characteristic
    // stays that of the full vehicle.
    v.MotorParamTable[0] = MotorParamRow{16.0, 200.0, 0.0, 0.0, 0};
    v.RVent = RVentNone;
}

}  // namespace

// --- Series-motor current --------------------------------------------------

TEST(MotorCurrent, ClosedFormCases) {
    // Full series at standstill carries 3000 / 0.37, about 8108 A, far over the fault thresholds.
    // With random events on, these cases would draw from the random source.
    RandomEventsSwitch quiet(true);
    struct Case {
        const char* name;
        std::uint8_t position;
        double n, u;
        bool mainSwitch, dynamicBrake;
        std::uint8_t dynamicKind;
        bool tripped, blocked;
        // expected current as a function of the vehicle (its branch resistance)
        std::function<double(const TMoverParameters&)> expected;
    };
    // Rolling without voltage in position 5 gives -4 * 100 * 5 / 0.37, about -5405 A, with all
    // four motors of the branch counted. The dynamic brake takes a single EmfCoef, about -1351 A,
    // and the 3000 V supply has no part in it. The last cases each break one condition for current
    // and expect exactly 0.
    const Case cases[] = {
        {"standstill, first notch: U / Rt", 1, 0.0, 3000.0, true, false, 0, false, false,
         [](const TMoverParameters& v) { return 3000.0 / BranchResistance(v, 1); }},
        {"standstill, full series: U / Rt", 5, 0.0, 3000.0, true, false, 0, false, false,
         [](const TMoverParameters& v) { return 3000.0 / BranchResistance(v, 5); }},
        {"standstill, full parallel: U / Rt", 10, 0.0, 3000.0, true, false, 0, false, false,
         [](const TMoverParameters& v) { return 3000.0 / BranchResistance(v, 10); }},
        {"standstill, reversed voltage", 1, 0.0, -3000.0, true, false, 0, false, false,
         [](const TMoverParameters& v) { return -3000.0 / BranchResistance(v, 1); }},
        {"no voltage, rolling forward: the motors generate -k n / Rt", 5, 5.0, 0.0, true, false, 0, false, false,
         [](const TMoverParameters& v) { return -4.0 * 100.0 * 5.0 / BranchResistance(v, 5); }},
        {"no voltage, rolling backward: no current", 5, -5.0, 0.0, true, false, 0, false, false,
         [](const TMoverParameters&) { return 0.0; }},
        {"dynamic brake: -EmfCoef n / Rt", 5, 5.0, 3000.0, true, true, DynamicBrakePassive, false, false,
         [](const TMoverParameters& v) { return -100.0 * 5.0 / BranchResistance(v, 5); }},
        {"dynamic brake engaged without a kind", 5, 5.0, 3000.0, true, true, DynamicBrakeNone, false, false,
         [](const TMoverParameters&) { return 0.0; }},
        {"main switch off", 5, 0.0, 3000.0, false, false, 0, false, false,
         [](const TMoverParameters&) { return 0.0; }},
        {"overload relay tripped", 5, 0.0, 3000.0, true, false, 0, true, false,
         [](const TMoverParameters&) { return 0.0; }},
        {"current blocked", 5, 0.0, 3000.0, true, false, 0, false, true,
         [](const TMoverParameters&) { return 0.0; }},
        {"position 0 connects no branch", 0, 0.0, 3000.0, true, false, 0, false, false,
         [](const TMoverParameters&) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, c.position);
        // The builder closes the main switch, so the switches of the case must be set after it.
        v.MainSwitchOn = c.mainSwitch;
        v.DynamicBrakeOn = c.dynamicBrake;
        v.DynamicBrakeType = c.dynamicKind;
        v.OverloadTripped = c.tripped;
        v.CurrentBlocked = c.blocked;
        const double expected = c.expected(v);
        const double i = ComputeMotorCurrent(v, c.n, c.u);
        // The tolerance is relative to the expected value. For an expected 0 it becomes 0 as well,
        // so those cases must match exactly.
        EXPECT_NEAR(i, expected, 1e-12 * std::fabs(expected));
        EXPECT_EQ(v.MotorCurrentNow, i);
    }
}

TEST(MotorCurrent, RunningCurrentSolvesTheBranchEquation) {
    RandomEventsSwitch quiet(true);
    struct Case {
        std::uint8_t position, secondary;
        double n, u;
    };
    // The fifth case mirrors the first, with speed and voltage both negative, and must give a
    // current of the opposite direction. The others vary the row, the field-shunting step and the
    // speed.
    const Case cases[] = {{5, 0, 10.0, 3000.0}, {10, 0, 20.0, 3000.0}, {10, 2, 30.0, 3000.0},
                          {3, 1, 2.0, 1500.0},  {5, 0, -10.0, -3000.0}, {7, 0, 60.0, 3000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << int(c.position) << "/" << int(c.secondary) << " n "
                                        << c.n << " U " << c.u);
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, c.position);
        v.SecondaryPositionReached = c.secondary;
        const double i = ComputeMotorCurrent(v, c.n, c.u);
        const double rt = BranchResistance(v, c.position);
        const double k = v.RList[c.position].SeriesMotors * v.MotorParamTable[c.secondary].EmfCoef;
        // The saturation current takes the sign of the voltage, so i / (i + a) equals |i| / (|i| +
        // 200) in both directions and the divisor does not pass through 0.
        const double a = (c.u > 0 ? 1.0 : -1.0) * v.MotorParamTable[c.secondary].EmfSatCurrent;
        // the current flows with the applied voltage and satisfies U = Rt I + k n I / (I + a)
        EXPECT_GT(i * c.u, 0.0);
        // The root is put back into the equation and not worked out a second time. For position 5,
        // n 10 and 3000 V the current is about 479.5 A: 0.37 * 479.5 gives 177 V and 400 * 10 *
        // 479.5 / 679.5 gives 2823 V, together 3000 V.
        EXPECT_NEAR(rt * i + k * c.n * i / (i + a), c.u, 1e-9 * std::fabs(c.u));
    }
}

TEST(MotorCurrent, ResistorsActiveFollowsTheRowEvenWithoutBranches) {
    struct Case {
        const char* name;
        double resistance;
        std::uint8_t branches;
        bool blocked, active;
    };
    // The flag needs a resistance strictly above 0.01 ohm and a current that is not blocked. The
    // number of branches plays no part in it, although without a branch no current flows.
    const Case cases[] = {
        {"resistors in circuit", 2.0, 1, false, true},
        {"0.01 ohm is no resistor", 0.01, 1, false, false},
        {"no branch, resistors still reported", 2.0, 0, false, true},
        {"blocked current", 2.0, 1, true, false},
    };
    RandomEventsSwitch quiet(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, 1);
        v.RList[1].Resistance = c.resistance;
        v.RList[1].Branches = c.branches;
        v.CurrentBlocked = c.blocked;
        SetSpeed(v, 0.0);
        // ComputeTractiveForce takes its voltage from this field, unlike ComputeMotorCurrent,
        // which gets it as an argument.
        v.MotorVoltage = 3000.0;
        const double force = ComputeTractiveForce(v, Dt);
        EXPECT_EQ(v.ResistorsActive, c.active);
        // Without a branch, current, torque and force must all be plain 0.
        if (c.branches == 0) {
            EXPECT_EQ(v.MotorCurrentNow, 0.0);
            EXPECT_EQ(v.MotorTorqueNow, 0.0);
            EXPECT_EQ(force, 0.0);
        }
    }
}

TEST(MotorCurrent, PowerDrawnUsesThePreviousTotalCurrent) {
    RandomEventsSwitch quiet(true);
    TMoverParameters v;
    MakeSeriesMotorVehicle(v, 5);  // four motors in series
    v.TotalCurrent = 100.0;
    const double i = ComputeMotorCurrent(v, 0.0, -3000.0);
    // Power is the total current left by the step before, times the motors in series, times the
    // amount of the voltage: 100 * 4 * 3000 = 1.2 MW. The negative voltage turns the new current
    // round but not the power.
    EXPECT_EQ(v.PowerDrawn, 100.0 * 4.0 * 3000.0);
    EXPECT_EQ(v.TotalCurrent, 100.0);  // updated by the engine model afterwards
    EXPECT_LT(i, 0.0);
}

TEST(MotorTorque, SaturatingCharacteristic) {
    TMoverParameters v;
    MakeSeriesMotorVehicle(v, 5);
    v.SecondaryPositionReached = 1;  // TorqueCoef 13.6, saturation 200 A
    // At 200 A, the saturation current, the torque is half the linear value: 13.6 * 200 * 200 /
    // 400 = 1360, and -1360 at -200 A. Far above saturation it nears 13.6 * i.
    const double currents[] = {0.0, 1.0, 200.0, -200.0, 1000.0, -5000.0};
    for (double i : currents) {
        SCOPED_TRACE(i);
        const double expected = 13.6 * i * std::fabs(i) / (std::fabs(i) + 200.0);
        EXPECT_NEAR(ComputeMotorTorque(v, i), expected, 1e-12 * std::fabs(expected));
    }
}

// --- The series-motor engine -----------------------------------------------

TEST(SeriesMotorEngine, ForceChainFromCurrentToRims) {
    RandomEventsSwitch quiet(true);
    TMoverParameters v;
    MakeSeriesMotorVehicle(v, 6);  // two branches
    SetSpeed(v, 30.0);
    v.MotorVoltage = 3000.0;
    const double force = ComputeTractiveForce(v, Dt);
    // The checks follow the chain in the order the values depend on each other: wheel speed to
    // motor speed, motor current to torque, torque through the gear ratio to the axle, and over
    // the wheel radius of 1.25 / 2 to the rim.
    EXPECT_DOUBLE_EQ(v.MotorRevs, v.TransmissionRatio * v.WheelRps);
    EXPECT_DOUBLE_EQ(v.MotorTorqueNow, ComputeMotorTorque(v, v.MotorCurrentNow));
    // MotorCurrentNow belongs to one branch, and row 6 has two of them, so the supply delivers
    // twice as much.
    EXPECT_DOUBLE_EQ(v.TotalCurrent, 2.0 * v.MotorCurrentNow);
    EXPECT_DOUBLE_EQ(v.AxleTorque, v.MotorTorqueNow * v.TransmissionRatio);
    EXPECT_DOUBLE_EQ(v.WheelForce, v.AxleTorque * 2.0 / 1.25);
    // WheelForce is per axle; the vehicle has four powered ones.
    EXPECT_DOUBLE_EQ(force, 4.0 * v.WheelForce);
    EXPECT_EQ(v.TractiveForce, force);
    EXPECT_GT(force, 0.0);
    EXPECT_FALSE(v.OverloadTripped);
    EXPECT_TRUE(v.MainSwitchOn);
}

TEST(SeriesMotorEngine, NeutralDirectionKeepsTheElectricalState) {
    TMoverParameters v;
    MakeSeriesMotorVehicle(v, 5);
    SetSpeed(v, 36.0);
    v.MotorVoltage = 3000.0;
    v.DirectionLever = 0;
    // Four different values mark the fields, so the checks show which of them a step in neutral
    // writes: TractiveForce is cleared and the other three stay.
    v.MotorCurrentNow = 11.0;
    v.TotalCurrent = 22.0;
    v.PowerDrawn = 33.0;
    v.TractiveForce = 44.0;
    const double phase = v.PhaseAngle;
    EXPECT_EQ(ComputeTractiveForce(v, Dt), 0.0);
    EXPECT_EQ(v.TractiveForce, 0.0);
    EXPECT_EQ(v.MotorCurrentNow, 11.0);
    EXPECT_EQ(v.TotalCurrent, 22.0);
    EXPECT_EQ(v.PowerDrawn, 33.0);
    // Motor speed and phase come from the turning wheels, so they go on in neutral.
    EXPECT_DOUBLE_EQ(v.MotorRevs, v.TransmissionRatio * v.WheelRps);
    EXPECT_DOUBLE_EQ(v.PhaseAngle, phase + v.MotorRevs * Dt);
}

TEST(SeriesMotorEngine, PhaseAngleWrapsAfterOneTurn) {
    struct Case {
        double start, advance, expected;
    };
    // One turn is taken off only when the sum exceeds 2π: 6.2 + 0.1 = 6.3 becomes about 0.0168,
    // while 1.6 stays.
    const Case cases[] = {
        {6.2, 0.1, 6.3 - 6.283185307179586477},    // passes 2π: wrapped
        {6.25, 0.04, 6.29 - 6.283185307179586477},  // just past 2π
        {1.5, 0.1, 1.6},                          // within the turn
        {6.0, -0.1, 5.9},                         // backwards is not wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.advance);
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, 0);
        // The phase advances whatever the engine type; with no engine, no electrical step takes
        // part in the test.
        v.EngineType = EngineNone;
        v.TransmissionRatio = 1.0;
        // With a ratio of 1 the motor turns as fast as the wheels, so an advance of 0.1 needs 0.1
        // / 0.01 = 10, and the step multiplies it by Dt again.
        v.WheelRps = c.advance / Dt;
        v.PhaseAngle = c.start;
        ComputeTractiveForce(v, Dt);
        EXPECT_NEAR(v.PhaseAngle, c.expected, 1e-12);
    }
}

TEST(SeriesMotorEngine, OverloadRelayTripsStrictlyAboveTheThreshold) {
    struct Case {
        std::int32_t imax;
        bool trips;
    };
    // The ten-ohm vehicle at 3000 V carries exactly 300 A.
    const Case cases[] = {{300, false}, {299, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ImaxSelected " << c.imax);
        RandomFeed feed;  // random events enabled: nothing is over its threshold, so nothing is drawn
        RandomEventsSwitch enabled(false);
        TMoverParameters v;
        MakeTenOhmVehicle(v);
        // Only the relay threshold moves. ImaxLo stays at 700, and the random fault checks go by
        // that, so 300 A remains under their limits in both cases.
        v.ImaxSelected = c.imax;
        SetSpeed(v, 0.0);
        v.MotorVoltage = 3000.0;
        const double force = ComputeTractiveForce(v, Dt);
        // The exact comparison matters here: with ImaxSelected at 300, a rounding error upwards
        // would trip the relay and spoil the first case.
        EXPECT_EQ(v.MotorCurrentNow, 300.0);
        EXPECT_EQ(v.OverloadTripped, c.trips);
        EXPECT_EQ(v.ProtectionEvent, c.trips);
        EXPECT_EQ(HasFlags(v.CueBits, CueMainSwitchOff | CueHard), c.trips);
        EXPECT_TRUE(v.MainSwitchOn);  // the relay stops the current, not the switch
        // This step's current still makes its force.
        EXPECT_EQ(v.TotalCurrent, 300.0);
        EXPECT_GT(force, 0.0);
        EXPECT_EQ(feed.Draws(), 0u);

        // The next step: no current while the relay stays tripped.
        const double next = ComputeTractiveForce(v, Dt);
        if (c.trips) {
            EXPECT_EQ(v.MotorCurrentNow, 0.0);
            EXPECT_EQ(v.MotorTorqueNow, 0.0);
            EXPECT_EQ(v.TotalCurrent, 0.0);
            EXPECT_EQ(next, 0.0);
        } else {
            // At standstill nothing the force depends on has changed between the two steps, so it
            // repeats to the last bit.
            EXPECT_EQ(next, force);
        }
    }
}

TEST(SeriesMotorEngine, TripOverloadRelayActsOnce) {
    TMoverParameters v;
    MakeSeriesMotorVehicle(v);
    TripOverloadRelay(v);
    EXPECT_TRUE(v.OverloadTripped);
    EXPECT_TRUE(v.ProtectionEvent);
    EXPECT_EQ(v.CueBits, CueMainSwitchOff | CueHard);
    // Clearing the event and the cues by hand while OverloadTripped stays set shows that the
    // second call sees the tripped relay and reports nothing again.
    v.ProtectionEvent = false;
    v.CueBits = 0;
    TripOverloadRelay(v);
    EXPECT_FALSE(v.ProtectionEvent);
    EXPECT_EQ(v.CueBits, 0);
}

TEST(SeriesMotorEngine, SupplyVoltageProtectionAtItsLimits) {
    RandomEventsSwitch quiet(true);
    struct Case {
        double voltage;
        bool switchOnBefore, switchOnAfter, event;
    };
    // MaxVoltage 3000: the range is 1500 to 6000 inclusive.
    const Case cases[] = {
        {1500.0, true, true, false},   {1499.999, true, false, true}, {6000.0, true, true, false},
        {6000.001, true, false, true}, {-1500.0, true, true, false},  {-6000.0, true, true, false},
        {-6000.001, true, false, true}, {0.0, true, false, true},
        {0.0, false, false, false},  // already off: nothing switches, no event
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U " << c.voltage << (c.switchOnBefore ? " on" : " off"));
        TMoverParameters v;
        // Position 0 connects no motor, so the switch can open only because of the voltage.
        MakeSeriesMotorVehicle(v, 0);
        v.MainSwitchOn = c.switchOnBefore;
        SetSpeed(v, 10.0);
        v.MotorVoltage = c.voltage;
        ComputeTractiveForce(v, Dt);
        EXPECT_EQ(v.MainSwitchOn, c.switchOnAfter);
        EXPECT_EQ(v.ProtectionEvent, c.event);
    }
}

TEST(SeriesMotorEngine, RandomFaultChecks) {
    struct Case {
        const char* name;
        double n, u;
        bool damaged;
        std::vector<double> draws;
        std::size_t drawsUsed;
        bool switchOn, damageAfter, event;
    };
    // Ten-ohm vehicle: I = U / 10. nmax 10 (overspeed above 11, damage above
    // 11.1), ImaxLo = ImaxSelected = 1000 (damaged-motor trip above 100 A,
    // damage above 2000 A), Volt 1500 (damage above 3000 V per motor).
    const Case cases[] = {
        {"nothing over a threshold draws nothing", 5.0, 3000.0, false, {}, 0, true, false, false},
        {"overspeed opens the main switch", 11.05, 3000.0, false, {0.0}, 1, false, false, true},
        {"overspeed draw that misses", 11.05, 3000.0, false, {0.5}, 1, true, false, false},
        {"current on a damaged motor opens the main switch", 5.0, 3000.0, true, {0.0}, 1, false, true, true},
        {"overcurrent damages, the later tests are not drawn", 5.0, 25000.0, false, {0.0}, 1, true, true, true},
        {"overvoltage damages after the overcurrent draw misses", 5.0, 25000.0, false, {0.5, 0.0}, 2, true, true,
         true},
        {"overvoltage draw that misses", 5.0, 4000.0, false, {0.8}, 1, true, false, false},
        {"overspeed damages after the trip draw misses", 12.0, 3000.0, false, {0.5, 0.0}, 2, true, true, true},
        {"damage already set raises no event", 5.0, 25000.0, true, {0.5, 0.0}, 2, true, true, false},
        {"overcurrent is drawn before overspeed", 12.0, 25000.0, false, {0.5, 0.0085}, 4, true, false, false},
        {"no current, no checks", 50.0, 0.0, false, {}, 0, true, false, false},
    };
    // With random events disabled, the same draws lie ready but must not be used, and switch and
    // damage must stay as they were.
    for (bool disabled : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (disabled ? " (random events disabled)" : ""));
            RandomEventsSwitch events(disabled);
            // Once the listed draws are used up, 0.999 misses, so an additional test shows in the
            // number of draws and not in a changed result.
            RandomFeed feed(c.draws, 0.999);
            TMoverParameters v;
            MakeTenOhmVehicle(v);
            v.nmax = 10.0;
            v.ImaxLo = 1000;
            v.ImaxSelected = 1000;
            v.Volt = 1500.0;
            // Set after the vehicle is built, because ComputeMotorCurrent looks for earlier damage
            // before it decides on the damaged-motor trip.
            v.DamageBits = c.damaged ? DamageMotor : 0;
            // Called directly, so the supply voltage protection of the full step does not open the
            // switch at 0 or 25000 V.
            ComputeMotorCurrent(v, c.n, c.u);
            if (disabled) {
                EXPECT_EQ(feed.Draws(), 0u);
                EXPECT_TRUE(v.MainSwitchOn);
                EXPECT_EQ(HasFlags(v.DamageBits, DamageMotor), c.damaged);
                EXPECT_FALSE(v.ProtectionEvent);
            } else {
                EXPECT_EQ(feed.Draws(), c.drawsUsed);
                EXPECT_EQ(v.MainSwitchOn, c.switchOn);
                EXPECT_EQ(HasFlags(v.DamageBits, DamageMotor), c.damageAfter);
                EXPECT_EQ(v.ProtectionEvent, c.event);
            }
        }
    }
}

TEST(SeriesMotorEngine, ResistorVentilation) {
    RandomEventsSwitch quiet(true);
    struct Case {
        const char* name;
        std::uint8_t kind, position;
        double fanBefore;
        std::function<double(const TMoverParameters&)> fanAfter;
    };
    constexpr double dt = 0.5;  // rate 0.8/s: 40 % of the way per step
    // A step moves the fan by 0.4 of its distance to the target. Always on, from 10 towards 33.33,
    // it reaches 19.33. Automatic in position 1, about 358 A over 700 A gives a target of 17.07,
    // so 6.83 from rest. Slowing down, 10 becomes 6, and 0.15 becomes 0.09, which is under 0.1 and
    // set to 0. Position 5 carries a large current but has no resistance in its row, so the fan
    // slows down there too.
    const Case cases[] = {
        {"always on runs up whatever the current", RVentYes, 0, 10.0,
         [](const TMoverParameters& v) { return 10.0 + (v.RVentnmax - 10.0) * 0.4; }},
        {"automatic above 50 A with resistors: towards |I| nmax / (branches Imax)", RVentAutomatic, 1, 0.0,
         [](const TMoverParameters& v) { return std::fabs(v.TotalCurrent) * v.RVentnmax / (1 * 700) * 0.4; }},
        {"automatic without current slows down", RVentAutomatic, 0, 10.0,
         [](const TMoverParameters&) { return 10.0 * (1.0 - 0.4); }},
        {"automatic without resistors in circuit slows down", RVentAutomatic, 5, 10.0,
         [](const TMoverParameters&) { return 6.0; }},
        {"automatic stops below 0.1 rev/s", RVentAutomatic, 0, 0.15, [](const TMoverParameters&) { return 0.0; }},
        {"no ventilator", RVentNone, 1, 7.0, [](const TMoverParameters&) { return 7.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, c.position);
        v.RVent = c.kind;
        v.FanRevs = c.fanBefore;
        SetSpeed(v, 0.0);
        v.MotorVoltage = 3000.0;
        ComputeTractiveForce(v, dt);
        // The expected value is worked out after the step, because one case needs the TotalCurrent
        // which that step has computed.
        EXPECT_NEAR(v.FanRevs, c.fanAfter(v), 1e-12);
    }
}

// --- Dumb and WheelsDriven engines -------------------------------------------

TEST(DumbEngine, ForceCharacteristicAndCabSide) {
    struct Case {
        const char* name;
        std::uint8_t scpn, mainLever, secondaryLever;
        double kmh, velocity;
        std::int32_t direction, cab;
        bool mainSwitch;
        double power, ratio, force;  // force as a fraction of the ratio
    };
    // The ratio is the sum of both levers over MCPN + SCPN + 0.01: main lever 2 of 4 gives 2 /
    // 4.01, and 4 + 2 of 4 + 2 gives 6 / 6.01. It therefore stays just under 1 at full levers.
    const double r = 2.0 / 4.01;
    const double r2 = 6.0 / 6.01;
    // Ftmax 200 kN; at 1000 kW the power curve meets Ftmax at 5 m/s, at 1 kW
    // already at 0.005 m/s.
    const Case cases[] = {
        {"0.1 km/h still counts as standstill", 0, 2, 0, 0.1, 0.1 / 3.6, 1, 1, true, 1.0, r, 200000.0},
        {"above 0.1 km/h the power curve applies", 0, 2, 0, 0.11, 0.11 / 3.6, 1, 1, true, 1.0, r,
         1000.0 * 1.0 / (0.11 / 3.6)},
        {"below the corner: Ftmax", 0, 2, 0, 3.6, 1.0, 1, 1, true, 1000.0, r, 200000.0},
        {"above the corner: constant power", 0, 2, 0, 36.0, 10.0, 1, 1, true, 1000.0, r, 100000.0},
        {"rear cab reverses the force", 0, 2, 0, 36.0, 10.0, 1, -1, true, 1000.0, r, -100000.0},
        {"backward from the rear cab pulls forward", 0, 2, 0, 36.0, 10.0, -1, -1, true, 1000.0, r, 100000.0},
        {"moving backwards uses |Velocity|", 0, 2, 0, 36.0, -10.0, -1, 1, true, 1000.0, r, -100000.0},
        {"both levers count", 2, 4, 2, 36.0, 10.0, 1, 1, true, 1000.0, r2, 100000.0},
        {"no cab occupied", 0, 2, 0, 36.0, 10.0, 1, 0, true, 1000.0, r, 0.0},
        {"main switch off", 0, 2, 0, 36.0, 10.0, 1, 1, false, 1000.0, r, 0.0},
        {"speed without velocity: Ftmax", 0, 2, 0, 36.0, 0.0, 1, 1, true, 1000.0, r, 200000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        Create(v, Vector3{}, Vector3{}, 0.0, "dumb", "lokomotywa", 0, "", c.cab);
        v.EngineType = EngineDumb;
        v.MCPN = 4;
        v.SCPN = c.scpn;
        v.Power = c.power;
        v.Ftmax = 200000.0;
        v.MainControllerPosition = c.mainLever;
        v.SecondaryControllerPosition = c.secondaryLever;
        v.MainSwitchOn = c.mainSwitch;
        v.DirectionLever = c.direction;
        // Velocity and SpeedKmh are set apart and not through SetSpeed, so that the last case can
        // have a speed while the divisor is 0.
        v.Velocity = c.velocity;
        v.SpeedKmh = c.kmh;
        const double force = ComputeTractiveForce(v, Dt);
        EXPECT_DOUBLE_EQ(force, c.ratio * c.force);
        // Power follows the levers alone, so it is the same with the main switch off or no cab
        // occupied.
        EXPECT_DOUBLE_EQ(v.PowerDrawn, 1000.0 * c.power * c.ratio);
    }
}

TEST(WheelsDrivenEngine, ForceFollowsTheDrivePhase) {
    struct Case {
        const char* name;
        std::uint8_t supply, power;
        double phase, force;
    };
    // DrivenForce 500 N through a ratio of 3.
    const Case cases[] = {
        {"bio-power, first half turn pushes", SourceInternal, PowerBio, 1.5, 1500.0},
        {"bio-power, second half turn pulls", SourceInternal, PowerBio, 4.0, -1500.0},
        {"bio-power at phase 0: no force", SourceInternal, PowerBio, 0.0, 0.0},
        {"internal mechanical power: no force", SourceInternal, PowerMech, 1.5, 0.0},
        {"a generator: no force", SourceGenerator, PowerNone, 1.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters v;
        Create(v, Vector3{}, Vector3{}, 0.0, "draisine", "lokomotywa", 0, "", 1);
        v.EngineType = EngineWheelsDriven;
        v.EngineSupply.SupplyKind = c.supply;
        v.EngineSupply.PowerType = c.power;
        v.TransmissionRatio = 3.0;
        v.DrivenForce = 500.0;
        // A delay far longer than the step of 0.25 keeps DrivenForce from running out within the
        // call.
        v.SCDelay = 10.0;
        v.DirectionLever = 1;
        v.PhaseAngle = c.phase;
        // Standing wheels leave the phase as the case sets it.
        v.WheelRps = 0.0;
        EXPECT_EQ(ComputeTractiveForce(v, 0.25), c.force);
        EXPECT_EQ(v.DrivenTimer, 0.25);  // counts with any source
    }
}

TEST(WheelsDrivenEngine, DrivenForceRunsOutAfterTheDelay) {
    TMoverParameters v;
    Create(v, Vector3{}, Vector3{}, 0.0, "draisine", "lokomotywa", 0, "", 1);
    v.EngineType = EngineWheelsDriven;
    v.EngineSupply.SupplyKind = SourceInternal;
    v.EngineSupply.PowerType = PowerBio;
    v.TransmissionRatio = 1.0;
    v.DrivenForce = 500.0;
    v.DrivenCount = 2;
    v.SCDelay = 1.0;
    v.DirectionLever = 1;
    // Quarter steps add up exactly in binary, so the timer equals SCDelay after the fourth call
    // and the test finds out whether the limit itself still counts as within the delay.
    for (int step = 1; step <= 4; ++step) ComputeTractiveForce(v, 0.25);  // timer reaches 1.0, not past it
    EXPECT_EQ(v.DrivenForce, 500.0);
    EXPECT_EQ(v.DrivenCount, 2);
    // The fifth call passes the delay, clears the force and takes DrivenCount from 2 to 1, the
    // sixth takes it to 0, and the seventh must leave it there and not go below.
    const std::int32_t expectedCount[] = {1, 0, 0};
    for (std::int32_t expected : expectedCount) {
        ComputeTractiveForce(v, 0.25);
        EXPECT_EQ(v.DrivenForce, 0.0);
        EXPECT_EQ(v.DrivenCount, expected);
    }
    // Seven calls of 0.25 in all: the timer runs on and is not reset when the force runs out.
    EXPECT_EQ(v.DrivenTimer, 1.75);
}

TEST(OtherEngines, GiveNoForce) {
    for (std::uint8_t kind : {EngineNone, EngineDieselEngine, EngineSteamEngine}) {
        SCOPED_TRACE(int(kind));
        TMoverParameters v;
        // Position, voltage and speed would let a series motor pull, so a force of 0 can only come
        // from the engine type.
        MakeSeriesMotorVehicle(v, 5);
        v.EngineType = kind;
        SetSpeed(v, 20.0);
        v.MotorVoltage = 3000.0;
        // A marker value: these engine types must leave the motor current alone, neither computing
        // nor clearing it.
        v.MotorCurrentNow = 5.0;
        EXPECT_EQ(ComputeTractiveForce(v, Dt), 0.0);
        EXPECT_EQ(v.MotorCurrentNow, 5.0);
        EXPECT_GT(v.MotorRevs, 0.0);
    }
}

// --- Degenerate parameters -----------------------------------------------------

TEST(TractionGuards, DegenerateParametersGiveFiniteResults) {
    struct Case {
        const char* name;
        std::uint8_t position;
        double kmh;
        std::function<void(TMoverParameters&)> setup;
        std::function<void(const TMoverParameters&)> check;
    };
    // Each case puts a zero, a negative value or an index past the end where the formulas divide,
    // take a root or look up a row. RList ends at row 64. For position 65 the rows 0 and 64 are
    // filled with a working row, so falling back to either would show as a current. The fan case
    // has full speed as its target and covers 0.8 * 0.01 = 0.008 of the way per step, which leaves
    // 0.992 cubed after three steps.
    const Case cases[] = {
        {"branch resistance 0: no current", 5, 0.0,
         [](TMoverParameters& v) { v.WindingRes = 0.0; v.CircuitRes = 0.0; },
         [](const TMoverParameters& v) { EXPECT_EQ(v.MotorCurrentNow, 0.0); }},
        {"branch resistance 0 while braking dynamically", 5, 40.0,
         [](TMoverParameters& v) {
             v.WindingRes = 0.0;
             v.CircuitRes = 0.0;
             v.DynamicBrakeOn = true;
             v.DynamicBrakeType = DynamicBrakePassive;
         },
         [](const TMoverParameters& v) { EXPECT_EQ(v.MotorCurrentNow, 0.0); }},
        {"torque saturation 0 without current", 0, 20.0,
         [](TMoverParameters& v) { v.MotorParamTable[0].TorqueSatCurrent = 0.0; },
         [](const TMoverParameters& v) { EXPECT_EQ(v.MotorTorqueNow, 0.0); }},
        {"torque saturation 0 with current: linear torque", 3, 20.0,
         [](TMoverParameters& v) { v.MotorParamTable[0].TorqueSatCurrent = 0.0; },
         [](const TMoverParameters& v) { EXPECT_DOUBLE_EQ(v.MotorTorqueNow, 16.0 * v.MotorCurrentNow); }},
        {"negative torque saturation equal to the current", 1, 0.0,
         [](TMoverParameters& v) {
             MakeTenOhmVehicle(v);  // exactly 300 A
             // |300| + (-300) makes the divisor of the torque formula exactly 0, which works only
             // because the current is exactly 300 A.
             v.MotorParamTable[0].TorqueSatCurrent = -300.0;
         },
         [](const TMoverParameters& v) {
             EXPECT_EQ(v.MotorCurrentNow, 300.0);
             EXPECT_EQ(v.MotorTorqueNow, 0.0);
         }},
        {"no motors in series with current flowing", 3, 20.0,
         [](TMoverParameters& v) { v.RList[3].SeriesMotors = 0; },
         [](const TMoverParameters& v) { EXPECT_GT(v.MotorCurrentNow, 0.0); }},
        {"wheel diameter 0", 5, 20.0, [](TMoverParameters& v) { v.WheelDia = 0.0; },
         [](const TMoverParameters& v) {
             EXPECT_EQ(v.WheelForce, 0.0);
             EXPECT_EQ(v.TractiveForce, 0.0);
         }},
        {"negative discriminant", 5, 20.0,
         [](TMoverParameters& v) { v.MotorParamTable[0].EmfSatCurrent = -5000.0; },
         [](const TMoverParameters& v) { EXPECT_EQ(v.MotorCurrentNow, 0.0); }},
        {"ventilation without an overcurrent threshold: full fan", 1, 0.0,
         [](TMoverParameters& v) { v.ImaxLo = 0; },
         [](const TMoverParameters& v) { EXPECT_NEAR(v.FanRevs, v.RVentnmax * (1.0 - 0.992 * 0.992 * 0.992), 1e-9); }},
        {"main position 64 is the last row of the resistor list", 64, 20.0,
         [](TMoverParameters& v) { v.RList[64] = v.RList[3]; },
         [](const TMoverParameters& v) { EXPECT_GT(v.MotorCurrentNow, 0.0); }},
        {"main position 65 lies beyond the resistor list", 65, 20.0,
         [](TMoverParameters& v) { v.RList[0] = v.RList[64] = v.RList[3]; },
         [](const TMoverParameters& v) { EXPECT_EQ(v.MotorCurrentNow, 0.0); }},
        {"main position beyond the resistor list: no motor connected", 200, 20.0, nullptr,
         [](const TMoverParameters& v) {
             EXPECT_EQ(v.MotorCurrentNow, 0.0);
             EXPECT_FALSE(v.ResistorsActive);
             EXPECT_EQ(v.TractiveForce, 0.0);
         }},
        {"secondary position beyond the motor table: no torque", 5, 20.0,
         [](TMoverParameters& v) { v.SecondaryPositionReached = 9; },
         [](const TMoverParameters& v) {
             EXPECT_EQ(v.MotorTorqueNow, 0.0);
             EXPECT_EQ(v.TractiveForce, 0.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomEventsSwitch enabled(false);
        RandomFeed feed({}, 0.999);  // every over-threshold test draws and misses
        TMoverParameters v;
        MakeSeriesMotorVehicle(v, c.position);
        v.ImaxSelected = 100000;  // keeps the overload relay and the overcurrent test quiet
        // Setup runs after the builder so that it can override any field. MakeTenOhmVehicle
        // rebuilds the vehicle and puts ImaxSelected back to 700, still above the 300 A of that
        // case. One case has no setup, and calling an empty std::function would throw.
        if (c.setup) c.setup(v);
        // The wheel speed is derived from the vehicle, so this has to follow setup, which may have
        // set the wheel diameter to 0.
        SetSpeed(v, c.kmh);
        v.MotorVoltage = 3000.0;
        // Several steps let the results of one, such as TotalCurrent and PhaseAngle, feed the
        // next, where a NaN would spread.
        for (int step = 0; step < 3; ++step) {
            const double force = ComputeTractiveForce(v, Dt);
            EXPECT_TRUE(std::isfinite(force));
            // The returned force can be finite while a stored field is not, so the running state
            // is checked as well; a failure prints the name of the field.
            EXPECT_EQ(FirstNonFinite(v), "");
        }
        if (c.check) c.check(v);
        // Nothing is over a threshold here; with no motors in series the
        // over-voltage test would otherwise divide by 0 and draw.
        EXPECT_EQ(feed.Draws(), 0u);
    }
}
