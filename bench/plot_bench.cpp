// A whole plot run of the sample locomotive on the window's 945 × 521 plot:
// drawn into a canvas that keeps nothing (the model's share of the time) and
// into one that records every primitive. The run drawn into an image is
// timed with the charts, in plot_chart_bench.
#include <benchmark/benchmark.h>

#include "bench/sample_locomotive.h"
#include "mover/mover.h"
#include "plot/canvas.h"
#include "plot/plot.h"

namespace {

constexpr int ImageWidth = 945;
constexpr int ImageHeight = 521;

PlotMapping StartMapping() { return PlotMapping{ImageWidth, ImageHeight, 300000.0, 125.0}; }

template <typename MakeCanvas>
void RunPlot(benchmark::State& state, MakeCanvas makeCanvas) {
    const TMoverParameters loaded = LoadSampleLocomotive();
    if (!(loaded.Mass > 0.0)) {
        state.SkipWithError("the sample locomotive does not load");
        return;
    }
    const PlotDefaults defaults = MakePlotDefaults();
    for (auto _ : state) {
        TMoverParameters driving = loaded;
        auto canvas = makeCanvas();
        ClearPlot(*canvas);
        DrawTractionPlot(*canvas, StartMapping(), driving, {}, defaults, PlotRailFriction);
        benchmark::DoNotOptimize(driving.TractiveForce);
    }
}

void BM_PlotRunIntoNullCanvas(benchmark::State& state) {
    RunPlot(state, [] { return std::make_unique<NullCanvas>(ImageWidth, ImageHeight); });
}
BENCHMARK(BM_PlotRunIntoNullCanvas)->Unit(benchmark::kMillisecond);

void BM_PlotRunIntoRecordingCanvas(benchmark::State& state) {
    RunPlot(state, [] { return std::make_unique<RecordingCanvas>(ImageWidth, ImageHeight); });
}
BENCHMARK(BM_PlotRunIntoRecordingCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
