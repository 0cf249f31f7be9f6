/*
 * Turns a run into chart data, lays out its panels at the fixed file size and encodes them, adding
 * the planned points first when a plan is given.
 */
#include "chart/run_export.h"

#include "chart/run_chart.h"

QByteArray RunChartFileBytes(ChartFormat format, const TrainRun& run, PdfPage page) {
    return RunChartBytes(format, MakeRunCharts(RunChartDataOf(run), RunChartPlotWidth, RunChartPlotHeight), page);
}

QByteArray RunChartFileBytes(ChartFormat format, const TrainRun& run, const TimetableDriving& plan, PdfPage page) {
    RunChartData data = RunChartDataOf(run);
    data.Planned = PlannedWay(plan);
    return RunChartBytes(format, MakeRunCharts(data, RunChartPlotWidth, RunChartPlotHeight), page);
}

std::vector<std::pair<double, double>> PlannedWay(const TimetableDriving& plan) {
    std::vector<std::pair<double, double>> way;
    // An empty plan gives no points at all, not even the start.
    if (plan.Plan.empty()) return way;
    way.emplace_back(0.0, 0.0);
    for (const PlannedSection& section : plan.Plan) {
        way.emplace_back(section.ArriveS, section.ToM);
        // Arriving at 100 s and leaving at 130 s at 2000 m gives (100, 2000), (130, 2000): a level
        // stretch for the wait.
        if (section.DepartS) way.emplace_back(*section.DepartS, section.ToM);
    }
    return way;
}
