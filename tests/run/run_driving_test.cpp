// The driver checked against hand figures: two locomotives share the pull,
// descents are held or end naming the forces, on the level nothing pulls
// against the brakes, the fastest driver is never slower than the careful
// one and holds the limit, and stops the driver cannot serve are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;

// Owns the loaded records for the whole test program. Train hands out raw pointers into them, so
// an instance must outlive each list it gives.
struct Vehicles {
    std::unique_ptr<TMoverParameters> loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> empty = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::unique_ptr<TMoverParameters> loaded = run_support::LoadedFreightWagon(ROLVEGA_EXAMPLES);
    // Locomotives come first, then the wagons, so index 0 is the front. The same pointer is
    // repeated instead of loading more records: two locomotives and ten wagons give twelve entries
    // that point to two records. A count of 0 wagons leaves the locomotives alone.
    std::vector<const TMoverParameters*> Train(int locos, int wagons, const TMoverParameters* wagon) const {
        std::vector<const TMoverParameters*> records(static_cast<std::size_t>(locos), loco.get());
        for (int i = 0; i < wagons; ++i) records.push_back(wagon);
        return records;
    }
};

// The static local is built on the first call, inside a running test, and then shared by later
// ones. It is handed out as const because a change made by one test would reach the others.
const Vehicles& Sample() {
    static const Vehicles vehicles;
    return vehicles;
}

// Puts the column header in front, so callers write data rows only. The check is EXPECT_TRUE
// because the ASSERT macros cannot be used in a function that returns a value; after a parse
// failure the test goes on with whatever the route then holds.
Route RouteOf(const std::string& rows) {
    Route route;
    std::string error;
    EXPECT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n" + rows, "test.csv", route, error)) << error;
    return route;
}

// A run with every row kept, to its end.
struct Outcome {
    RunSummary summary;
    std::vector<RunSample> rows;
};

// Takes the settings by value, as it overwrites Dt and SampleIntervalS: what a caller puts in
// those two fields has no effect here. The time step and the settings check both need the
// assembled train, so they come before it is moved into the run.
Outcome RunOf(const std::vector<const TMoverParameters*>& records, const Route& route, RunSettings settings) {
    Train train = AssembleTrain(records);
    settings.Dt = AutomaticTimeStep(train);
    settings.SampleIntervalS = 0.1;
    EXPECT_EQ(CheckRunSettings(settings, train, route), "");
    std::vector<RunSample> rows;
    // The callback holds a reference to rows, which is therefore declared before the run and moved
    // out only once the run has ended.
    TrainRun run(std::move(train), route, settings, [&rows](const RunSample& row) { rows.push_back(row); });
    while (run.Advance(20000)) {
    }
    return Outcome{run.Summarise(), std::move(rows)};
}

TEST(RunDriving, TwoLocomotivesEachGiveTheirShare) {
    const Vehicles& v = Sample();
    struct Case {
        const char* name;
        int wagons;
        const TMoverParameters* wagon;
        std::string route;
    };
    const Case cases[] = {
        {"20 loaded wagons on the level at full power", 20, v.loaded.get(), "0,0,100\n"},
        {"20 loaded wagons on 10 per mille at full power", 20, v.loaded.get(), "0,10,100\n"},
        {"10 empty wagons cruising at 60 km/h", 10, v.empty.get(), "0,0,60\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Train train = AssembleTrain(v.Train(2, c.wagons, c.wagon));
        RunSettings settings;
        settings.Dt = AutomaticTimeStep(train);
        settings.Limits.TimeS = 900.0;
        const Route route = RouteOf(c.route);
        ASSERT_EQ(CheckRunSettings(settings, train, route), "");
        TrainRun run(std::move(train), route, settings);
        // Over the last minute, when the train has settled: the mean pull of each.
        double first = 0.0;
        double second = 0.0;
        while (run.Advance(100)) {
            // Advance(100) lets many steps pass between readings, so the sums take one reading per
            // call, from 840 s up to the 900 s limit. Both sums have the same number of readings,
            // so their ratio is the ratio of the mean pulls.
            if (run.Motion().TimeS < 840.0) continue;
            first += run.Motion().Traction[0];
            second += run.Motion().Traction[1];
        }
        ASSERT_TRUE(RunCompleted(run.Summarise().End)) << run.Summarise().EndMessage;
        // Keeps the division below from dividing by zero, and rules out two locomotives that agree
        // only because neither pulls.
        ASSERT_GT(first, 0.0);
        EXPECT_NEAR(second / first, 1.0, 0.02);
    }
}

TEST(RunDriving, ADescentIsHeldWhereTheBrakesCanAndEndsNamingTheForcesWhereTheyCannot) {
    const Vehicles& v = Sample();
    {
        SCOPED_TRACE("10 empty wagons from a stand at the top of 60 per mille, limit 40 km/h");
        const Outcome o = RunOf(v.Train(1, 10, v.empty.get()), RouteOf("0,-60,40\n4000,0,80\n"), RunSettings{});
        ASSERT_EQ(o.summary.End, RunEnd::ReachedDistance) << o.summary.EndMessage;
        EXPECT_TRUE(o.summary.Overspeeds.empty());
        bool reached = false;
        for (const RunSample& row : o.rows) {
            // Rows come in order of travel, so the loop can stop here: the last 100 m before the
            // foot of the descent at 4000 m are not judged.
            if (row.DistanceM > 3900.0) break;
            ASSERT_EQ(row.MainPosition, 0) << "power taken downhill at " << row.TimeS << " s";
            ASSERT_LE(row.SpeedKmh, 41.0) << row.TimeS;
            if (row.SpeedKmh >= 39.0) reached = true;
            // The lower bound holds only once 39 km/h has been seen and the front is past 1000 m,
            // which leaves room for the start from a stand and for settling. From there the speed
            // must stay between 39 and 41 km/h.
            if (reached && row.DistanceM > 1000.0) {
                ASSERT_GE(row.SpeedKmh, 39.0) << row.TimeS;
            }
        }
        EXPECT_TRUE(reached);
        // Exact zero is meant: with the controller at position 0 on the way down, nothing may be
        // drawn at all, not even a rounding amount.
        EXPECT_EQ(o.summary.LineEnergyKWh, 0.0);
    }
    {
        SCOPED_TRACE("10 loaded wagons into 80 per mille at 40 km/h: the brakes cannot hold it");
        const Outcome o =
            RunOf(v.Train(1, 10, v.loaded.get()), RouteOf("0,0,80\n500,-80,40\n4000,0,80\n"), RunSettings{});
        EXPECT_EQ(o.summary.End, RunEnd::Overspeed);
        EXPECT_FALSE(RunCompleted(o.summary.End));
        // By hand: 880 t · 9.81 m/s² · 0.080 = 690.6 kN down the descent.
        EXPECT_NE(o.summary.EndMessage.find("the 80 \u2030 descent pulls the train with 691 kN"), std::string::npos)
            << o.summary.EndMessage;
        EXPECT_NE(o.summary.EndMessage.find("the brakes hold at most"), std::string::npos) << o.summary.EndMessage;
        ASSERT_FALSE(o.summary.Overspeeds.empty());
        // The last overspeed is the one that ended the run, so its peak must lie more than
        // RunawayKmh above the 40 km/h limit.
        EXPECT_GT(o.summary.Overspeeds.back().TopSpeedKmh, 40.0 + RunawayKmh);
    }
}

// Running resistance of the sample wagon (plain bearings) at v m/s, N:
//   (0.05·v²/10 + 2)‰ of its weight plus 0.35 × 3.1 m × 3.5 m × v².
double WagonResistanceN(double massKg, double v) {
    // The speed is in m/s, so callers holding km/h divide by 3.6 first. For 22 t at 10 m/s the
    // rolling part is 2.5 per mille of the weight, about 540 N, and the air drag about 380 N,
    // together some 920 N.
    return (0.05 * v * v / 10.0 + 2.0) * massKg * Gravity / 1000.0 + 0.35 * 3.1 * 3.5 * v * v;
}

TEST(RunDriving, OnTheLevelNothingPullsAgainstTheBrakes) {
    const Vehicles& v = Sample();
    for (const DrivingStyle style : {DrivingStyle::Careful, DrivingStyle::Fastest}) {
        SCOPED_TRACE(DrivingStyleWord(style));
        Train train = AssembleTrain(v.Train(1, 10, v.empty.get()));
        RunSettings settings;
        settings.Dt = AutomaticTimeStep(train);
        // One row per step, because the search for the peak below would miss the short swings of
        // the coupler force at a coarser interval.
        settings.SampleIntervalS = settings.Dt;
        settings.Driving.Style = style;
        settings.Limits.DistanceM = 1000.0;
        std::vector<RunSample> rows;
        TrainRun run(std::move(train), DefaultRoute(), settings, [&rows](const RunSample& row) { rows.push_back(row); });
        // No energy while any cylinder still bears (above 5 % of MaxBP).
        while (run.Advance(1)) {
            bool braked = false;
            for (const VehicleSlot& slot : run.CurrentTrain().Vehicles) {
                // A vehicle with MaxBP of 0 is passed over; its threshold would be 0, and the
                // slightest pressure would count as braking.
                if (slot->MaxBP > 0.0 && slot->CylinderPressure > 0.05 * slot->MaxBP) braked = true;
            }
            if (!braked) break;
            ASSERT_EQ(run.Motion().LineEnergyJ, 0.0) << run.Motion().TimeS;
        }
        while (run.Advance(20000)) {
        }
        ASSERT_EQ(run.Summarise().End, RunEnd::ReachedDistance);
        // The largest pull on the first coupler is what accelerating the ten
        // wagons needs: their inertia, 10 × (22 t + 4 × 350 kg·m² × (2 / 0.92 m)²
        // = 6.616 t of turning wheelsets), times a, and their resistance:
        // over the second around the peak (the coupler springs ring after a
        // notch) within 10 %, and no brake bearing then.
        std::size_t peak = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The strict comparison keeps the earliest of equal peaks.
            if (rows[i].CouplerForceN.front() > rows[peak].CouplerForceN.front()) peak = i;
        }
        EXPECT_EQ(rows[peak].BrakingForceN, 0.0);
        const double wagonInertiaKg = 22000.0 + 4.0 * 350.0 * (2.0 / 0.92) * (2.0 / 0.92);
        double tension = 0.0;
        double need = 0.0;
        int count = 0;
        for (const RunSample& row : rows) {
            if (std::fabs(row.TimeS - rows[peak].TimeS) > 0.5) continue;
            tension += row.CouplerForceN.front();
            // For example, at 0.2 m/s² and 36 km/h the ten wagons need about 57.2 kN for their
            // inertia and 9.2 kN for their resistance, 66.4 kN in all.
            need += 10.0 * wagonInertiaKg * row.AccelerationMs2 + 10.0 * WagonResistanceN(22000.0, row.SpeedKmh / 3.6);
            ++count;
        }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(tension / count, need / count, 0.1 * need / count) << "at " << rows[peak].TimeS << " s";
        // The single highest row may ring above the mean, but by less than a quarter of the need.
        EXPECT_LT(rows[peak].CouplerForceN.front(), 1.25 * need / count);
    }
}

TEST(RunDriving, TheFastestDriverIsNeverSlowerAndHoldsTheLimit) {
    const Vehicles& v = Sample();
    struct Case {
        const char* name;
        int wagons;
        const TMoverParameters* wagon;
        std::string route;
        std::vector<RouteStop> stops;
    };
    const Case cases[] = {
        {"the sample climb", 10, v.empty.get(), "0,0,80\n2000,10,80\n6000,0,80\n10000,0,80\n", {}},
        {"a lower limit and a stop", 10, v.empty.get(), "0,0,100\n3000,0,50\n5000,0,100\n9000,0,100\n",
         {{7000.0, 30.0}}},
        {"loaded up 10 per mille", 10, v.loaded.get(), "0,10,80\n6000,0,80\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings careful;
        careful.Driving.Stops = c.stops;
        // Copied after the stops are set, so the two drivers differ in style alone.
        RunSettings fastest = careful;
        fastest.Driving.Style = DrivingStyle::Fastest;
        const Route route = RouteOf(c.route);
        const Outcome slow = RunOf(v.Train(1, c.wagons, c.wagon), route, careful);
        const Outcome fast = RunOf(v.Train(1, c.wagons, c.wagon), route, fastest);
        // Both times are optional and are dereferenced below, so a run that lacks one must end the
        // test here.
        ASSERT_TRUE(slow.summary.RouteTimeS && fast.summary.RouteTimeS);
        ASSERT_TRUE(slow.summary.DepartureS && fast.summary.DepartureS);
        // Arrival, from the driver's first action: a hill start may move off
        // sooner and creep while the brakes let go.
        EXPECT_LE(*fast.summary.DepartureS + *fast.summary.RouteTimeS,
                  *slow.summary.DepartureS + *slow.summary.RouteTimeS);
        EXPECT_TRUE(fast.summary.Overspeeds.empty());
    }
    // On the level at the limit: within 0.5 km/h of it once reached.
    const Outcome o = RunOf(v.Train(1, 10, v.empty.get()), RouteOf("0,0,80\n8000,0,80\n"), [] {
        RunSettings s;
        s.Driving.Style = DrivingStyle::Fastest;
        return s;
    }());
    bool reached = false;
    for (const RunSample& row : o.rows) {
        if (row.SpeedKmh >= 79.5) reached = true;
        // Once 79.5 km/h is seen the flag stays set, so a later drop fails. The last 500 m before
        // the route's end are left out.
        if (!reached || row.DistanceM > 7500.0) continue;
        ASSERT_GE(row.SpeedKmh, 79.5) << row.TimeS;
        ASSERT_LE(row.SpeedKmh, 80.5) << row.TimeS;
    }
    EXPECT_TRUE(reached);
}

TEST(RunDriving, StopsAndBrakePointsThatCannotBeServedAreRefused) {
    const Vehicles& v = Sample();
    const Train train = AssembleTrain(v.Train(1, 1, v.empty.get()));
    Route withStop = RouteOf("0,0,80\n5000,0,80\n10000,0,80\n");
    withStop.Stops = {{5000.0, 30.0}};
    struct Case {
        const char* name;
        std::vector<RouteStop> stops;
        // A value of -1 asks for no brake point, as the accepted case shows.
        double brakeAtM;
        const Route* route;
        const char* message;  // empty: accepted
    };
    const Route plain = RouteOf("0,0,80\n10000,0,80\n");
    const Case cases[] = {
        {"a stop at the front", {{2.0, 30.0}}, -1.0, &plain, "a stop at 2 m cannot be made"},
        {"a stop beyond the end", {{12000.0, 30.0}}, -1.0, &plain, "the stop at 12000 m lies beyond the run's end"},
        {"two stops at one place", {{3000.0, 30.0}, {3001.0, 10.0}}, -1.0, &plain, "are one place"},
        {"a stop on the route's own", {{5000.0, 10.0}}, -1.0, &withStop, "are one place"},
        {"a brake point beyond the end", {}, 10500.0, &plain, "the brake point at 10500 m lies beyond"},
        {"a stop just ahead and one at the end", {{5.0, 30.0}, {10000.0, 30.0}}, -1.0, &plain, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.Driving.Stops = c.stops;
        settings.Driving.BrakeAtM = c.brakeAtM;
        const std::string problem = CheckRunSettings(settings, train, *c.route);
        // The empty message needs its own branch: searching for an empty string succeeds in every
        // text, so a refusal would pass unnoticed.
        if (*c.message == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.message), std::string::npos) << problem;
        }
    }
}

TEST(RunDriving, StopsNearTheStartAndAtTheEndAreMade) {
    const Vehicles& v = Sample();
    for (const double at : {5.0, 17.0, 60.0, 149.0}) {
        SCOPED_TRACE(at);
        RunSettings settings;
        settings.Driving.Stops = {{at, 10.0}};
        // Ends the run well past the farthest stop tried, 149 m, so the train has to start again
        // after its dwell.
        settings.Limits.DistanceM = 1000.0;
        const Outcome o = RunOf(v.Train(1, 10, v.empty.get()), DefaultRoute(), settings);
        EXPECT_EQ(o.summary.End, RunEnd::ReachedDistance) << o.summary.EndMessage;
        ASSERT_EQ(o.summary.Stops.size(), 1u);
        EXPECT_NEAR(o.summary.Stops.front().StoodAtM, at, StopToleranceM);
    }
    // A stop at the route's end completes the route.
    RunSettings settings;
    // The stop lies exactly at the route's length of 3000 m, so standing a little short of it must
    // still count as completing the route.
    settings.Driving.Stops = {{3000.0, 10.0}};
    const Outcome o = RunOf(v.Train(1, 1, v.empty.get()), RouteOf("0,0,80\n3000,0,80\n"), settings);
    EXPECT_TRUE(RunCompleted(o.summary.End)) << o.summary.EndMessage;
    EXPECT_TRUE(o.summary.RouteTimeS.has_value());
}

}  // namespace
