// Runs of any length in bounded memory: the rows kept for charts, every row
// handed to the sink as it is made, balance speeds for the gradients run on
// only, and speeds no train reaches answered without a search up to them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;
using run_support::UniformRoute;

TEST(RunLength, TheChartRowsStayBoundedEvenlySpacedAndEndWithTheLastRow) {
    const std::size_t budget = ReducedSeries::Budget;
    for (const std::size_t added : {std::size_t{1}, std::size_t{10}, 2 * budget - 1, 2 * budget, 2 * budget + 1,
                                    std::size_t{100000}, std::size_t{1000003}}) {
        SCOPED_TRACE(added);
        ReducedSeries series;
        std::size_t most = 0;
        for (std::size_t i = 0; i < added; ++i) {
            RunSample sample;
            sample.TimeS = static_cast<double>(i);
            series.Add(sample);
            most = std::max(most, series.Rows().size());
        }
        EXPECT_LT(most, 2 * budget + 1);
        const std::vector<RunSample>& rows = series.Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().TimeS, static_cast<double>(added - 1));
        if (added < 2 * budget) {
            EXPECT_EQ(rows.size(), added);  // a short run keeps every row
        }
        // Every row but the last lies on the interval; the last may lie between.
        const auto stride = static_cast<double>(series.Stride());
        for (std::size_t k = 0; k + 1 < rows.size(); ++k) ASSERT_EQ(rows[k].TimeS, static_cast<double>(k) * stride);
        EXPECT_GE(rows.size(), added < budget ? added : budget);
    }
}

TEST(RunLength, TheSinkGetsEveryRowAndTheChartRowsAreAmongThem) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    RunSettings settings;
    settings.Limits.TimeS = 1200.0;
    std::vector<RunSample> rows;
    std::string streamed = SeriesCsvHeader(2);
    const std::vector<const TMoverParameters*> records{loco.get(), wagon.get(), wagon.get()};
    TrainRun run(AssembleTrain(records), UniformRoute(2.0), settings, [&](const RunSample& row) {
        rows.push_back(row);
        AppendSeriesCsvRow(streamed, row, 2);
    });
    while (run.Advance(5000)) {
    }
    ASSERT_EQ(run.Summarise().End, RunEnd::ReachedTime);
    ASSERT_EQ(rows.size(), 12001u);  // the start and every 0.1 s
    EXPECT_EQ(streamed, SeriesCsv(rows, 2));
    const std::vector<RunSample>& kept = run.Samples();
    EXPECT_LT(kept.size(), rows.size());
    const auto stride = static_cast<std::size_t>(12000 / (kept.size() - 1));
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const RunSample& row = rows[std::min(k * stride, rows.size() - 1)];
        ASSERT_EQ(SeriesCsv({kept[k]}, 2), SeriesCsv({row}, 2)) << k;
    }
}

// A route of 20 climbs of 1 to 20 per mille, 1 km each; the run stops in the
// 10th, so the summary names the level and the 6 steepest of the 10 run on,
// each as BalanceSpeed gives it.
TEST(RunLength, BalanceSpeedsAreForTheSteepestGradientsRunOn) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::string text = "distance_m,gradient_permille,speed_limit_kmh\n";
    for (int k = 0; k < 20; ++k) text += std::to_string(k * 1000) + "," + std::to_string(k + 1) + ",120\n";
    text += "20000,0,120\n";
    Route route;
    std::string error;
    ASSERT_TRUE(ParseRoute(text, "climbs.csv", route, error)) << error;
    RunSettings settings;
    settings.Limits.DistanceM = 9500.0;
    const std::vector<const TMoverParameters*> records{loco.get()};
    TrainRun run(AssembleTrain(records), route, settings);
    while (run.Advance(10000)) {
    }
    const RunSummary summary = run.Summarise();
    ASSERT_EQ(summary.End, RunEnd::ReachedDistance) << summary.EndMessage;
    EXPECT_EQ(summary.GradientsRunOn, 10u);
    std::vector<double> gradients;
    for (const BalanceResult& b : summary.Balance) gradients.push_back(b.GradientPermille);
    EXPECT_EQ(gradients, (std::vector<double>{0, 5, 6, 7, 8, 9, 10}));
    const BalanceResult ten =
        BalanceSpeed(AssembleTrain(records), 10.0, DefaultLineVoltageV, DriverSettings{}, TrackSettings{}.RailFriction);
    EXPECT_EQ(summary.Balance.back().SpeedKmh, ten.SpeedKmh);
    EXPECT_NE(SummaryText(summary).find("Balance speeds: the level and the 6 steepest of the 10 gradients run on"),
              std::string::npos);
    EXPECT_EQ(SummaryText(run.Summarise()), SummaryText(summary));  // worked out once, kept
}

// A vehicle whose Vmax is absurd on a route that allows it: the run, its
// speed marks and its balance speeds end in bounded work.
TEST(RunLength, SpeedsNoTrainReachesCostNothing) {
    auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    loco->Vmax = 1e12;
    const std::vector<const TMoverParameters*> records{loco.get()};
    RunSettings settings;
    settings.Limits.DistanceM = 3000.0;
    const Route route = UniformRoute(0.0, 1e12);
    ASSERT_EQ(CheckRunSettings(settings, AssembleTrain(records), route), "");
    TrainRun run(AssembleTrain(records), route, settings);
    while (run.Advance(10000)) {
    }
    const RunSummary summary = run.Summarise();
    ASSERT_EQ(summary.End, RunEnd::ReachedDistance) << summary.EndMessage;
    ASSERT_GE(summary.Marks.size(), 2u);
    EXPECT_LT(summary.Marks.size(), 40u);  // the marks reached and the next one
    EXPECT_TRUE(summary.Marks[summary.Marks.size() - 2].TimeS.has_value());
    EXPECT_FALSE(summary.Marks.back().TimeS.has_value());
    EXPECT_EQ(summary.Marks.back().SpeedKmh, std::floor(summary.TopSpeedKmh / 10.0) * 10.0 + 10.0);
    ASSERT_FALSE(summary.Balance.empty());
    EXPECT_EQ(summary.Balance.front().Outcome, BalanceResult::Kind::Balanced);
    EXPECT_GT(summary.Balance.front().SpeedKmh, 125.0);
}

TEST(RunLength, AnEndSpeedAboveWhatTheTrainMayRunIsRefused) {
    const auto loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const std::vector<const TMoverParameters*> records{loco.get()};
    const Train train = AssembleTrain(records);
    Route route;
    std::string error;
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n0,0,90\n5000,0,140\n8000,0,140\n",
                           "r.csv", route, error));
    struct Case {
        double untilKmh;
        double targetKmh;
        double distanceM;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {125.0, 0.0, 0.0, ""},
        {125.5, 0.0, 0.0, "an end speed of 125.5 km/h cannot be reached: the train's Vmax is 125 km/h"},
        {100.0, 0.0, 4000.0, "an end speed of 100 km/h cannot be reached: the route allows at most 90 km/h"},
        {100.0, 0.0, 6000.0, ""},
        {80.0, 70.0, 0.0, "an end speed of 80 km/h cannot be reached: the target speed is 70 km/h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunSettings settings;
        settings.Limits.UntilSpeedKmh = c.untilKmh;
        settings.Limits.DistanceM = c.distanceM;
        settings.Driving.TargetSpeedKmh = c.targetKmh;
        EXPECT_EQ(CheckRunSettings(settings, train, route), c.message);
    }
}

}  // namespace
