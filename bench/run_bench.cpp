// A train run of 31 vehicles (the sample locomotive and 30 freight wagons)
// against 31 bare AdvanceStep calls per step on the same train: the ratio of
// the two per-step times is the cost of the couplers' bookkeeping, the
// integration, the driver and the recording on top of the model. Both start
// from the same moving train (a minute into a run, the controller notched
// up), so the model does the same work in both. The run's figure also gives
// the simulated seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mover/mover.h"
#include "run/run.h"
#include "tests/run/run_test_support.h"

namespace {

constexpr int Wagons = 30;
constexpr std::int64_t StepsPerIteration = 100;

RunSettings BenchSettings() {
    RunSettings settings;
    settings.Limits.TimeS = MaxRunTimeS;  // never ends while measured
    settings.Limits.StallTimeS = 1.0e9;
    return settings;
}

// A run of the 31-vehicle train, a minute in.
std::unique_ptr<TrainRun> MovingRun() {
    const auto loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < Wagons; ++i) records.push_back(wagon.get());
    auto run = std::make_unique<TrainRun>(AssembleTrain(records), run_support::UniformRoute(0.0, 60.0),
                                          BenchSettings());
    run->Advance(6000);
    if (run->Finished()) throw std::runtime_error("the benchmark's run ended early");
    return run;
}

// One iteration: StepsPerIteration steps of the whole run.
void BM_TrainRunSteps31(benchmark::State& state) {
    std::unique_ptr<TrainRun> run = MovingRun();
    for (auto _ : state) {
        if (!run->Advance(StepsPerIteration)) state.SkipWithError("the run ended");
        benchmark::DoNotOptimize(run->Motion().TimeS);
    }
    state.SetItemsProcessed(state.iterations() * StepsPerIteration);
    // Simulated seconds per wall-clock second.
    state.counters["sim_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * StepsPerIteration) * BenchSettings().Dt,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrainRunSteps31);

// One iteration: StepsPerIteration times 31 bare AdvanceStep calls on a copy
// of the same moving train (forces only: nothing moves).
void BM_BareAdvanceStep31(benchmark::State& state) {
    const std::unique_ptr<TrainRun> run = MovingRun();
    Train train = CopyTrain(run->CurrentTrain());
    const double dt = BenchSettings().Dt;
    for (auto _ : state) {
        for (std::int64_t step = 0; step < StepsPerIteration; ++step) {
            for (VehicleSlot& v : train.Vehicles) AdvanceStep(*v, dt);
        }
        benchmark::DoNotOptimize(train.Vehicles.front()->NetForce);
    }
    state.SetItemsProcessed(state.iterations() * StepsPerIteration);
}
BENCHMARK(BM_BareAdvanceStep31);

// A whole simulated hour of the 31-vehicle train from a stand, on the level
// at 60 km/h, at the default step and sample interval; every row goes through
// the CSV's row writer into a buffer emptied at 256 KiB as the CLI's writer
// empties it, or nowhere. Against each other: the rows' share of a run's CPU
// (goal: the run with rows at most 1.1 times the one without); against
// BM_BareStepsOfAnHour31, the same number of bare AdvanceStep calls, the
// whole run's cost over the model's (goal: at most 1.4 times).
constexpr double HourS = 3600.0;

void HourRun(benchmark::State& state, bool rows) {
    const auto loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < Wagons; ++i) records.push_back(wagon.get());
    RunSettings settings;
    settings.Limits.TimeS = HourS;
    std::string pending;
    std::size_t written = 0;
    for (auto _ : state) {
        SampleSink sink;
        if (rows) {
            sink = [&pending, &written](const RunSample& row) {
                AppendSeriesCsvRow(pending, row, Wagons);
                if (pending.size() >= 256 * 1024) {
                    written += pending.size();
                    pending.clear();
                }
            };
        }
        TrainRun run(AssembleTrain(records), run_support::UniformRoute(0.0, 60.0), settings, sink);
        while (run.Advance(20000)) {
        }
        if (!RunCompleted(run.Summarise().End)) state.SkipWithError("the run did not complete");
        benchmark::DoNotOptimize(run.Motion().TimeS);
    }
    benchmark::DoNotOptimize(written);
}

void BM_HourRun31WithEveryRow(benchmark::State& state) { HourRun(state, true); }
BENCHMARK(BM_HourRun31WithEveryRow)->Unit(benchmark::kMillisecond);

void BM_HourRun31WithoutRows(benchmark::State& state) { HourRun(state, false); }
BENCHMARK(BM_HourRun31WithoutRows)->Unit(benchmark::kMillisecond);

// The bare AdvanceStep calls of that hour: 360,000 steps of 31 vehicles on a
// copy of the moving train.
void BM_BareStepsOfAnHour31(benchmark::State& state) {
    const std::unique_ptr<TrainRun> run = MovingRun();
    Train train = CopyTrain(run->CurrentTrain());
    const double dt = BenchSettings().Dt;
    const auto steps = TruncateToInt<std::int64_t>(std::round(HourS / dt));
    for (auto _ : state) {
        for (std::int64_t step = 0; step < steps; ++step) {
            for (VehicleSlot& v : train.Vehicles) AdvanceStep(*v, dt);
        }
        benchmark::DoNotOptimize(train.Vehicles.front()->NetForce);
    }
}
BENCHMARK(BM_BareStepsOfAnHour31)->Unit(benchmark::kMillisecond);

// A 40 km line and a run of the sample locomotive with ten wagons over it:
// flat, or with a new gradient every metre (40,000 rows, gently rising and
// falling within ±2 ‰ so the train runs much as on the flat). The driver's
// look-ahead must cost the same on both: the ratio of the two is the goal.
Route FortyKilometres(bool dense) {
    Route route;
    route.Name = dense ? "dense" : "flat";
    route.LengthM = 40000.0;
    if (!dense) {
        route.Stretches = {RouteStretch{0.0, 0.0, 80.0, DefaultLineVoltageV}};
        return route;
    }
    for (int m = 0; m < 40000; ++m) {
        const double gradient = 2.0 * std::sin(static_cast<double>(m) / 700.0);
        route.Stretches.push_back(RouteStretch{static_cast<double>(m), gradient, 80.0, DefaultLineVoltageV});
    }
    return route;
}

void WholeRun(benchmark::State& state, bool dense) {
    const auto loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::vector<const TMoverParameters*> records{loco.get()};
    for (int i = 0; i < 10; ++i) records.push_back(wagon.get());
    const Route route = FortyKilometres(dense);
    for (auto _ : state) {
        TrainRun run(AssembleTrain(records), route, RunSettings{});
        while (run.Advance(20000)) {
        }
        if (!RunCompleted(run.Summarise().End)) state.SkipWithError("the run did not complete");
        benchmark::DoNotOptimize(run.Motion().TimeS);
    }
}

void BM_RunFortyKilometresFlat(benchmark::State& state) { WholeRun(state, false); }
BENCHMARK(BM_RunFortyKilometresFlat)->Unit(benchmark::kMillisecond);

void BM_RunFortyKilometresDense(benchmark::State& state) { WholeRun(state, true); }
BENCHMARK(BM_RunFortyKilometresDense)->Unit(benchmark::kMillisecond);

}  // namespace
