#include "chart/run_export.h"

#include "chart/run_chart.h"

QByteArray RunChartFileBytes(ChartFormat format, const std::vector<RunSample>& samples, const Route& route,
                             const std::string& trainName) {
    return RunChartBytes(format, MakeRunCharts(samples, route, trainName, RunChartPlotWidth, RunChartPlotHeight));
}
