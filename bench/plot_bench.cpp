// A whole plot run of the sample locomotive: computed and drawn into the
// window's 945 × 521 image, and the same run drawn into a canvas that keeps
// nothing (the model's share of the time).
#include <benchmark/benchmark.h>

#include <QImage>

#include "bench/sample_locomotive.h"
#include "mover/mover.h"
#include "window/canvas.h"
#include "window/plot.h"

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

void BM_PlotRunIntoImage(benchmark::State& state) {
    QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
    RunPlot(state, [&] { return std::make_unique<QImageCanvas>(image); });
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PlotRunIntoImage)->Unit(benchmark::kMillisecond);

void BM_PlotRunIntoNullCanvas(benchmark::State& state) {
    RunPlot(state, [] { return std::make_unique<NullCanvas>(ImageWidth, ImageHeight); });
}
BENCHMARK(BM_PlotRunIntoNullCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
