// An economical run against fastest runs of the same train, route and stops:
// the sample locomotive with ten empty freight wagons on the sample climb
// with stops at 3 km and 7 km and a 7 % supplement. Each iteration is a
// whole run and its summary, no CSV: the fastest run alone; the linear run
// (the fastest run for the plan, the search for each section's speed share,
// the run); the economical run (the fastest run, the linear driver's search
// for the comparison, the search for the coasting and the cap, the run).
// The goal is an economical run at most 10 fastest runs, read as the ratio
// of the two figures of one run of this program.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "run/run.h"
#include "run/timetable.h"
#include "tests/run/run_test_support.h"

namespace {

struct Sample {
    std::unique_ptr<TMoverParameters> loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    Train train;
    Route route;
    RunSettings settings;
    Sample() {
        std::vector<const TMoverParameters*> records{loco.get()};
        for (int i = 0; i < 10; ++i) records.push_back(wagon.get());
        train = AssembleTrain(records);
        std::string error;
        if (!LoadRouteFile(std::string(ROLVEGA_EXAMPLES) + "route_climb.csv", route, error)) throw std::runtime_error(error);
        settings.Dt = AutomaticTimeStep(train);
        settings.Driving.Stops = {RouteStop{3000.0, 45.0}, RouteStop{7000.0, 30.0}};
    }
};

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

RunSummary RunOf(const Sample& s, const RunSettings& settings) {
    TrainRun run(CopyTrain(s.train), s.route, settings);
    while (run.Advance(1 << 16)) {
    }
    return run.Summarise();
}

void BM_FastestRun(benchmark::State& state) {
    const Sample& s = TheSample();
    RunSettings settings = s.settings;
    settings.Driving.Style = DrivingStyle::Fastest;
    for (auto _ : state) benchmark::DoNotOptimize(RunOf(s, settings).TimeS);
}
BENCHMARK(BM_FastestRun)->Unit(benchmark::kMillisecond);

void PlannedRun(benchmark::State& state, DrivingStyle style) {
    const Sample& s = TheSample();
    Supplement seven;
    seven.Value = 7.0;
    RunSettings settings = s.settings;
    settings.Driving.Style = style;
    std::size_t driven = 0;
    for (auto _ : state) {
        const TimetableDriving plan = DriveToPlan(s.train, s.route, settings, {seven});
        if (!plan.Refusal.empty()) state.SkipWithError(plan.Refusal.c_str());
        RunSettings run = settings;
        run.Driving.Sections = plan.Driving;
        RunSummary summary = RunOf(s, run);
        AddPlanToSummary(summary, plan);
        benchmark::DoNotOptimize(summary.TimeS);
        driven = plan.SectionsDriven;
    }
    // Sections driven per run in the search, the fastest run's three included.
    state.counters["sections_driven"] = static_cast<double>(driven);
}

void BM_LinearRun(benchmark::State& state) { PlannedRun(state, DrivingStyle::Linear); }
BENCHMARK(BM_LinearRun)->Unit(benchmark::kMillisecond);

void BM_EconomicalRun(benchmark::State& state) { PlannedRun(state, DrivingStyle::Economical); }
BENCHMARK(BM_EconomicalRun)->Unit(benchmark::kMillisecond);

}  // namespace
