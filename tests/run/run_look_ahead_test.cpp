// The driver's look-ahead: the lowest gradient and limit over any run of
// stretches against a plain scan, the limit drops within a distance, and a
// route cut into many rows that runs exactly as the same route in few.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

// Builds stretches 10 m long with gradients from -30 up to 30 per mille and limits from 40 to 160
// km/h in steps of 10, so that neighbours sometimes share a limit and a drop has to be a real
// fall. The seed fixes the route, which lets a failure be repeated. The braces evaluate from left
// to right, so each stretch draws its gradient before its limit.
Route RandomRoute(std::size_t rows, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gradient(-30.0, 30.0);
    std::uniform_int_distribution<int> limit(4, 16);
    Route route;
    route.Name = "random";
    for (std::size_t i = 0; i < rows; ++i) {
        route.Stretches.push_back(
            RouteStretch{static_cast<double>(i) * 10.0, gradient(random), 10.0 * limit(random), DefaultLineVoltageV});
    }
    route.LengthM = static_cast<double>(rows) * 10.0;
    return route;
}

TEST(RunLookAhead, TheLowestOverAnyRunIsWhatAScanFinds) {
    // A single row is the smallest case: the index can only be 0, and the drop scan below, which
    // starts at 1, expects nothing.
    for (const std::size_t rows : {1u, 2u, 63u, 64u, 65u, 200u, 1000u, 5000u}) {
        SCOPED_TRACE(rows);
        const Route route = RandomRoute(rows, static_cast<std::uint32_t>(rows));
        const RouteLookAhead ahead(route);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> index(0, rows - 1);
        for (int trial = 0; trial < 2000; ++trial) {
            std::size_t first = index(random);
            std::size_t last = index(random);
            if (first > last) std::swap(first, last);
            double gradient = route.Stretches[first].GradientPermille;
            for (std::size_t i = first; i <= last; ++i) gradient = std::min(gradient, route.Stretches[i].GradientPermille);
            // Exact equality holds because a minimum picks one of the stored values and does no
            // arithmetic. The lowest signed gradient is wanted, so -12 counts as steeper than 10.
            ASSERT_EQ(ahead.SteepestOver(first, last), gradient) << first << ".." << last;
            // The offsets keep rear behind front even within one stretch: with first and last both
            // 4 the train spans 43 m to 47 m.
            const double rear = route.Stretches[first].StartM + 3.0;
            const double front = route.Stretches[last].StartM + 7.0;
            ASSERT_EQ(ahead.LimitOver(route, rear, front), route.LimitOver(rear, front)) << rear << ".." << front;
        }
        // Heights from the stretches' starts: the route's own sum, beyond both ends too.
        for (const double x : {-25.0, 0.0, 3.0, route.LengthM / 2.0 + 1.5, route.LengthM - 0.5, route.LengthM + 40.0}) {
            // The two sums may round differently, so the tolerance grows with the height.
            EXPECT_NEAR(ahead.HeightAt(route, x), route.HeightAt(x), 1e-9 * (1.0 + std::fabs(route.HeightAt(x)))) << x;
        }
        // The drops within a distance: every stretch whose limit falls, and no other.
        const double from = route.LengthM / 3.0;
        // The window includes both ends. With 1000 rows it runs from 3333.3 m to 5833.3 m, which
        // takes in stretches 334 to 583.
        const double to = from + route.LengthM / 4.0;
        std::vector<std::size_t> expected;
        for (std::size_t i = 1; i < rows; ++i) {
            const RouteStretch& s = route.Stretches[i];
            if (s.SpeedLimitKmh < route.Stretches[i - 1].SpeedLimitKmh && s.StartM >= from && s.StartM <= to) {
                expected.push_back(i);
            }
        }
        const auto drops = ahead.LimitDropsWithin(route, from, to);
        EXPECT_EQ(std::vector<std::size_t>(drops.begin(), drops.end()), expected);
    }
}

TEST(RunLookAhead, ARouteCutIntoManyRowsRunsAsTheSameRouteInFew) {
    const auto loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    ASSERT_TRUE(loco && wagon);
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < 10; ++i) records.push_back(wagon.get());
    // A climb, a lower limit and a descent, as four rows and as a row a metre.
    const RouteStretch coarse[] = {{0.0, 0.0, 80.0, DefaultLineVoltageV},
                                   {2000.0, 10.0, 80.0, DefaultLineVoltageV},
                                   {4000.0, 0.0, 50.0, DefaultLineVoltageV},
                                   {5000.0, -12.0, 70.0, DefaultLineVoltageV}};
    Route few;
    few.Name = "route";
    few.Stretches.assign(std::begin(coarse), std::end(coarse));
    few.LengthM = 7000.0;
    // The copy keeps the name and length, so only the rows differ.
    Route many = few;
    many.Stretches.clear();
    for (int m = 0; m < 7000; ++m) {
        const RouteStretch& under = few.At(static_cast<double>(m));
        many.Stretches.push_back(RouteStretch{static_cast<double>(m), under.GradientPermille, under.SpeedLimitKmh,
                                              under.LineVoltageV});
    }
    RunSettings settings;
    settings.Driving.Stops = {{6000.0, 20.0}};
    auto summary = [&](const Route& route) {
        Train train = AssembleTrain(records);
        // The step is taken from the train before the train is moved into the run. Both calls use
        // the same records and so get the same step.
        settings.Dt = AutomaticTimeStep(train);
        TrainRun run(std::move(train), route, settings);
        while (run.Advance(20000)) {
        }
        return SummaryText(run.Summarise());
    };
    // Comparing the whole text covers every figure in the summary, to the precision it is printed
    // with.
    EXPECT_EQ(summary(many), summary(few));
}

}  // namespace
