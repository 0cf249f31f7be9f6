// A study's throughput on threads: 1,000 runs of the 31-vehicle train (the
// sample locomotive and 30 freight wagons) over 10 km of level line from a
// stand, each with its summary as a study gives it, spread over 1, 2 ... N
// threads as rolvega-cli study --jobs N spreads them. The goal is runs per
// second on N threads at least 0.8 · N times those on one, up to the
// machine's cores (the benchmarks of more threads than cores show what is
// left). The smaller study of 100 runs gives the ratio sooner.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "mover/mover.h"
#include "run/run.h"
#include "run/study.h"
#include "tests/run/run_test_support.h"

namespace {

constexpr int Wagons = 30;

void BM_StudyRuns31(benchmark::State& state) {
    const auto jobs = static_cast<unsigned>(state.range(0));
    const auto runs = static_cast<std::size_t>(state.range(1));
    const auto loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < Wagons; ++i) records.push_back(wagon.get());
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(AssembleTrain(records));
    const Route route = DefaultRoute();
    if (const std::string error = CheckRunSettings(settings, AssembleTrain(records), route); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> times(runs);
        RunInOrder(
            runs, jobs,
            [&](std::size_t i) {
                TrainRun run(AssembleTrain(records), route, settings);
                while (run.Advance(2000)) {
                }
                times[i] = run.Summarise().TimeS;
            },
            [&](std::size_t i) {
                if (times[i] != times[0]) throw std::runtime_error("runs of one train gave different figures");
            });
        benchmark::DoNotOptimize(times.data());
    }
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * runs), benchmark::Counter::kIsRate);
}

void StudyArguments(benchmark::internal::Benchmark* b) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (const long runs : {100L, 1000L}) {
        for (unsigned jobs = 1; jobs <= std::min(cores, 2u); ++jobs) b->Args({jobs, runs});
        if (cores > 2) b->Args({cores, runs});
    }
}
BENCHMARK(BM_StudyRuns31)
    ->ArgNames({"jobs", "runs"})
    ->Apply(StudyArguments)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
