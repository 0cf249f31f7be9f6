// The integration of a run against closed forms: constant force, stopping on
// a constant retarding force, the balance speed on a gradient, two vehicles
// sharing a pull through their coupler, and the energy balance of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::DumbForce;
using run_support::LoadExample;
using run_support::MakePlainVehicle;
using run_support::TrainOf;
using run_support::UniformRoute;

constexpr double kDt = 0.01;  // s
// Resistance of a plain vehicle while moving: R(v)/m = A0 + B·v².
constexpr double kRollingA0 = 2.0 * Gravity / 1000.0;            // m/s²
constexpr double kRollingB = 0.015 / 10.0 * Gravity / 1000.0;    // 1/m

// Steps a train n times on a route (no driver: the controls stay as set).
void StepMany(Train& train, MotionState& motion, const Route& route, int steps, const TrackSettings& track = {}) {
    for (int i = 0; i < steps; ++i) StepTrain(train, motion, route, track, kDt);
}

// The share of a plain vehicle's inertia that its laden mass is: m / (m + m_rot)
// with m_rot = 4 axles · 1000 kg·m² · (2 / 1 m)² = 16 t by hand; 1 without
// rotating masses.
double InertiaShare(double massKg, bool rotating) { return rotating ? massKg / (massKg + 16000.0) : 1.0; }

double Displacement(const Train& train, const MotionState& motion, std::size_t i) {
    return train.Vehicles[i]->Position.X - motion.StartX[i];
}

TEST(RunPhysics, ConstantForceMovesTheVehicleAsTheClosedFormSays) {
    // dv/dt = f·(a0 − B·v²) with a0 = F/m − A0 (the resistance subtracted
    // exactly) and f = m/(m + m_rot) the share of the inertia that is
    // translation:  v(t) = √(a0/B)·tanh(f·√(a0·B)·t),
    //               x(t) = ln(cosh(f·√(a0·B)·t))/(f·B),
    // so the time to any speed grows by exactly the mass factor 1/f.
    struct Case {
        const char* name;
        double mass;   // kg
        double ftmax;  // N
    };
    const Case cases[] = {
        {"light, strong pull", 40000.0, 30000.0},
        {"heavy, weak pull", 120000.0, 20000.0},
    };
    for (const Case& c : cases) {
        for (const bool rotating : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rotating ? ", rotating masses" : ""));
            std::vector<std::unique_ptr<TMoverParameters>> records;
            records.push_back(MakePlainVehicle(c.mass, c.ftmax));
            Train train = TrainOf(records);
            MotionState motion = StartMotion(train);
            TrackSettings track;
            track.RotatingMasses = rotating;
            StepMany(train, motion, UniformRoute(0.0), 6000, track);
            ASSERT_NEAR(motion.TimeS, 60.0, 1e-9);
            const double f = InertiaShare(c.mass, rotating);
            EXPECT_DOUBLE_EQ(MassFactor(*train.Vehicles[0]), c.mass / InertiaShare(c.mass, true) / c.mass);
            const double a0 = DumbForce(c.ftmax) / c.mass - kRollingA0;
            const double k = f * std::sqrt(a0 * kRollingB);
            const double v = std::sqrt(a0 / kRollingB) * std::tanh(k * 60.0);
            const double x = std::log(std::cosh(k * 60.0)) / (f * kRollingB);
            EXPECT_NEAR(motion.Speed[0], v, 1e-4 * v);
            EXPECT_NEAR(Displacement(train, motion, 0), x, 1e-4 * x);
            // Without the resistance the same figures are f·F·t/m, to within the drag's share.
            EXPECT_NEAR(motion.Speed[0], f * a0 * 60.0, 0.05 * f * a0 * 60.0);
        }
    }
}

TEST(RunPhysics, AConstantRetardingForceStopsTheVehicleInTheClosedFormDistance) {
    // A climb of g ‰ retards with the constant force m·g·9.81/1000; with the
    // resistance dv/dt = −f·(A + B·v²), A = (g + 2)·9.81/1000 and f the
    // translation's share of the inertia:
    //   s = ln(1 + B·v0²/A)/(2·f·B)   (v0²/(2·f·A) as B goes to 0)
    struct Case {
        const char* name;
        double gradient;  // ‰
        double v0;        // m/s
    };
    const Case cases[] = {
        {"steep climb from 36 km/h", 40.0, 10.0},
        {"gentle climb from 72 km/h", 10.0, 20.0},
    };
    for (const Case& c : cases) {
        for (const bool rotating : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rotating ? ", rotating masses" : ""));
            std::vector<std::unique_ptr<TMoverParameters>> records;
            records.push_back(MakePlainVehicle(60000.0));
            Train train = TrainOf(records);
            train.Vehicles[0]->Velocity = c.v0;
            MotionState motion = StartMotion(train);
            TrackSettings track;
            track.RotatingMasses = rotating;
            int steps = 0;
            while (train.Vehicles[0]->Velocity > 0.0 && steps < 100000) {
                StepMany(train, motion, UniformRoute(c.gradient), 1, track);
                ++steps;
            }
            ASSERT_EQ(train.Vehicles[0]->Velocity, 0.0);
            const double f = InertiaShare(60000.0, rotating);
            const double a = (c.gradient + 2.0) * Gravity / 1000.0;
            const double expected = std::log(1.0 + kRollingB * c.v0 * c.v0 / a) / (2.0 * f * kRollingB);
            EXPECT_NEAR(Displacement(train, motion, 0), expected, 0.01 * expected);
            EXPECT_NEAR(Displacement(train, motion, 0), c.v0 * c.v0 / (2.0 * f * a),
                        0.05 * c.v0 * c.v0 / (2.0 * f * a));
        }
    }
}

TEST(RunPhysics, AVehicleAtRestStaysThereWhileTheForceIsBelowTheStartingResistance) {
    // 2 ‰ downhill pushes with less than the 2.5 ‰ starting resistance; 3 ‰ more.
    for (const double downhill : {2.0, 3.0}) {
        SCOPED_TRACE(downhill);
        std::vector<std::unique_ptr<TMoverParameters>> records;
        records.push_back(MakePlainVehicle(50000.0));
        Train train = TrainOf(records);
        MotionState motion = StartMotion(train);
        StepMany(train, motion, UniformRoute(-downhill), 500);
        if (downhill < 2.5) {
            EXPECT_EQ(Displacement(train, motion, 0), 0.0);
        } else {
            EXPECT_GT(Displacement(train, motion, 0), 0.0);
        }
    }
}

TEST(RunPhysics, TheTrainSettlesAtTheBalanceSpeedOfItsGradient) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    const auto loaded = run_support::LoadedFreightWagon(ROLVEGA_EXAMPLES);
    ASSERT_TRUE(loco && wagon && loaded);
    struct Case {
        const char* name;
        double gradient;  // ‰
        int wagons;
        const TMoverParameters* wagon;
        bool fromAbove;   // entering the climb at 100 km/h from a level run, else starting on it
    };
    // Trains heavy enough to settle below the wagons' Vmax of 100 km/h.
    const Case cases[] = {
        {"20 empty on 10 per mille from a stand", 10.0, 20, wagon.get(), false},
        {"30 empty on 5 per mille from a stand", 5.0, 30, wagon.get(), false},
        {"10 loaded on 20 per mille from a stand", 20.0, 10, loaded.get(), false},
        {"10 loaded on 20 per mille entered at speed", 20.0, 10, loaded.get(), true},
        {"20 loaded on 10 per mille from a stand", 10.0, 20, loaded.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const TMoverParameters*> records{loco.get()};
        for (int i = 0; i < c.wagons; ++i) records.push_back(c.wagon);
        Train train = AssembleTrain(records);
        const BalanceResult expected =
            BalanceSpeed(train, c.gradient, DefaultLineVoltageV, DriverSettings{}, TrackSettings{}.RailFriction);
        ASSERT_EQ(expected.Outcome, BalanceResult::Kind::Balanced);
        // A train gathering speed on the gradient settles at the lower
        // balance where there is one; one entering faster at the highest.
        const double settles = c.fromAbove ? expected.SpeedKmh : expected.FromBelowKmh.value_or(expected.SpeedKmh);
        RunSettings settings;
        settings.Driving.TargetSpeedKmh = 100.0;  // the train's Vmax: full power throughout
        settings.Limits.TimeS = 2000.0;
        Route route = UniformRoute(c.gradient);
        if (c.fromAbove) {
            route.Stretches = {RouteStretch{0.0, 0.0, 500.0, DefaultLineVoltageV},
                               RouteStretch{8000.0, c.gradient, 500.0, DefaultLineVoltageV}};
        }
        ASSERT_EQ(CheckRunSettings(settings, train, route), "");
        TrainRun run(std::move(train), route, settings);
        while (run.Advance(10000)) {
        }
        ASSERT_EQ(run.Summarise().End, RunEnd::ReachedTime) << run.Summarise().EndMessage;
        const RunSample& last = run.Samples().back();
        if (!expected.FromBelowKmh || c.fromAbove) {
            EXPECT_EQ(last.MainPosition, expected.MainPosition);
            EXPECT_EQ(last.SecondaryPosition, expected.SecondaryPosition);
        }
        EXPECT_NEAR(last.SpeedKmh, settles, 1.0);
        EXPECT_NEAR(last.AccelerationMs2, 0.0, 1e-3);
    }
}

// The coupler force behind the front of two equal vehicles, front pulling.
std::vector<double> CouplerForces(double beta, bool coupled, double seconds) {
    std::vector<std::unique_ptr<TMoverParameters>> records;
    records.push_back(MakePlainVehicle(50000.0, 40000.0));
    records.push_back(MakePlainVehicle(50000.0));
    for (auto& r : records) {
        for (CouplerParams& c : r->CouplerPair) c.beta = beta;
    }
    Train train = TrainOf(records);
    if (!coupled) UncoupleVehicles(train.Vehicles[0], train.Vehicles[1]);
    MotionState motion = StartMotion(train);
    std::vector<double> forces;
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
        StepTrain(train, motion, UniformRoute(0.0), TrackSettings{}, kDt);
        forces.push_back(CouplerForce(train, 0));
        if (!coupled) {
            EXPECT_EQ(train.Vehicles[1]->CouplerPair[0].LinkForce, 0.0);
            EXPECT_EQ(train.Vehicles[1]->Velocity, 0.0);
        }
    }
    return forces;
}

// Largest deviation from value among forces[from, to) (indices in steps).
double Swing(const std::vector<double>& forces, double value, double fromS, double toS) {
    double swing = 0.0;
    for (auto i = static_cast<std::size_t>(fromS / kDt); i < static_cast<std::size_t>(toS / kDt); ++i) {
        swing = std::max(swing, std::fabs(forces[i] - value));
    }
    return swing;
}

TEST(RunPhysics, TwoEqualVehiclesShareThePullThroughTheirCoupler) {
    const double half = DumbForce(40000.0) / 2.0;
    // Damped: after the oscillation has died out the coupler carries half the pull.
    const std::vector<double> damped = CouplerForces(0.01, true, 40.0);
    EXPECT_NEAR(damped.back(), half, 0.01 * half);
    EXPECT_LT(Swing(damped, half, 30.0, 40.0), 0.01 * half);
    // ... and the oscillation decays: late swings are a fraction of the first.
    EXPECT_LT(Swing(damped, half, 10.0, 12.0), 0.5 * Swing(damped, half, 0.0, 2.0));
    // Undamped: the scheme neither damps nor pumps the spring.
    const std::vector<double> undamped = CouplerForces(0.0, true, 40.0);
    const double early = Swing(undamped, half, 0.0, 2.0);
    EXPECT_GT(Swing(undamped, half, 38.0, 40.0), 0.8 * early);
    EXPECT_LT(Swing(undamped, half, 38.0, 40.0), 1.05 * early);
    // Unlinked: no force ever, and the rear vehicle stays where it is.
    const std::vector<double> unlinked = CouplerForces(0.0, false, 5.0);
    EXPECT_TRUE(std::all_of(unlinked.begin(), unlinked.end(), [](double f) { return f == 0.0; }));
}

TEST(RunPhysics, TheWorkOfTheTractiveForceIsTheEnergyGainedPlusTheWorkOfResistanceAndBrakes) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    struct Case {
        const char* name;
        double gradient;  // ‰
        double brakeAt;   // m, negative: no brake
    };
    const Case cases[] = {
        {"level, accelerating", 0.0, -1.0},
        {"climb, accelerating", 8.0, -1.0},
        {"level, then braking to a stop", 0.0, 1500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const TMoverParameters*> records{loco.get(), wagon.get(), wagon.get(), wagon.get()};
        Train train = AssembleTrain(records);
        const Route route = UniformRoute(c.gradient);
        RunSettings settings;
        settings.Driving.TargetSpeedKmh = 70.0;
        settings.Driving.BrakeAtM = c.brakeAt;
        settings.Limits.TimeS = 300.0;
        TrainRun run(std::move(train), route, settings);
        const double before = TrainMechanicalEnergy(run.CurrentTrain(), run.Motion(), route);
        while (run.Advance(10000)) {
        }
        const MotionState& m = run.Motion();
        const double gained = TrainMechanicalEnergy(run.CurrentTrain(), m, route) - before;
        ASSERT_GT(m.TractionWorkJ, 0.0);
        EXPECT_NEAR(m.TractionWorkJ, gained + m.RetardingWorkJ, 0.01 * m.TractionWorkJ);
    }
}

}  // namespace

namespace {

TEST(RunPhysics, EachSampleVehiclesMassFactorIsItsWheelsetsByHand) {
    // m_rot = axles · AIM · (2 / D)², by hand from each file's Wheels: line.
    struct Case {
        const char* file;
        double factor;
    };
    const Case cases[] = {
        {"loco_ep3000", (80000.0 + 4 * 1200.0 * 2.56) / 80000.0},                     // D 1.25 m: 1.1536
        {"wagon_freight", (22000.0 + 4 * 350.0 * 4.7258979) / 22000.0},               // D 0.92 m: 1.3007
        {"coach_passenger", (40000.0 + 4 * 400.0 * 4.7258979) / 40000.0},             // 1.1890
        {"shunter_dumb", (24000.0 + 2 * 300.0 * 5.5363322) / 24000.0},                // axles B, D 0.85 m: 1.1384
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto v = LoadExample(ROLVEGA_EXAMPLES, c.file);
        ASSERT_TRUE(v);
        EXPECT_NEAR(MassFactor(*v), c.factor, 1e-6);
    }
    // The train's: the sample locomotive and ten wagons, 1.262.
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < 10; ++i) records.push_back(wagon.get());
    EXPECT_NEAR(TrainMassFactor(AssembleTrain(records)), (300000.0 + 12288.0 + 10 * 6616.2570) / 300000.0, 1e-6);
}

TEST(RunPhysics, TheEnergyDrawnIsAccountedForPartByPart) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < 10; ++i) records.push_back(wagon.get());
    struct Case {
        const char* name;
        std::string route;
        std::vector<RouteStop> stops;
    };
    const Case cases[] = {
        {"the sample climb with two stops", "0,0,80\n2000,10,80\n6000,0,80\n10000,0,80\n",
         {{3000.0, 45.0}, {7000.0, 30.0}}},
        {"the sample descent", "0,0,60\n1000,-25,60\n7000,0,60\n8000,0,60\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        std::string error;
        ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n" + c.route, "r.csv", route, error));
        Train train = AssembleTrain(records);
        RunSettings settings;
        settings.Dt = AutomaticTimeStep(train);
        settings.Driving.Stops = c.stops;
        TrainRun run(std::move(train), route, settings);
        while (run.Advance(20000)) {
        }
        const RunSummary s = run.Summarise();
        ASSERT_TRUE(RunCompleted(s.End)) << s.EndMessage;
        const MotionState& m = run.Motion();
        // The branch equation U = R_total·I + E, summed over the run: what
        // the resistors, the copper and the motors' EMF take is what was
        // drawn, within 0.5 %.
        const double drawn = m.LineEnergyJ;
        ASSERT_GT(drawn, 0.0);
        EXPECT_NEAR(m.ResistorEnergyJ + m.CopperEnergyJ + m.EmfEnergyJ, drawn, 0.005 * drawn);
        // The parts add up to the drawn energy; the rest is what the EMF
        // power does not give as tractive work.
        const EnergyParts& e = s.Energy;
        EXPECT_NEAR(e.TractionKWh + e.ResistorsKWh + e.CopperKWh + e.RestKWh, e.DrawnKWh, 1e-9 * e.DrawnKWh);
        EXPECT_NEAR(e.RestKWh, (m.EmfEnergyJ - m.TractionWorkJ) / 3.6e6, 0.005 * e.DrawnKWh);
        EXPECT_GT(e.ResistorsKWh, 0.0);
        EXPECT_GT(e.CopperKWh, 0.0);
        EXPECT_LT(e.TractionKWh, e.DrawnKWh);
        // Section by section, the same parts add up to the run's.
        EnergyParts sum;
        for (const TimetableSection& section : s.Sections) {
            EXPECT_NEAR(section.Energy.DrawnKWh, section.EnergyKWh, 1e-12);
            sum.DrawnKWh += section.Energy.DrawnKWh;
            sum.ResistorsKWh += section.Energy.ResistorsKWh;
            sum.CopperKWh += section.Energy.CopperKWh;
            sum.TractionKWh += section.Energy.TractionKWh;
        }
        EXPECT_NEAR(sum.DrawnKWh, e.DrawnKWh, 1e-9 * e.DrawnKWh);
        EXPECT_NEAR(sum.ResistorsKWh, e.ResistorsKWh, 1e-9 * e.DrawnKWh);
        EXPECT_NEAR(sum.CopperKWh, e.CopperKWh, 1e-9 * e.DrawnKWh);
        // Tractive work is done only on the way, so the sections hold all of it.
        EXPECT_NEAR(sum.TractionKWh, e.TractionKWh, 1e-3 * e.DrawnKWh);
    }
}

}  // namespace

namespace {

TEST(RunPhysics, AFullBrakeApplicationIsTheSameAtAnyStepWheelLocksIncluded) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < 10; ++i) records.push_back(wagon.get());
    // The empty wagons' blocks hold more than their wheels' adhesion at low
    // speed, so their wheels lock on the way down from 80 km/h.
    struct Stop {
        StopResult result;
        int lockedInSeries = 0;  // the most vehicles the series counts as locked at once
    };
    auto brake = [&](double dt, bool rotating) {
        Train train = AssembleTrain(records);
        RunSettings settings;
        settings.Dt = dt;
        settings.SampleIntervalS = dt;
        settings.Driving.TargetSpeedKmh = 80.0;
        settings.Driving.BrakeAtM = 3000.0;
        settings.Track.RotatingMasses = rotating;
        EXPECT_EQ(CheckRunSettings(settings, train, DefaultRoute()), "");
        Stop stop;
        TrainRun run(std::move(train), DefaultRoute(), settings, [&stop](const RunSample& row) {
            stop.lockedInSeries = std::max(stop.lockedInSeries, row.LockedVehicles);
        });
        while (run.Advance(20000)) {
        }
        const RunSummary s = run.Summarise();
        EXPECT_EQ(s.End, RunEnd::Stopped) << s.EndMessage;
        if (s.BrakeStop) stop.result = *s.BrakeStop;
        return stop;
    };
    for (const bool rotating : {true, false}) {
        SCOPED_TRACE(rotating ? "rotating masses" : "without rotating masses");
        const Stop coarse = brake(DefaultTimeStep, rotating);
        const Stop fine = brake(0.001, rotating);
        ASSERT_TRUE(coarse.result.Stopped && fine.result.Stopped);
        EXPECT_NEAR(coarse.result.FromSpeedKmh, 80.0, 1.5);
        EXPECT_NEAR(coarse.result.DistanceM, fine.result.DistanceM, 0.01 * fine.result.DistanceM);
        EXPECT_NEAR(coarse.result.TimeS, fine.result.TimeS, 0.01 * fine.result.TimeS);
        EXPECT_EQ(coarse.result.LockedVehicles, 10);  // every wagon, never the locomotive
        EXPECT_GT(coarse.lockedInSeries, 0);
        // Stopping from 80 km/h at a mean 0.8 to 1 m/s²: 250 to 310 m.
        EXPECT_GT(coarse.result.DistanceM, 230.0);
        EXPECT_LT(coarse.result.DistanceM, 330.0);
    }
}

}  // namespace
