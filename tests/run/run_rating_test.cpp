// The tonnage rating against the closed form of the start: a train starts
// where the locomotive's force exceeds m·g·(i + 2.5 ‰ of starting
// resistance), and each figure is proven by the run one wagon heavier.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run/rating.h"
#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::DumbForce;
using run_support::MakePlainVehicle;

TEST(RunRating, TheHeaviestTrainIsTheClosedFormOfTheStart) {
    // An 80 t locomotive pulling with a constant 150 kN / 1.01 (well inside
    // its adhesion, 0.9 · 0.3 · 80 t · g = 212 kN) and 40 t wagons:
    //   n_max = floor((F / (g·(i + 2.5)/1000) − 80 t) / 40 t)
    const auto loco = MakePlainVehicle(80000.0, 150000.0);
    const auto wagon = MakePlainVehicle(40000.0);
    RatingSettings settings;
    settings.FromPermille = 5.0;
    settings.ToPermille = 25.0;
    settings.StepPermille = 10.0;
    settings.LengthM = 150.0;
    const std::vector<const TMoverParameters*> locomotives{loco.get()};
    const std::vector<RatingCell> cells = RateTonnage(locomotives, *wagon, settings);
    ASSERT_EQ(cells.size(), 3u);
    for (const RatingCell& cell : cells) {
        SCOPED_TRACE(cell.GradientPermille);
        const double carried = DumbForce(150000.0) / (Gravity * (cell.GradientPermille + 2.5) / 1000.0);
        const int expected = static_cast<int>(std::floor((carried - 80000.0) / 40000.0));
        EXPECT_EQ(cell.Wagons, expected);
        EXPECT_DOUBLE_EQ(cell.TrailingTonnes, 40.0 * expected);
        EXPECT_EQ(cell.Limit, "tractive force");
        ASSERT_TRUE(cell.Rated && cell.OneMore);
        EXPECT_EQ(cell.Rated->Wagons, expected);
        EXPECT_TRUE(cell.Rated->Completed) << cell.Rated->How;
        EXPECT_NEAR(cell.Rated->DistanceM, 150.0, 1.0);
        EXPECT_EQ(cell.OneMore->Wagons, expected + 1);
        EXPECT_FALSE(cell.OneMore->Completed);
        EXPECT_NE(cell.OneMore->How.find("cannot start"), std::string::npos) << cell.OneMore->How;
    }
}

TEST(RunRating, AMinimumSpeedAndTheCapLimitTheTable) {
    const auto loco = MakePlainVehicle(80000.0, 150000.0);
    const auto wagon = MakePlainVehicle(40000.0);
    const std::vector<const TMoverParameters*> locomotives{loco.get()};
    RatingSettings settings;
    settings.FromPermille = 10.0;
    settings.ToPermille = 10.0;
    settings.LengthM = 300.0;
    settings.MaxWagons = 3;  // far below what starts: the cap limits
    std::vector<RatingCell> cells = RateTonnage(locomotives, *wagon, settings);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].Wagons, 3);
    EXPECT_EQ(cells[0].Limit, "the most wagons tried");
    EXPECT_FALSE(cells[0].OneMore.has_value());
    // A speed the heaviest starting train cannot reach in 300 m: fewer wagons.
    settings.MaxWagons = 200;
    settings.MinSpeedKmh = 20.0;
    cells = RateTonnage(locomotives, *wagon, settings);
    ASSERT_EQ(cells.size(), 1u);
    const int starting = static_cast<int>(
        std::floor((DumbForce(150000.0) / (Gravity * 12.5 / 1000.0) - 80000.0) / 40000.0));
    EXPECT_LT(cells[0].Wagons, starting);
    EXPECT_EQ(cells[0].Limit, "minimum speed");
    ASSERT_TRUE(cells[0].Rated);
    EXPECT_GE(cells[0].Rated->LowestSpeedKmh, 20.0 - 1e-9);
}

// A rating watched from another thread counts its gradients and runs; told
// to stop once the first gradient is rated, it returns that gradient as a
// rating of it alone gives it, and nothing of the one it was rating.
TEST(RunRating, AStoppedRatingKeepsTheGradientsRatedWhole) {
    const auto loco = MakePlainVehicle(80000.0, 150000.0);
    const auto wagon = MakePlainVehicle(40000.0);
    const std::vector<const TMoverParameters*> locomotives{loco.get()};
    RatingSettings settings;
    settings.FromPermille = 5.0;
    settings.ToPermille = 25.0;
    settings.StepPermille = 10.0;
    settings.LengthM = 150.0;
    RatingControl whole;
    const std::vector<RatingCell> all = RateTonnage(locomotives, *wagon, settings, &whole);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(whole.GradientsDone.load(), 3);
    // Doubling to the first failure and halving back: at least two runs a gradient.
    EXPECT_GE(whole.Runs.load(), 6);

    RatingControl control;
    std::thread watcher([&control] {
        while (control.GradientsDone.load() < 1) std::this_thread::yield();
        control.Stop.store(true);
    });
    const std::vector<RatingCell> stopped = RateTonnage(locomotives, *wagon, settings, &control);
    watcher.join();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].GradientPermille, 5.0);
    EXPECT_EQ(stopped[0].Wagons, all[0].Wagons);
    EXPECT_EQ(stopped[0].Limit, all[0].Limit);
    EXPECT_LT(control.Runs.load(), whole.Runs.load());
}

TEST(RunRating, SettingsThatCannotBeRatedAreRefused) {
    struct Case {
        const char* name;
        RatingSettings settings;
        const char* phrase;
    };
    RatingSettings base;
    base.FromPermille = 0.0;
    base.ToPermille = 30.0;
    auto with = [&base](auto change) {
        RatingSettings s = base;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"a step of 0", with([](RatingSettings& s) { s.StepPermille = 0.0; }), "step above 0"},
        {"down instead of up", with([](RatingSettings& s) { s.ToPermille = -5.0; }), "must not be below FROM"},
        {"steeper than a route takes", with([](RatingSettings& s) { s.ToPermille = 150.0; }), "within"},
        {"no length", with([](RatingSettings& s) { s.LengthM = 0.0; }), "length"},
        {"a negative minimum speed", with([](RatingSettings& s) { s.MinSpeedKmh = -1.0; }), "minimum speed"},
    };
    EXPECT_EQ(CheckRatingSettings(base), "");
    EXPECT_EQ(RatingGradients(base), (std::vector<double>{0.0, 5.0, 10.0, 15.0, 20.0, 25.0, 30.0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(CheckRatingSettings(c.settings).find(c.phrase), std::string::npos) << CheckRatingSettings(c.settings);
    }
}

}  // namespace
