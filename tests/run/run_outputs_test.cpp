// A whole run: settings refused before it starts, a broken vehicle stopping
// it with a message, reproducibility, the loaded records and the process-wide
// random source left alone, the ends of a run, and its CSV, text and JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;
using run_support::UniformRoute;

// Owns one record of each kind. Records hands out plain pointers, the same wagon pointer once for
// each wagon, so the sample must outlive their use, and a change to the wagon's record before
// assembly applies to each wagon in the train. With 0 wagons the locomotive stands alone.
struct Sample {
    std::unique_ptr<TMoverParameters> loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> Records(int wagons) const {
        std::vector<const TMoverParameters*> records{loco.get()};
        for (int i = 0; i < wagons; ++i) records.push_back(wagon.get());
        return records;
    }
};

// Advances in portions until Advance returns false, then asks for the summary. The run stays with
// the caller, who can still read its samples and progress afterwards.
RunSummary RunToEnd(TrainRun& run) {
    while (run.Advance(5000)) {
    }
    return run.Summarise();
}

TEST(RunOutputs, RefusesTimeStepsAndSettingsThatCannotRun) {
    const Sample sample;
    const Train train = AssembleTrain(sample.Records(3));
    // Each case changes one setting through a plain function pointer, so its lambda may not
    // capture anything. The phrase is mostly just a part of the message, which leaves the rest of
    // the wording free.
    struct Case {
        const char* name;
        void (*change)(RunSettings&);
        const char* phrase;
    };
    const Case cases[] = {
        {"dt 0", [](RunSettings& s) { s.Dt = 0.0; }, "above 0"},
        {"dt negative", [](RunSettings& s) { s.Dt = -0.01; }, "above 0"},
        {"dt NaN", [](RunSettings& s) { s.Dt = std::numeric_limits<double>::quiet_NaN(); }, "above 0"},
        {"dt 10 s", [](RunSettings& s) { s.Dt = 10.0; }, "too long"},
        {"dt too long for the couplers", [](RunSettings& s) { s.Dt = 0.09; }, "too long for the couplers between vehicle"},
        {"dt below 0.1 ms", [](RunSettings& s) { s.Dt = 5e-5; }, "too short"},
        {"negative time", [](RunSettings& s) { s.Limits.TimeS = -1.0; }, "limits"},
        {"NaN target", [](RunSettings& s) { s.Driving.TargetSpeedKmh = std::nan(""); }, "target"},
        {"brake fill time 0", [](RunSettings& s) { s.Driving.BrakeFillTimeS = 0.0; }, "fill"},
        {"speed mark 0", [](RunSettings& s) { s.SpeedMarksKmh = {0.0}; }, "marks"},
        {"a target within the driver's band", [](RunSettings& s) { s.Driving.TargetSpeedKmh = 1.5; },
         "a target speed of 1.5 km/h is too low for the driver, who holds up to 1 km/h below it: at least 2 km/h"},
        {"a relay margin of all of it", [](RunSettings& s) { s.Driving.RelayMarginShare = 1.0; }, "relay margin"},
    };
    // The defaults pass with this same train and route, so a refusal below can only come from the
    // one setting changed.
    EXPECT_EQ(CheckRunSettings(RunSettings{}, train, DefaultRoute()), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case keep an earlier bad value from causing the next refusal.
        RunSettings settings;
        c.change(settings);
        const std::string error = CheckRunSettings(settings, train, DefaultRoute());
        // An accepted setting gives an empty message, in which no phrase is found, so a missing
        // refusal fails here too.
        EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
    }
}

TEST(RunOutputs, ATrainOnADeadLineEndsAfterTheStatedTime) {
    // No line voltage: the supply protection throws the main switch off as
    // soon as the direction is set, again and again; the run still ends.
    const Sample sample;
    Route dead;
    std::string error;
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh,line_voltage_v\n0,0,80,0\n", "dead.csv",
                           dead, error));
    RunSettings settings;
    // With the stall time at 20 s, the end expected below is 20 s, give or take a tenth.
    settings.Limits.StallTimeS = 20.0;
    TrainRun run(AssembleTrain(sample.Records(1)), dead, settings);
    const RunSummary summary = RunToEnd(run);
    EXPECT_EQ(summary.End, RunEnd::CannotStart) << summary.EndMessage;
    EXPECT_NEAR(summary.TimeS, 20.0, 0.1);
    // The progress says how it ended, not "100 % done".
    EXPECT_NE(ProgressText(run, 0.0).find("ended: cannot start"), std::string::npos) << ProgressText(run, 0.0);
}

TEST(RunOutputs, ARunEndedAsAskedShortOfTheRoutesEndSaysWhereNotNotCompleted) {
    const Sample sample;
    RunSettings settings;
    // Braking starts at 1500 m of a 10000 m route, so the train comes to rest far from the route's
    // end and yet has done what was asked.
    settings.Driving.BrakeAtM = 1500.0;
    TrainRun run(AssembleTrain(sample.Records(3)), DefaultRoute(), settings);
    const RunSummary summary = RunToEnd(run);
    ASSERT_EQ(summary.End, RunEnd::Stopped) << summary.EndMessage;
    const std::string text = SummaryText(summary);
    // Only the start of the sentence is compared, because the place where the train comes to rest
    // depends on its braking.
    EXPECT_NE(text.find("Running time over the route (10000 m): the run ended at "), std::string::npos) << text;
    EXPECT_EQ(text.find("not completed"), std::string::npos) << text;
    // A stop that was asked for counts as complete, unlike the train on the dead line, whose
    // progress names its failure.
    EXPECT_NE(ProgressText(run, 0.0).find("100 % done"), std::string::npos) << ProgressText(run, 0.0);
}

TEST(RunOutputs, AVehicleThatYieldsNaNStopsTheRunWithAMessage) {
    Sample sample;
    sample.wagon->Cx = std::numeric_limits<double>::quiet_NaN();  // a broken record
    TrainRun run(AssembleTrain(sample.Records(2)), DefaultRoute(), RunSettings{});
    const RunSummary summary = RunToEnd(run);
    EXPECT_EQ(summary.End, RunEnd::NotFinite);
    // Both wagons share the broken record. Vehicles are counted from 1 with the locomotive first,
    // so the first one at fault is vehicle 2.
    EXPECT_NE(summary.EndMessage.find("vehicle 2 (wagon_freight)"), std::string::npos) << summary.EndMessage;
    // The bound on the time shows that the run ends soon after the value turns up and does not
    // carry it along the route.
    EXPECT_LT(summary.TimeS, 60.0);
}

TEST(RunOutputs, ARunIsReproducibleAndLeavesTheRecordsAndTheSharedRandomSourceAlone) {
    const Sample sample;
    // A full copy taken before any run, against which the record's fields are compared at the end.
    const TMoverParameters before = *sample.loco;
    ReseedRandom(7);
    // Draws the first number that follows seed 7, then the generator is seeded again to the same
    // state. If either run took even one number from the shared source, the draw after the runs
    // would be a later one in the sequence and differ.
    const double expectedDraw = RandomUniform();
    ReseedRandom(7);
    RunSettings settings;
    settings.Limits.TimeS = 120.0;
    TrainRun first(AssembleTrain(sample.Records(4)), DefaultRoute(), settings);
    RunToEnd(first);
    TrainRun second(AssembleTrain(sample.Records(4)), DefaultRoute(), settings);
    RunToEnd(second);
    EXPECT_EQ(RandomUniform(), expectedDraw);  // the run drew from its own generator
    // Checked first, so that a different number of rows is reported as such and not as a long
    // difference in text.
    ASSERT_EQ(first.Samples().size(), second.Samples().size());
    EXPECT_EQ(SeriesCsv(first.Samples(), 4), SeriesCsv(second.Samples(), 4));
    // The train has to have moved, since two runs that stand still would agree without showing
    // anything.
    EXPECT_GT(first.Samples().back().DistanceM, 100.0);
    // The loaded record is untouched: no link, no motion, no control.
    EXPECT_EQ(sample.loco->CouplerPair[1].Neighbour, nullptr);
    EXPECT_EQ(sample.loco->Position.X, before.Position.X);
    EXPECT_EQ(sample.loco->Velocity, 0.0);
    EXPECT_FALSE(sample.loco->MainSwitchOn);
    EXPECT_EQ(sample.loco->MainControllerPosition, 0);
    EXPECT_EQ(sample.loco->SwitchingTimer, before.SwitchingTimer);
}

TEST(RunOutputs, EndsAtTheFirstLimitGivenOrElseAtTheRoutesEnd) {
    const Sample sample;
    struct Case {
        const char* name;
        RunLimits limits;
        Route route;
        RunEnd end;
    };
    // Each of these sets one limit and leaves the others at their defaults, so the end reached can
    // be put down to that limit.
    RunLimits speed;
    speed.UntilSpeedKmh = 30.0;
    RunLimits distance;
    distance.DistanceM = 300.0;
    RunLimits time;
    time.TimeS = 42.0;
    Route shortRoute;
    std::string error;
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n0,0,60\n400,0,60\n", "short.csv",
                           shortRoute, error));
    const Case cases[] = {
        {"until a speed", speed, DefaultRoute(), RunEnd::ReachedSpeed},
        {"a distance", distance, DefaultRoute(), RunEnd::ReachedDistance},
        {"a time", time, DefaultRoute(), RunEnd::ReachedTime},
        {"the route's end", RunLimits{}, shortRoute, RunEnd::ReachedDistance},
    };
    // The distance limit and the route's end both report ReachedDistance, so the checks special to
    // each are chosen by the case's name and not by its end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.Limits = c.limits;
        TrainRun run(AssembleTrain(sample.Records(3)), c.route, settings);
        const RunSummary summary = RunToEnd(run);
        EXPECT_EQ(summary.End, c.end) << summary.EndMessage;
        // Progress is complete whichever limit ended the run.
        EXPECT_DOUBLE_EQ(run.Progress(), 1.0);
        const RunSample& last = run.Samples().back();
        if (c.end == RunEnd::ReachedSpeed) {
            EXPECT_GE(last.SpeedKmh, 30.0);
            // The run ends on the first step at or above 30 km/h, so it may overshoot by what one
            // step adds, but not by half a km/h.
            EXPECT_LT(last.SpeedKmh, 30.5);
        }
        if (c.end == RunEnd::ReachedTime) {
            EXPECT_NEAR(last.TimeS, 42.0, 1e-6);
        }
        // The std::string makes this a comparison of text. Two plain char pointers would be
        // compared by address.
        if (c.name == std::string("a distance")) {
            EXPECT_NEAR(last.DistanceM, 300.0, 0.5);
        }
        if (c.name == std::string("the route's end")) {
            ASSERT_TRUE(summary.RouteTimeS.has_value());
            // From the first motion.
            ASSERT_TRUE(summary.DepartureS.has_value());
            // Standing time before departure does not count: a train that first moves at 4 s and
            // arrives at 50 s has a running time of 46 s.
            EXPECT_NEAR(*summary.RouteTimeS, last.TimeS - *summary.DepartureS, 1e-9);
        }
    }
}

TEST(RunOutputs, TheSeriesSummaryAndJsonCarryWhatTheRunFound) {
    const Sample sample;
    Route route;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(std::string(ROLVEGA_EXAMPLES) + "route_climb.csv", route, error)) << error;
    RunSettings settings;
    settings.Driving.BrakeAtM = 3000.0;
    TrainRun run(AssembleTrain(sample.Records(3)), route, settings);
    const RunSummary summary = RunToEnd(run);
    ASSERT_EQ(summary.End, RunEnd::Stopped) << summary.EndMessage;
    // Checked with ASSERT because the lines below dereference the optional.
    ASSERT_TRUE(summary.BrakeStop.has_value());
    EXPECT_TRUE(summary.BrakeStop->Stopped);
    EXPECT_GT(summary.BrakeStop->DistanceM, 10.0);
    EXPECT_FALSE(summary.StopTest.has_value());  // the run's own stop stands in for it
    // The distance run is the braking point plus the braking distance. The 2 m allow for where the
    // application really begins and how the train settles.
    EXPECT_NEAR(summary.DistanceM, 3000.0 + summary.BrakeStop->DistanceM, 2.0);
    ASSERT_TRUE(summary.MaxTension.has_value());
    EXPECT_GT(summary.MaxTension->ForceN, 0.0);
    ASSERT_EQ(summary.Balance.size(), 2u);  // level and 10 per mille
    EXPECT_EQ(summary.Balance[0].GradientPermille, 0.0);
    EXPECT_EQ(summary.Balance[1].GradientPermille, 10.0);
    // Three wagons: the locomotive would run faster than the wagons' Vmax.
    EXPECT_EQ(summary.Balance[0].Outcome, BalanceResult::Kind::AboveVmax);
    // The speed given is then the limit itself, the wagons' 100 km/h, and not the higher speed at
    // which the forces would balance.
    EXPECT_EQ(summary.Balance[0].SpeedKmh, 100.0);
    EXPECT_GT(summary.LineEnergyKWh, summary.TractionWorkKWh);  // the resistors and motors lose some

    const std::string csv = SeriesCsv(run.Samples(), 3);
    // Three wagons behind a locomotive make three couplers, and each coupler has a force and a gap
    // column. The header therefore has 9 + 6 + 4 = 19 columns.
    std::istringstream lines(csv);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header,
              "time_s,distance_m,speed_kmh,acceleration_ms2,main_position,secondary_position,motor_current_a,"
              "tractive_force_n,braking_force_n,coupler_1_force_n,coupler_1_gap_m,coupler_2_force_n,coupler_2_gap_m,"
              "coupler_3_force_n,coupler_3_gap_m,wheel_slip,slipping_vehicles,locked_vehicles,power_drawn_w");
    std::string row;
    std::size_t rows = 0;
    while (std::getline(lines, row)) {
        ++rows;
        // Counting commas is enough to compare the columns, since a row holds numbers and no
        // quoted text. A decimal comma would show up here as well.
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(header.begin(), header.end(), ','));
    }
    EXPECT_EQ(rows, run.Samples().size());

    const std::string text = SummaryText(summary);
    for (const char* phrase : {"Train: loco_ep3000 + 3 \u00d7 wagon_freight: 4 vehicles", "Route: ", "Reached 10.0 km/h: after", "Balance speed, 10 per mille climb",
                               "Largest coupler tension", "Stopping with the full brake from", "Energy drawn"}) {
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase << "\n" << text;
    }
    const std::string json = SummaryJson(summary);
    EXPECT_NE(json.find("\"end\": \"stopped\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"gradient_permille\": 10"), std::string::npos) << json;
    // A rough check of the structure that needs no parser. It relies on the names in the summary
    // holding no braces.
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
    // JSON has no way to write a number that is not finite, so one that slipped through would make
    // the text unreadable to a parser.
    EXPECT_EQ(json.find("nan"), std::string::npos);
}

// A run that ends by its time while the train still brakes says how far and
// how long it has braked so far.
TEST(RunOutputs, ABrakeApplicationCutShortByTheTimeSaysHowFarItGot) {
    const Sample sample;
    RunSettings settings;
    settings.Driving.BrakeAtM = 150.0;
    // The first run goes on until the train stands, and gives the braking time and distance
    // against which the second run is measured. This works because equal settings give equal runs,
    // so both are the same up to the time limit.
    TrainRun whole(AssembleTrain(sample.Records(2)), DefaultRoute(), settings);
    const RunSummary stood = RunToEnd(whole);
    ASSERT_EQ(stood.End, RunEnd::Stopped) << stood.EndMessage;
    // The run ends when the train stands, so going back by the braking time gives its start. A
    // train that stands at 60 s after braking for 20 s began at 40 s, and the second run would
    // then be ended at 50 s.
    const double brakeStartS = stood.TimeS - stood.BrakeStop->TimeS;
    // Again, ended by the time halfway through the brake application.
    settings.Limits.TimeS = brakeStartS + stood.BrakeStop->TimeS / 2.0;
    TrainRun cut(AssembleTrain(sample.Records(2)), DefaultRoute(), settings);
    const RunSummary summary = RunToEnd(cut);
    ASSERT_EQ(summary.End, RunEnd::ReachedTime) << summary.EndMessage;
    ASSERT_TRUE(summary.BrakeStop.has_value());
    EXPECT_FALSE(summary.BrakeStop->Stopped);
    EXPECT_NEAR(summary.BrakeStop->TimeS, stood.BrakeStop->TimeS / 2.0, 0.02);
    // Speed falls during braking, so the first half of the time covers more than half of the
    // distance, though less than all of it.
    EXPECT_GT(summary.BrakeStop->DistanceM, stood.BrakeStop->DistanceM / 2.0);  // faster in the first half
    EXPECT_LT(summary.BrakeStop->DistanceM, stood.BrakeStop->DistanceM);
}

// Where the front stood at each stop, and, when that lies farther from the
// stop than a stop is made within (2 m), by how much it overran the stop or
// stood short of it: a stop missed is never shown as one made.
TEST(RunOutputs, TheTimetableSaysByHowMuchAStopWasMissed) {
    // The summary is filled in by hand and nothing is run, so the text can be checked against
    // chosen positions. Fields not set here keep their defaults.
    RunSummary s;
    const auto section = [](double from, double to) {
        TimetableSection t;
        t.FromM = from;
        t.ToM = to;
        return t;
    };
    // The sections meet where the front stood, at 4038.6 m and not at the stop's 4000 m. Three
    // stops divide the route into four sections.
    s.Sections = {section(0, 4038.6), section(4038.6, 6999.5), section(6999.5, 8996.0), section(8996.0, 10000.0)};
    const auto stop = [](double at, double stood, double arrival) {
        StopRecord r;
        r.PositionM = at;
        r.StoodAtM = stood;
        r.ArrivalS = arrival;
        r.DepartureS = arrival + 30.0;
        return r;
    };
    // One stop of each kind: the front at 4038.6 m is 38.6 m past the first, at 6999.5 m it is 0.5
    // m from the second and so within the 2 m, and at 8996 m it is 4 m short of the third.
    s.Stops = {stop(4000.0, 4038.6, 300.0), stop(7000.0, 6999.5, 500.0), stop(9000.0, 8996.0, 700.0)};
    const std::string text = SummaryText(s);
    EXPECT_NE(text.find("stop at 4000 m (front at 4038.6 m, overran it by 38.6 m): arrives"), std::string::npos) << text;
    // The colon straight after the bracket shows that no miss is mentioned. The front's position
    // is still given.
    EXPECT_NE(text.find("stop at 7000 m (front at 6999.5 m): arrives"), std::string::npos) << text;
    EXPECT_NE(text.find("stop at 9000 m (front at 8996.0 m, short of it by 4.0 m): arrives"), std::string::npos) << text;
}

}  // namespace
