// The chart file of a train run: its diagrams as PNG, SVG or PDF (the chart
// formats of plot_export.h), ready for the one output writer.
#pragma once

#include <QByteArray>

#include "chart/plot_export.h"
#include "run/run.h"
#include "run/timetable.h"

/// Draws the run's diagrams (the speed panel's plot area RunChartPlotWidth ×
/// RunChartPlotHeight) from the rows kept for them and encodes them in
/// format (a PDF on page); empty when they cannot be encoded.
QByteArray RunChartFileBytes(ChartFormat format, const TrainRun& run, PdfPage page = PdfPage::A4);
/// The same, the plan it was driven to drawn beside the run (see RunChartData::Planned).
QByteArray RunChartFileBytes(ChartFormat format, const TrainRun& run, const TimetableDriving& plan,
                             PdfPage page = PdfPage::A4);
/// The plan's way through time, (s, m): the start, then each stop's planned
/// arrival and departure, then the planned arrival at the run's end.
std::vector<std::pair<double, double>> PlannedWay(const TimetableDriving& plan);
