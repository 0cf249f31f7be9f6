// The sample locomotive's plot run drawn into the window's 945 × 521 image,
// and its PNG as rolvega-cli makes it, in memory: the window's bare picture
// and the annotated chart around it, in the same run.
// The chart's goal is at most twice the bare picture's time; the third
// benchmark times both alternately and reports that ratio as "chart/bare".
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <string>
#include <vector>

#include "bench/sample_locomotive.h"
#include "chart/painter_canvas.h"
#include "chart/plot_export.h"
#include "mover/mover.h"

namespace {

// Text needs a GUI application; it never opens a window.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "plot_chart_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(argc, argv);
}

QByteArray Bare(const TMoverParameters& loaded) {
    TMoverParameters driving = loaded;
    std::string error;
    return RenderPlot(PlotFormat::Png, 300000.0, 125.0, driving, {}, MakePlotDefaults(), error);
}

QByteArray Annotated(const TMoverParameters& loaded) {
    TMoverParameters driving = loaded;
    std::vector<std::string> notes;
    std::string error;
    return RenderChart(ChartFormat::Png, 1, PdfPage::A4, 300000.0, 125.0, driving, {}, MakePlotDefaults(), notes, error);
}

void BM_PlotRunIntoImage(benchmark::State& state) {
    const TMoverParameters loaded = LoadSampleLocomotive();
    if (!(loaded.Mass > 0.0)) {
        state.SkipWithError("the sample locomotive does not load");
        return;
    }
    const PlotDefaults defaults = MakePlotDefaults();
    QImage image(945, 521, QImage::Format_RGB32);
    for (auto _ : state) {
        TMoverParameters driving = loaded;
        QImageCanvas canvas(image);
        ClearPlot(canvas);
        DrawTractionPlot(canvas, PlotMapping{945, 521, 300000.0, 125.0}, driving, {}, defaults, PlotRailFriction);
        benchmark::DoNotOptimize(driving.TractiveForce);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PlotRunIntoImage)->Unit(benchmark::kMillisecond);

template <typename Render>
void RunPng(benchmark::State& state, Render render) {
    EnsureApplication();
    const TMoverParameters loaded = LoadSampleLocomotive();
    if (!(loaded.Mass > 0.0)) {
        state.SkipWithError("the sample locomotive does not load");
        return;
    }
    for (auto _ : state) {
        const QByteArray png = render(loaded);
        if (png.isEmpty()) state.SkipWithError("nothing was drawn");
        benchmark::DoNotOptimize(png.constData());
    }
}

void BM_BarePng(benchmark::State& state) { RunPng(state, Bare); }
BENCHMARK(BM_BarePng)->Unit(benchmark::kMillisecond);

void BM_AnnotatedPng(benchmark::State& state) { RunPng(state, Annotated); }
BENCHMARK(BM_AnnotatedPng)->Unit(benchmark::kMillisecond);

void BM_AnnotatedOverBare(benchmark::State& state) {
    EnsureApplication();
    const TMoverParameters loaded = LoadSampleLocomotive();
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{};
    Clock::duration annotated{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Bare(loaded).constData());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(Annotated(loaded).constData());
        const auto t2 = Clock::now();
        bare += t1 - t0;
        annotated += t2 - t1;
    }
    state.counters["chart/bare"] =
        std::chrono::duration<double>(annotated).count() / std::chrono::duration<double>(bare).count();
}
BENCHMARK(BM_AnnotatedOverBare)->Unit(benchmark::kMillisecond);

}  // namespace
