// The driver: switching on, notching up on the current rule, field shunting,
// holding a speed and braking to a stop, all through the model's controls and
// commands, so a second locomotive follows through the relay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;
using run_support::UniformRoute;

// The driver and the train are advanced by this same step, so a row's timings are exact only to
// within one step.
constexpr double kDt = 0.01;  // s

// One step as the driver and the train saw it.
struct TraceRow {
    // Taken at the start of the step, when the driver acts, while the speed and distance below
    // belong to its end.
    double timeS = 0.0;
    double speedKmh = 0.0;      // after the step
    double distanceM = 0.0;     // after the step
    double currentBefore = 0.0; // A, the driving vehicle's motor current when the driver acted
    int main = 0;               // driving vehicle, after the driver acted
    int secondary = 0;
    int secondMain = -1;        // the second locomotive (-1: none)
    int secondSecondary = -1;
    // Covers every vehicle, wagons included, so it turns true only once the command has gone down
    // the whole train.
    bool allSwitchedOn = false;
    bool allForward = false;
    bool pendingEmpty = true;   // no command left pending (but the brake setting)
    double lowestCylinder = 0.0;  // fraction of MaxBP, over the vehicles with an air brake
    DriverPhase phase = DriverPhase::Prepare;
    int brakeSetting = 0;
};
using Trace = std::vector<TraceRow>;

// The cases fill this by position, as in {2, 3, 60.0, -1.0, 5.0}, so reordering the fields would
// silently change them. Cases without a stop pass -1 as the braking point.
struct TrainSetup {
    int locos = 1;
    int wagons = 5;
    double target = 60.0;      // km/h
    double brakeAt = -1.0;     // m
    double seconds = 200.0;
};

Trace Drive(const TrainSetup& setup) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> records;
    // The same record is listed several times; the pointers stay valid because the loaded records
    // live until the function returns. Locomotives go in first, which makes the front vehicle the
    // driving one and Vehicles[1] the second locomotive.
    for (int i = 0; i < setup.locos; ++i) records.push_back(loco.get());
    for (int i = 0; i < setup.wagons; ++i) records.push_back(wagon.get());
    Train train = AssembleTrain(records);
    MotionState motion = StartMotion(train);
    Driver driver;
    driver.Settings.TargetSpeedKmh = setup.target;
    driver.Settings.BrakeAtM = setup.brakeAt;
    const Route route = UniformRoute(0.0);
    Trace trace;
    // The driver's own stop ends the trace early; otherwise the set time does, so the last row is
    // either the standstill or the end of the period.
    while (motion.TimeS < setup.seconds && driver.Phase != DriverPhase::Stopped) {
        TraceRow row;
        row.timeS = motion.TimeS;
        const TMoverParameters& driving = *train.Vehicles.front();
        // Read before DriveStep, because the notching rule is checked against the current the
        // driver saw and not one affected by the notch it then made.
        row.currentBefore = std::fabs(driving.MotorCurrentNow);
        DriveStep(driver, train, motion, route, kDt);
        row.main = driving.MainControllerPosition;
        row.secondary = driving.SecondaryControllerPosition;
        if (setup.locos > 1) {
            row.secondMain = train.Vehicles[1]->MainControllerPosition;
            row.secondSecondary = train.Vehicles[1]->SecondaryControllerPosition;
        }
        row.allSwitchedOn = row.allForward = true;
        // Starting at 1.0 and taking the minimum caps the value there, so 1.0 means that no braked
        // cylinder is below its MaxBP. Vehicles with a MaxBP of zero are skipped, which also
        // avoids dividing by zero.
        row.lowestCylinder = 1.0;
        for (const VehicleSlot& v : train.Vehicles) {
            row.allSwitchedOn = row.allSwitchedOn && v->MainSwitchOn;
            row.allForward = row.allForward && v->DirectionLever == 1;
            // A wagon refuses a brake position beyond its BCPN, so the brake
            // command stays pending there and on every vehicle before it whose
            // relay was refused; every other command completes.
            const bool refusedBrake = v->PendingCommand.CommandText == "BrakeCtrl";
            row.pendingEmpty = row.pendingEmpty && (v->PendingCommand.CommandText.empty() || refusedBrake);
            if (v->MaxBP > 0.0) row.lowestCylinder = std::min(row.lowestCylinder, v->CylinderPressure / v->MaxBP);
        }
        row.phase = driver.Phase;
        row.brakeSetting = driving.BrakeCtrlSetting;
        // The train moves only after the controls have been recorded, so a row pairs the driver's
        // action with the speed and distance it led to.
        StepTrain(train, motion, route, TrackSettings{}, kDt);
        row.speedKmh = motion.SpeedMs * 3.6;
        row.distanceM = motion.DistanceM;
        trace.push_back(row);
    }
    return trace;
}

// Checks that hold in every case: the second locomotive's controllers follow
// the driver's at every step, and every command completes along the train.
void CheckRelay(const Trace& trace, const TrainSetup& setup) {
    // A failed ASSERT leaves only this helper, at the first bad row; the case's own check still
    // runs afterwards. With one locomotive the second's fields stay at -1 and are not compared.
    for (const TraceRow& row : trace) {
        if (setup.locos > 1) {
            ASSERT_EQ(row.secondMain, row.main) << "at " << row.timeS << " s";
            ASSERT_EQ(row.secondSecondary, row.secondary) << "at " << row.timeS << " s";
        }
        ASSERT_TRUE(row.pendingEmpty) << "at " << row.timeS << " s";
    }
}

TEST(RunDriver, CasesOfTheDriversControlsAndTheirRelay) {
    // Loaded separately from the train that Drive builds, just for its limits and delays. The
    // checks capture these locals by reference and run within this test.
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    ASSERT_TRUE(loco);
    const int mcpn = loco->MCPN;
    const int scpn = loco->SCPN;
    const double scDelay = loco->SCDelay;
    const double imin = loco->IminSelected;
    struct Case {
        const char* name;
        TrainSetup setup;
        std::function<void(const Trace&)> check;
    };
    const Case cases[] = {
        {"start: main switch after its delay, then the direction, on every vehicle",
         {2, 3, 60.0, -1.0, 5.0},
         [&](const Trace& t) {
             // Rows before the delay must not show the whole train switched on. The moment of
             // switching itself is left open, and the last row then proves that it happened.
             for (const TraceRow& row : t) {
                 if (row.timeS < scDelay) {
                     EXPECT_FALSE(row.allSwitchedOn) << row.timeS;
                 }
             }
             EXPECT_TRUE(t.back().allSwitchedOn);
             EXPECT_TRUE(t.back().allForward);
             EXPECT_EQ(t.back().phase, DriverPhase::Power);
         }},
        {"notch up: one position at a time, after the notch delay, below the notching current",
         {2, 5, 60.0, -1.0, 150.0},
         [&](const Trace& t) {
             // Far enough in the past that the first notch passes the spacing check.
             double lastNotch = -1e9;
             int notches = 0;
             for (std::size_t i = 1; i < t.size(); ++i) {
                 // Both controllers are added together, so going from the last main position to
                 // the first field step counts as one notch like any other. Rows where the sum
                 // holds or falls are skipped.
                 const int before = t[i - 1].main + t[i - 1].secondary;
                 const int after = t[i].main + t[i].secondary;
                 if (after <= before) continue;
                 ++notches;
                 EXPECT_EQ(after, before + 1) << t[i].timeS;
                 // The small tolerance absorbs rounding in times summed up from many steps.
                 EXPECT_GE(t[i].timeS - lastNotch, DriverSettings{}.NotchDelayS - 1e-9) << t[i].timeS;
                 if (before == 0) {
                     // One SCDelay passes before the main switch closes and another before the
                     // first notch; one step is allowed for rounding to the time grid.
                     EXPECT_GE(t[i].timeS, 2.0 * scDelay - kDt) << "the first notch waits SCDelay after the switch";
                 }
                 EXPECT_LT(t[i].currentBefore, imin) << t[i].timeS;
                 lastNotch = t[i].timeS;
             }
             // Guards against an empty pass: without any notches the checks in the loop would not
             // run at all.
             EXPECT_GT(notches, 20);
         }},
        {"field shunting: only after the last main position, up to the last step",
         {2, 0, 120.0, -1.0, 300.0},
         [&](const Trace& t) {
             int highest = 0;
             for (const TraceRow& row : t) {
                 if (row.secondary > 0) {
                     EXPECT_EQ(row.main, mcpn) << row.timeS;
                 }
                 highest = std::max(highest, row.secondary);
             }
             // Together with the loop this shows that the last field step is really reached and
             // that none is used below the last main position. The train has no wagons and a high
             // target so that it gets that far.
             EXPECT_EQ(highest, scpn);
         }},
        {"hold speed: notches back through the running positions above the target and keeps near it",
         {1, 5, 50.0, -1.0, 400.0},
         [&](const Trace& t) {
             bool reached = false;
             bool notchedBack = false;
             for (std::size_t i = 1; i < t.size(); ++i) {
                 // Once set, this stays set. The speed limits apply only from here on, as the run
                 // up from standstill would break the lower one.
                 if (t[i].speedKmh >= 50.0 - DriverSettings{}.HoldBandKmh) reached = true;
                 if (!reached) continue;
                 EXPECT_GT(t[i].speedKmh, 42.0) << t[i].timeS;
                 EXPECT_LT(t[i].speedKmh, 50.0 + DriverSettings{}.HoldBandKmh + 2.0) << t[i].timeS;
                 if (t[i].main + t[i].secondary < t[i - 1].main + t[i - 1].secondary) {
                     notchedBack = true;
                     // Back onto a position without starting resistance, or off.
                     EXPECT_TRUE(t[i].main == 0 || loco->RList[static_cast<std::size_t>(t[i].main)].Resistance <= 0.01)
                         << t[i].timeS;
                 }
             }
             EXPECT_TRUE(reached);
             EXPECT_TRUE(notchedBack);
         }},
        {"brake to a stop: shut off, full brake on every vehicle, stands",
         {2, 5, 60.0, 800.0, 600.0},
         [&](const Trace& t) {
             bool braking = false;
             double brakeStart = 0.0;
             for (const TraceRow& row : t) {
                 if (!braking && row.phase == DriverPhase::Brake) {
                     braking = true;
                     brakeStart = row.timeS;
                     // The metre of slack is wide against one step: at 60 km/h, 0.01 s covers
                     // about 0.17 m.
                     EXPECT_GE(row.distanceM, 800.0 - 1.0);
                 }
                 if (!braking) continue;
                 // These hold from the very row in which braking begins, so shutting off and the
                 // full brake setting must happen in the same driver step as the change of phase.
                 EXPECT_EQ(row.main, 0);
                 EXPECT_EQ(row.secondary, 0);
                 EXPECT_EQ(row.brakeSetting, loco->BCPN);
                 // The cylinders need time to fill, so full pressure is demanded only after the
                 // fill time and a tenth of a second more. The lowest fraction is tested, so one
                 // slow vehicle is enough to fail.
                 if (row.timeS > brakeStart + DriverSettings{}.BrakeFillTimeS + 0.1) {
                     EXPECT_DOUBLE_EQ(row.lowestCylinder, 1.0);
                 }
             }
             ASSERT_TRUE(braking);
             EXPECT_EQ(t.back().phase, DriverPhase::Stopped);
             EXPECT_LT(t.back().speedKmh, StandingSpeedKmh);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace trace = Drive(c.setup);
        // The checks read the last row, which an empty trace does not have.
        ASSERT_FALSE(trace.empty());
        CheckRelay(trace, c.setup);
        c.check(trace);
    }
}

TEST(RunDriver, ACommandReachesEveryCoupledLocomotiveExactlyOnce) {
    // Sanding toggles: a vehicle that ran the command twice would end where it
    // began. (The model passes sanding on only from a vehicle with sand, so
    // the locomotives stand together; the controller commands pass wagons.)
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    // The wagon at index 2 separates the last locomotive from the first two, so the controller
    // commands have to pass through a vehicle that does not drive.
    std::vector<const TMoverParameters*> records{loco.get(), loco.get(), wagon.get(), loco.get()};
    Train train = AssembleTrain(records);
    TMoverParameters& driving = *train.Vehicles[0];
    TMoverParameters& second = *train.Vehicles[1];
    TMoverParameters& third = *train.Vehicles[3];
    // Puts the timer past the switching delay, so the main switch can be closed at once without
    // simulating the wait.
    driving.SwitchingTimer = driving.SCDelay + 1.0;
    ASSERT_TRUE(SetMainSwitch(driving, true));
    EXPECT_TRUE(second.MainSwitchOn);
    EXPECT_TRUE(third.MainSwitchOn);
    // Each pass expects the opposite of the one before, so a command lost on the way shows as well
    // as one run twice. The third locomotive is left out here because the wagon stops this
    // command.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(ToggleSanding(driving));
        EXPECT_EQ(driving.SandingOn, on);
        EXPECT_EQ(second.SandingOn, on);
    }
    ASSERT_TRUE(DirectionUp(driving));
    // Neighbouring values differ and the last goes down, so each command has to change something
    // at both followers. The wagon must have nothing pending either, which shows that it handed
    // the command on.
    for (const int position : {1, 2, 3, 2}) {
        SCOPED_TRACE(position);
        SendCommand(driving, "MainCtrl", position);
        EXPECT_EQ(second.MainControllerPosition, position);
        EXPECT_EQ(third.MainControllerPosition, position);
        for (const VehicleSlot& v : train.Vehicles) EXPECT_TRUE(v->PendingCommand.CommandText.empty());
    }
}

TEST(RunDriver, ATrainTheLocomotiveCannotStartEndsAfterTheStatedTime) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    // The load is set on the record before the train is assembled from it, and all 30 wagons use
    // that one record.
    wagon->CargoAmount = 58;
    wagon->CargoKind = "Coal";
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < 30; ++i) records.push_back(wagon.get());
    RunSettings settings;
    settings.Limits.StallTimeS = 30.0;
    TrainRun run(AssembleTrain(records), UniformRoute(30.0), settings);
    // Advance returns false once the run has ended, so the loop relies on the stall limit to
    // finish.
    while (run.Advance(10000)) {
    }
    const RunSummary summary = run.Summarise();
    EXPECT_EQ(summary.End, RunEnd::CannotStart);
    EXPECT_NE(summary.EndMessage.find("cannot start"), std::string::npos) << summary.EndMessage;
    // The end must come within the stall time plus an allowance of 72 switching delays, and the
    // train must hardly have moved.
    EXPECT_LT(summary.TimeS, 30.0 + 2.0 * 36 * loco->SCDelay);
    EXPECT_LT(summary.DistanceM, 1.0);
}

TEST(RunDriver, AWagonInFrontCannotDriveTheTrain) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    std::vector<const TMoverParameters*> records{wagon.get(), loco.get()};
    TrainRun run(AssembleTrain(records), DefaultRoute(), RunSettings{});
    // The front vehicle is the one that drives, so the locomotive behind the wagon does not help:
    // the first call already returns false, and the summary gives the reason.
    EXPECT_FALSE(run.Advance(10));
    EXPECT_EQ(run.Summarise().End, RunEnd::NoControl);
}

}  // namespace
