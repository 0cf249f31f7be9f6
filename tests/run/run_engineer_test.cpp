// Runs checked as a traction engineer checks them by hand: a train that
// cannot hold its grade stands and never rolls back, the front enters a lower
// limit at or below it, a descent is held at its limit, stops are made within
// 2 m with their dwell and the timetable adds up, the work of the tractive
// force balances against kinetic, potential, resistance and brake work and
// never exceeds the energy drawn, every engine kind runs, the time step is
// chosen pair by pair, and vehicles a run cannot use are refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;
using run_support::MakePlainVehicle;
using run_support::TrainOf;
using run_support::UniformRoute;

struct Samples {
    std::unique_ptr<TMoverParameters> loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::unique_ptr<TMoverParameters> shunter = LoadExample(ROLVEGA_EXAMPLES, "shunter_dumb");
    std::unique_ptr<TMoverParameters> coach = LoadExample(ROLVEGA_EXAMPLES, "coach_passenger");
    std::unique_ptr<TMoverParameters> loaded = run_support::LoadedFreightWagon(ROLVEGA_EXAMPLES);
    std::vector<const TMoverParameters*> Train(const TMoverParameters* front, int wagons,
                                               const TMoverParameters* wagonRecord = nullptr) const {
        std::vector<const TMoverParameters*> records{front};
        for (int i = 0; i < wagons; ++i) records.push_back(wagonRecord ? wagonRecord : wagon.get());
        return records;
    }
};

const Samples& Sample() {
    static const Samples samples;
    return samples;
}

Route RouteOf(const std::string& rows) {
    Route route;
    std::string error;
    EXPECT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n" + rows, "test.csv", route, error)) << error;
    return route;
}

struct Outcome {
    RunSummary summary;
    std::vector<RunSample> samples;
};

// Runs to its end, recording every step when everyStep is set.
Outcome RunOf(const std::vector<const TMoverParameters*>& records, const Route& route, RunSettings settings,
            bool everyStep = false) {
    Train train = AssembleTrain(records);
    settings.Dt = AutomaticTimeStep(train);
    if (everyStep) settings.SampleIntervalS = settings.Dt;
    EXPECT_EQ(TrainRunProblem(train), "");
    EXPECT_EQ(CheckRunSettings(settings, train, route), "");
    TrainRun run(std::move(train), route, settings);
    while (run.Advance(20000)) {
    }
    return Outcome{run.Summarise(), run.Samples()};
}

TEST(RunEngineer, ATrainThatCannotHoldItsGradeStandsAndNeverRollsBack) {
    const Samples& s = Sample();
    const TMoverParameters* loaded = s.loaded.get();
    struct Case {
        const char* name;
        int wagons;
        const TMoverParameters* wagon;
        std::string route;
        RunEnd end;
    };
    // At a stand the sample locomotive gives at most about 309 kN within its
    // relay margin (sanded, its adhesion would give 339 kN): a train needing
    // more cannot start, one that climbs onto such a gradient stalls there.
    const Case cases[] = {
        {"20 loaded up 25 per mille after a level run: stalls on the climb", 20, loaded, "0,0,80\n3000,25,80\n8000,0,80\n",
         RunEnd::Stalled},
        {"10 loaded on 40 per mille from the start: cannot start", 10, loaded, "0,40,80\n3000,0,80\n",
         RunEnd::CannotStart},
        {"10 empty on 50 per mille: climbs", 10, nullptr, "0,50,80\n3000,0,80\n", RunEnd::ReachedDistance},
        {"10 loaded on 20 per mille: climbs", 10, loaded, "0,20,80\n3000,0,80\n", RunEnd::ReachedDistance},
        {"20 loaded on 10 per mille: climbs", 20, loaded, "0,10,80\n3000,0,80\n", RunEnd::ReachedDistance},
        {"29 empty up 30 per mille after a level run: climbs", 29, nullptr, "0,0,80\n3000,30,80\n8000,0,80\n",
         RunEnd::ReachedDistance},
        {"one wagon on 30 per mille: starts without rolling back", 1, nullptr, "0,30,80\n3000,0,80\n",
         RunEnd::ReachedDistance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunOf(s.Train(s.loco.get(), c.wagons, c.wagon), RouteOf(c.route), RunSettings{});
        EXPECT_EQ(o.summary.End, c.end) << o.summary.EndMessage;
        EXPECT_EQ(RunCompleted(o.summary.End), c.end == RunEnd::ReachedDistance);
        double front = 0.0;
        for (const RunSample& row : o.samples) {
            ASSERT_GE(row.SpeedKmh, 0.0) << row.TimeS;
            ASSERT_GE(row.DistanceM, front - 1e-9) << "rolled back at " << row.TimeS << " s";
            front = row.DistanceM;
        }
        if (c.end == RunEnd::Stalled) {
            EXPECT_NE(o.summary.EndMessage.find("on the 25 \u2030 climb"), std::string::npos) << o.summary.EndMessage;
            EXPECT_GT(o.summary.DistanceM, 3000.0);
            EXPECT_LT(o.summary.TopSpeedKmh, 81.0);
        }
        if (!RunCompleted(c.end)) {
            // The message says what the locomotives give and what the train needs, in that order.
            EXPECT_NE(o.summary.EndMessage.find("the locomotives give at most"), std::string::npos)
                << o.summary.EndMessage;
            EXPECT_NE(o.summary.EndMessage.find("the train needs"), std::string::npos) << o.summary.EndMessage;
        }
        if (c.end == RunEnd::CannotStart) {
            EXPECT_LT(o.summary.DistanceM, 0.5);
        }
    }
}

TEST(RunEngineer, TheFrontEntersALowerLimitAtOrBelowIt) {
    const Samples& s = Sample();
    struct Case {
        const char* name;
        std::string route;
        double lowerStartM;
        double lowerLimitKmh;
    };
    const Case cases[] = {
        {"120 to 60 km/h, then 8 per mille down", "0,0,120\n5000,-8,60\n9000,0,60\n", 5000.0, 60.0},
        {"100 to 40 km/h on 10 per mille down", "0,-10,100\n4000,-10,40\n9000,0,60\n", 4000.0, 40.0},
        {"125 to 30 km/h on the level", "0,0,125\n3000,0,30\n9000,0,60\n", 3000.0, 30.0},
        {"100 to 50 km/h on 5 per mille up", "0,5,100\n2500,5,50\n9000,0,60\n", 2500.0, 50.0},
    };
    for (const Case& c : cases) {
        for (const int wagons : {1, 29}) {
            SCOPED_TRACE(std::string(c.name) + ", wagons " + std::to_string(wagons));
            const Outcome o = RunOf(s.Train(s.loco.get(), wagons), RouteOf(c.route), RunSettings{}, true);
            ASSERT_EQ(o.summary.End, RunEnd::ReachedDistance) << o.summary.EndMessage;
            const auto entry = std::find_if(o.samples.begin(), o.samples.end(),
                                            [&](const RunSample& row) { return row.DistanceM >= c.lowerStartM; });
            ASSERT_NE(entry, o.samples.end());
            EXPECT_LE(entry->SpeedKmh, c.lowerLimitKmh);
            EXPECT_GT(entry->SpeedKmh, c.lowerLimitKmh - 3.0) << "braked far too early";
            EXPECT_TRUE(o.summary.Overspeeds.empty());
        }
    }
}

TEST(RunEngineer, ADescentIsHeldWithinOneKmhOfItsLimit) {
    const Samples& s = Sample();
    for (const double gradient : {-10.0, -20.0, -30.0}) {
        SCOPED_TRACE(gradient);
        const Outcome o = RunOf(s.Train(s.loco.get(), 10),
                              RouteOf("0," + std::to_string(gradient) + ",60\n8000,0,60\n"), RunSettings{});
        ASSERT_EQ(o.summary.End, RunEnd::ReachedDistance) << o.summary.EndMessage;
        bool reached = false;
        for (const RunSample& row : o.samples) {
            ASSERT_LE(row.SpeedKmh, 60.0 + OverspeedToleranceKmh) << row.TimeS;
            reached = reached || row.SpeedKmh >= 58.0;
            if (reached) {
                ASSERT_GE(row.SpeedKmh, 55.0) << "held far below the limit at " << row.TimeS;
            }
        }
        EXPECT_TRUE(reached);
        EXPECT_TRUE(o.summary.Overspeeds.empty());
        EXPECT_GT(o.summary.BrakeWorkKWh, 0.0);
    }
}

TEST(RunEngineer, WhereTheBrakesCannotHoldTheLimitTheSummaryNamesTheOverspeed) {
    // Unbraked wagons on 30 per mille down: the locomotive's brake alone
    // cannot hold 60 km/h.
    const Samples& s = Sample();
    TMoverParameters unbraked = *s.wagon;
    unbraked.MaxBP = 0.0;
    const Outcome o = RunOf(s.Train(s.loco.get(), 20, &unbraked), RouteOf("0,-30,60\n6000,0,60\n"), RunSettings{});
    ASSERT_FALSE(o.summary.Overspeeds.empty());
    const Overspeed& first = o.summary.Overspeeds.front();
    EXPECT_EQ(first.LimitKmh, 60.0);
    EXPECT_GT(first.TopSpeedKmh, 60.0 + OverspeedToleranceKmh);
    EXPECT_GT(first.DurationS, 0.0);
    EXPECT_GE(first.EndM, first.StartM);
    EXPECT_NEAR(first.TopSpeedKmh, o.summary.TopSpeedKmh, 1e-9);
    EXPECT_NE(SummaryText(o.summary).find("Overspeed: "), std::string::npos);
}

TEST(RunEngineer, AStopIsMadeWithinTwoMetresAndStandsItsDwell) {
    const Samples& s = Sample();
    Route climb;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(std::string(ROLVEGA_EXAMPLES) + "route_climb.csv", climb, error)) << error;
    Route withStops;
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh,stop_dwell_s\n0,0,80,\n2500,-10,80,60\n"
                           "5000,0,80,\n",
                           "stops.csv", withStops, error))
        << error;
    struct Case {
        const char* name;
        std::vector<const TMoverParameters*> records;
        Route route;
        std::vector<RouteStop> stops;  // given as --stop
        std::vector<double> dwells;    // of the stops made, in order
    };
    const Case cases[] = {
        {"two stops on the sample route", s.Train(s.loco.get(), 10), climb, {{3000.0, 45.0}, {7000.0, 30.0}},
         {45.0, 30.0}},
        {"a stop of no dwell soon after the start", s.Train(s.loco.get(), 10), UniformRoute(0.0, 80.0), {{500.0, 0.0}},
         {0.0}},
        {"a stop of the route's own at the foot of a descent", s.Train(s.loco.get(), 29), withStops, {}, {60.0}},
        {"the shunter with three wagons", s.Train(s.shunter.get(), 3), UniformRoute(0.0, 40.0), {{1500.0, 20.0}},
         {20.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.Driving.Stops = c.stops;
        if (c.route.LengthM == 0.0) settings.Limits.DistanceM = 3000.0;
        const Outcome o = RunOf(c.records, c.route, settings);
        ASSERT_TRUE(RunCompleted(o.summary.End)) << o.summary.EndMessage;
        const RunSummary& r = o.summary;
        ASSERT_EQ(r.Stops.size(), c.dwells.size());
        double dwellSum = 0.0;
        for (std::size_t i = 0; i < r.Stops.size(); ++i) {
            const StopRecord& stop = r.Stops[i];
            EXPECT_NEAR(stop.StoodAtM, stop.PositionM, StopToleranceM);
            ASSERT_TRUE(stop.DepartureS.has_value());
            EXPECT_NEAR(*stop.DepartureS - stop.ArrivalS, c.dwells[i], r.TimeStepS * 1.5);
            dwellSum += *stop.DepartureS - stop.ArrivalS;
        }
        // The timetable adds up to the run: sections end to end, their
        // running times and the dwells make the run's time, their energy
        // the energy drawn.
        ASSERT_EQ(r.Sections.size(), r.Stops.size() + 1);
        double running = 0.0;
        double energy = 0.0;
        EXPECT_EQ(r.Sections.front().FromM, 0.0);
        for (std::size_t i = 0; i < r.Sections.size(); ++i) {
            running += r.Sections[i].RunningTimeS;
            energy += r.Sections[i].EnergyKWh;
            if (i + 1 < r.Sections.size()) {
                EXPECT_NEAR(r.Sections[i + 1].FromM, r.Sections[i].ToM, 0.05);
                EXPECT_NEAR(r.Sections[i].ToM, r.Stops[i].StoodAtM, 1e-9);
            }
        }
        EXPECT_NEAR(r.Sections.back().ToM, r.DistanceM, 1e-9);
        EXPECT_NEAR(running + dwellSum, r.TimeS, 1e-6);
        EXPECT_NEAR(energy, r.LineEnergyKWh, 1e-9 * std::max(1.0, r.LineEnergyKWh));
    }
}

TEST(RunEngineer, EveryRunBalancesItsWorkAndNeverDoesMoreThanItDraws) {
    const Samples& s = Sample();
    struct Case {
        const char* name;
        std::vector<const TMoverParameters*> records;
        Route route;
        std::vector<RouteStop> stops;
    };
    const Case cases[] = {
        {"the sample train up the sample climb", s.Train(s.loco.get(), 10),
         RouteOf("0,0,80\n2000,10,80\n6000,0,80\n10000,0,80\n"), {}},
        {"held down a descent with the brakes", s.Train(s.loco.get(), 10), RouteOf("0,-20,60\n6000,0,60\n"), {}},
        {"stops and a lower limit", s.Train(s.loco.get(), 20), RouteOf("0,0,100\n3000,0,50\n6000,0,100\n9000,0,100\n"),
         {{2000.0, 30.0}, {7000.0, 30.0}}},
        {"the shunter alone", s.Train(s.shunter.get(), 0), RouteOf("0,5,40\n3000,0,40\n"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.Driving.Stops = c.stops;
        const Outcome o = RunOf(c.records, c.route, settings);
        const RunSummary& r = o.summary;
        ASSERT_EQ(r.End, RunEnd::ReachedDistance) << r.EndMessage;
        EXPECT_LE(r.TractionWorkKWh, r.LineEnergyKWh + 1e-9);  // a run without power does rounding's work only
        // Within 1 % of the largest of the works: on a descent held without
        // power the potential energy is what the brakes take.
        const double accounted = r.KineticEnergyKWh + r.PotentialEnergyKWh + r.ResistanceWorkKWh + r.BrakeWorkKWh;
        EXPECT_NEAR(accounted, r.TractionWorkKWh, 0.01 * std::max(r.TractionWorkKWh, std::fabs(r.PotentialEnergyKWh)));
        // The potential energy by hand: Σ m·g·Δh over the vehicles, about
        // the train's mass times the height of the front's end point.
        EXPECT_NEAR(r.PotentialEnergyKWh, r.TrainMassKg * Gravity * c.route.HeightAt(r.DistanceM) / 3.6e6,
                    0.02 * std::fabs(r.PotentialEnergyKWh) + 0.5);
    }
}

TEST(RunEngineer, EveryEngineKindIsDriven) {
    const Samples& s = Sample();
    for (const int wagons : {0, 3}) {
        SCOPED_TRACE(wagons);
        const Outcome o = RunOf(s.Train(s.shunter.get(), wagons), DefaultRoute(), RunSettings{});
        ASSERT_EQ(o.summary.End, RunEnd::ReachedDistance) << o.summary.EndMessage;
        EXPECT_GT(o.summary.TopSpeedKmh, 0.9 * s.shunter->Vmax);
        EXPECT_LE(o.summary.TopSpeedKmh, s.shunter->Vmax + OverspeedToleranceKmh);
    }
}

TEST(RunEngineer, TheTargetAndTheBalanceSpeedsStayWithinVmax) {
    const Samples& s = Sample();
    RunSettings settings;
    settings.Driving.TargetSpeedKmh = 150.0;
    settings.Limits.DistanceM = 6000.0;
    const Outcome o = RunOf(s.Train(s.loco.get(), 1), UniformRoute(0.0), settings);
    EXPECT_EQ(o.summary.TargetSpeedKmh, s.wagon->Vmax);
    ASSERT_EQ(o.summary.Notes.size(), 1u);
    EXPECT_NE(o.summary.Notes[0].find("above the train's Vmax"), std::string::npos) << o.summary.Notes[0];
    EXPECT_LE(o.summary.TopSpeedKmh, s.wagon->Vmax + OverspeedToleranceKmh);
    ASSERT_FALSE(o.summary.Balance.empty());
    EXPECT_EQ(o.summary.Balance[0].Outcome, BalanceResult::Kind::AboveVmax);
    EXPECT_NE(SummaryText(o.summary).find("above Vmax"), std::string::npos);
}

TEST(RunEngineer, DistancesAreThoseOfTheFrontAndAHigherLimitWaitsForTheRear) {
    const Samples& s = Sample();
    const std::vector<const TMoverParameters*> records = s.Train(s.loco.get(), 29);
    Train train = AssembleTrain(records);
    const double length = TrainLength(train);
    MotionState motion = StartMotion(train);
    const Route route = RouteOf("0,0,60\n2000,0,100\n6000,0,100\n");
    Driver driver;
    for (int i = 0; i < 20000; ++i) {
        DriveStep(driver, train, motion, route, DefaultTimeStep);
        StepTrain(train, motion, route, TrackSettings{}, DefaultTimeStep);
    }
    double gaps = 0.0;
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) gaps += train.Vehicles[i]->CouplerPair[1].Gap;
    EXPECT_DOUBLE_EQ(motion.DistanceM, train.Vehicles.front()->Position.X - motion.StartX.front());
    // The gaps are those of the last coupler pass, one drift before the
    // positions: they differ by at most the pairs' relative drift in a step.
    double drift = 0.0;
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        drift += std::fabs(train.Vehicles[i]->Velocity - train.Vehicles[i + 1]->Velocity) * DefaultTimeStep;
    }
    EXPECT_NEAR(motion.DistanceM - motion.RearM, length + gaps, drift + 1e-9);

    const Outcome o = RunOf(records, route, RunSettings{});
    ASSERT_EQ(o.summary.End, RunEnd::ReachedDistance) << o.summary.EndMessage;
    bool faster = false;
    for (const RunSample& row : o.samples) {
        if (row.DistanceM < 2000.0 + length) {
            ASSERT_LE(row.SpeedKmh, 60.0 + OverspeedToleranceKmh) << "the rear is still in the 60 km/h section";
        }
        faster = faster || row.SpeedKmh > 70.0;
    }
    EXPECT_TRUE(faster);
}

// Two vehicles whose pair has closed-form rates: masses m₁, m₂, springs k on
// both ends, damping β on both ends with the plain force limits (850 kN).
Train PairOf(double m1, double m2, double k, double beta,
             std::vector<std::unique_ptr<TMoverParameters>>& records) {
    records.clear();
    records.push_back(MakePlainVehicle(m1, 10000.0));
    records.push_back(MakePlainVehicle(m2));
    for (auto& r : records) {
        for (CouplerParams& c : r->CouplerPair) {
            c.kB = c.kC = k;
            c.beta = beta;
        }
    }
    return TrainOf(records);
}

// The longest step of a lone pair under the leapfrog with its damper (the
// kick takes the damper half a step late): the root h of
//   h²·K/4 + h·C/2 = StepEnergyShare,  K = k·(1/m₁ + 1/m₂), C = c·(1/m₁ + 1/m₂),
// at most MaxTimeStep.
double PairLimitByHand(double m1, double m2, double k, double c) {
    const double s = 1.0 / m1 + 1.0 / m2;
    const double a = k * s / 4.0;
    const double b = c * s / 2.0;
    const double h = a > 0.0 ? (-b + std::sqrt(b * b + 4.0 * a * StepEnergyShare)) / (2.0 * a) : StepEnergyShare / b;
    return std::min(h, MaxTimeStep);
}

TEST(RunEngineer, TheTimeStepIsChosenPairByPair) {
    struct Case {
        const char* name;
        double m1, m2, k, beta;
        double automatic; // s
    };
    // Damping c = (4·850 kN/2)·β.
    const Case cases[] = {
        {"soft springs: the default step", 50000.0, 50000.0, 5.0e6, 0.0, 0.01},
        {"stiff springs: 0.1 s / 16", 50000.0, 50000.0, 2.0e9, 0.0, 0.1 / 16.0},
        {"strong damping: 0.1 s / 18", 50000.0, 50000.0, 5.0e6, 4.0, 0.1 / 18.0},
        {"a light vehicle behind a heavy one: 0.1 s / 19", 100000.0, 10000.0, 1.0e9, 0.0, 0.1 / 19.0},
        // Spring alone 0.0126 s, damper alone 0.016 s: together 0.0086 s.
        {"a spring and a damper that each allow the default step, together not", 50000.0, 50000.0, 5.0e8,
         100.0 / (1.7e6 * 4e-5), 0.1 / 12.0},
    };
    std::vector<std::unique_ptr<TMoverParameters>> records;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Train train = PairOf(c.m1, c.m2, c.k, c.beta, records);
        const StepLimit limit = CouplerStepLimit(train);
        const double byHand = PairLimitByHand(c.m1, c.m2, c.k, 1.7e6 * c.beta);
        EXPECT_NEAR(limit.LimitS, byHand, 1e-12);
        EXPECT_EQ(limit.FrontVehicle, 0u);
        EXPECT_NEAR(AutomaticTimeStep(train), c.automatic, 1e-15);
        RunSettings settings;
        settings.Dt = AutomaticTimeStep(train);
        EXPECT_EQ(CheckRunSettings(settings, train, DefaultRoute()), "");
        settings.Dt = 1.01 * byHand;
        if (settings.Dt <= MaxTimeStep) {
            EXPECT_NE(CheckRunSettings(settings, train, DefaultRoute()).find("between vehicle 1 (plain_pulling) and vehicle 2 (plain)"),
                      std::string::npos);
        }
    }
    // Stiff couplers between two heavy vehicles and soft ones to a light
    // one: each pair on its own allows the default step, which the stiffest
    // coupler on the lightest vehicle would not.
    records.clear();
    records.push_back(MakePlainVehicle(100000.0, 10000.0));
    records.push_back(MakePlainVehicle(100000.0));
    records.push_back(MakePlainVehicle(10000.0));
    for (int i = 0; i < 2; ++i) {
        records[static_cast<std::size_t>(i)]->CouplerPair[1].kB = records[static_cast<std::size_t>(i)]->CouplerPair[1].kC =
            i == 0 ? 4.0e7 : 1.0e6;
        records[static_cast<std::size_t>(i + 1)]->CouplerPair[0].kB =
            records[static_cast<std::size_t>(i + 1)]->CouplerPair[0].kC = i == 0 ? 4.0e7 : 1.0e6;
    }
    // The chain's highest mode, undamped: the larger root of
    //   λ² − (k₁·(1/m₁ + 1/m₂) + k₂·(1/m₂ + 1/m₃))·λ + k₁·k₂·(m₁ + m₂ + m₃)/(m₁·m₂·m₃) = 0,
    // and the step h·√λ = 2·√StepEnergyShare.
    const Train mixed = TrainOf(records);
    const double sum = 4.0e7 * 2e-5 + 1.0e6 * 1.1e-4;
    const double product = 4.0e7 * 1.0e6 * 210000.0 / (1e5 * 1e5 * 1e4);
    const double highest = (sum + std::sqrt(sum * sum - 4.0 * product)) / 2.0;
    EXPECT_NEAR(CouplerStepLimit(mixed).LimitS, 2.0 * std::sqrt(StepEnergyShare / highest), 1e-12);
    EXPECT_EQ(CouplerStepLimit(mixed).FrontVehicle, 0u);
    EXPECT_EQ(AutomaticTimeStep(mixed), DefaultTimeStep);
    // The sample coach runs at the default step.
    const Samples& s = Sample();
    EXPECT_EQ(AutomaticTimeStep(AssembleTrain(s.Train(s.loco.get(), 2, s.coach.get()))), DefaultTimeStep);
}

TEST(RunEngineer, VehiclesARunCannotUseAreRefusedByFileKeyAndValue) {
    const Samples& s = Sample();
    EXPECT_EQ(TrainRunProblem(AssembleTrain(s.Train(s.loco.get(), 3))), "");
    EXPECT_EQ(TrainRunProblem(AssembleTrain(s.Train(s.shunter.get(), 1, s.coach.get()))), "");
    struct Case {
        const char* name;
        bool onTheLocomotive;
        std::function<void(TMoverParameters&)> change;
        const char* phrase;
    };
    const Case cases[] = {
        {"negative coupler stiffness", false, [](TMoverParameters& v) { v.CouplerPair[0].kC = -6.0e6; }, "kC=-6000"},
        {"no buffer spring range", false, [](TMoverParameters& v) { v.CouplerPair[0].DmaxB = 0.0; }, "DmaxB=0"},
        {"negative damping", false, [](TMoverParameters& v) { v.CouplerPair[0].beta = -0.1; }, "beta=-0.1"},
        {"negative wheel diameter", true, [](TMoverParameters& v) { v.WheelDia = -1.0; }, "D=-1"},
        {"negative air drag", false, [](TMoverParameters& v) { v.Cx = -1.0; }, "Cx=-1"},
        {"negative starting resistance", true, [](TMoverParameters& v) { v.RList[3].Resistance = -2.0; },
         "RList row 3 resistance -2"},
        {"negative motor table", true, [](TMoverParameters& v) { v.MotorParamTable[0].TorqueCoef = -0.5; },
         "MotorParamTable row 0"},
        {"a driving vehicle without a top speed", true, [](TMoverParameters& v) { v.Vmax = 0.0; },
         "Vmax=0: the driving vehicle's top speed must be above 0 km/h"},
        {"a negative top speed", true, [](TMoverParameters& v) { v.Vmax = -50.0; }, "Vmax=-50"},
        {"a mass too small to run", true, [](TMoverParameters& v) { v.Mass = 5e-324; },
         "the mass must be at least 1 kg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters changed = c.onTheLocomotive ? *s.loco : *s.wagon;
        c.change(changed);
        const std::vector<const TMoverParameters*> records =
            c.onTheLocomotive ? s.Train(&changed, 1) : s.Train(s.loco.get(), 1, &changed);
        const std::string problem = TrainRunProblem(AssembleTrain(records));
        EXPECT_NE(problem.find(c.phrase), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.onTheLocomotive ? "loco_ep3000.chk (vehicle 1)" : "wagon_freight.chk (vehicle 2)"),
                  std::string::npos)
            << problem;
    }
    // A wagon without a top speed has none of its own: the others' holds.
    TMoverParameters free = *s.wagon;
    free.Vmax = 0.0;
    EXPECT_EQ(TrainRunProblem(AssembleTrain(s.Train(s.loco.get(), 1, &free))), "");
    // The couplers at the train's two ends meet nothing: they are not asked.
    TMoverParameters last = *s.wagon;
    last.CouplerPair[1].kC = -1.0;
    EXPECT_EQ(TrainRunProblem(AssembleTrain(s.Train(s.loco.get(), 1, &last))), "");
}

}  // namespace
