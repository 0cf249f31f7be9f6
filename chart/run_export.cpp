#include "chart/run_export.h"

#include "chart/run_chart.h"

QByteArray RunChartFileBytes(ChartFormat format, const TrainRun& run, PdfPage page) {
    return RunChartBytes(format, MakeRunCharts(RunChartDataOf(run), RunChartPlotWidth, RunChartPlotHeight), page);
}
