// Runs of 1 and 10 minutes and 1, 3 and 10 simulated hours of the sample locomotive with 30
// freight wagons, every row streamed through the CSV writer into the one
// output writer (to /dev/null), as rolvega-cli runs them: peak heap and CPU
// per simulated hour should not depend on the length. And the summary's share
// of a run's CPU on a route of 40,000 distinct gradients.
//
// The heap is measured by counting every allocation of the process (operator
// new and delete replaced here): peak_heap_mib is the most held at once
// during the run and its summary, above what was held before.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "mover/mover.h"
#include "run/run.h"
#include "tests/run/run_test_support.h"

namespace {

std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> peakBytes{0};

void Count(void* p) {
    if (p == nullptr) return;
    const std::size_t now = heldBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

// The replacements pair malloc with free; the compiler sees only new and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    Count(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p != nullptr) heldBytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int Wagons = 30;

struct Records {
    std::unique_ptr<TMoverParameters> loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> wagon = run_support::LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    Train Make() const {
        std::vector<const TMoverParameters*> records{loco.get()};
        for (int i = 0; i < Wagons; ++i) records.push_back(wagon.get());
        return AssembleTrain(records);
    }
};

// A long line: 1,000 km of stretches of 25 m, climbs and descents of up to
// 12 per mille, 40,000 distinct gradients in all.
Route LongRoute() {
    std::string text = "distance_m,gradient_permille,speed_limit_kmh\n";
    for (int k = 0; k < 40000; ++k) {
        const double gradient = (k % 2 == 0 ? 1.0 : -1.0) * (0.0003 * k);
        text += std::to_string(25 * k) + "," + std::to_string(gradient) + ",100\n";
    }
    text += "1000000,0,100\n";
    Route route;
    std::string error;
    if (!ParseRoute(text, "long.csv", route, error)) throw std::runtime_error(error);
    return route;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One iteration: a whole run of state.range(0) simulated minutes on the long line, and its summary.
void BM_RunMinutes31(benchmark::State& state) {
    const Records records;
    const Route route = LongRoute();
    const double hours = static_cast<double>(state.range(0)) / 60.0;
    double runCpu = 0.0;
    double summaryCpu = 0.0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = heldBytes.load();
        peakBytes = before;
        RunSettings settings;
        settings.Limits.TimeS = hours * 3600.0;
        OutputFile out;
        std::string error;
        if (!out.Open("/dev/null", {}, error)) state.SkipWithError(error.c_str());
        std::string pending = SeriesCsvHeader(Wagons);
        const double start = CpuSeconds();
        TrainRun run(records.Make(), route, settings, [&](const RunSample& row) {
            AppendSeriesCsvRow(pending, row, Wagons);
            if (pending.size() >= 256 * 1024) {
                out.Write(pending, error);
                pending.clear();
            }
        });
        while (run.Advance(10000)) {
        }
        const double ran = CpuSeconds();
        const RunSummary summary = run.Summarise();
        benchmark::DoNotOptimize(summary.Balance.size());
        summaryCpu += CpuSeconds() - ran;
        runCpu += ran - start;
        out.Write(pending, error);
        out.Commit(error);
        peak = std::max(peak, peakBytes.load() - before);
        if (summary.End != RunEnd::ReachedTime) state.SkipWithError("the run did not last its time");
    }
    state.counters["peak_heap_mib"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["cpu_s_per_sim_hour"] = runCpu / static_cast<double>(state.iterations()) / hours;
    state.counters["summary_share"] = summaryCpu / runCpu;
}
BENCHMARK(BM_RunMinutes31)->Arg(1)->Arg(10)->Arg(60)->Arg(180)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
