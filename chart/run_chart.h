// The charts of a train run, made with the shared chart frame (window/chart.h):
// speed against distance (with the route's speed limit) above speed against
// time, each with numbered axes in units, a title and a legend. The window
// and rolvega-cli draw the same charts; the panels' plot areas and axis
// ranges are plain data, so the window can read the pointer back as
// distance, time and speed.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart.h"
#include "chart/plot_export.h"
#include "run/run.h"

class QPainter;

/// One chart of a run: its description, its layout, where it stands and the
/// values at its plot area's edges.
struct RunChartPanel {
    ChartPlan Plan;
    ChartLayout Layout;
    int Top = 0;         ///< px of the chart's top edge in the picture of both
    double XMax = 1.0;   ///< m or s at the plot area's right edge (0 at the left)
    double YMax = 1.0;   ///< km/h at the plot area's top edge (0 at the bottom)

    /// The value (m or s, km/h) under a picture pixel, or nothing outside the plot area.
    std::optional<std::pair<double, double>> ValueAt(int x, int y) const;
};

/// Both charts, distance above time.
struct RunCharts {
    RunChartPanel Distance;
    RunChartPanel Time;
    int Width = 0;   ///< px of the picture of both
    int Height = 0;
};

inline constexpr int RunChartPlotWidth = 860;   ///< px of each plot area in a chart file
inline constexpr int RunChartPlotHeight = 300;  ///< px

/// Makes both charts with plot areas of plotWidth × plotHeight px; the axes
/// run from 0 to round numbers above the largest distance, time and speed
/// (and the speed limits along the distance run).
RunCharts MakeRunCharts(const std::vector<RunSample>& samples, const Route& route, const std::string& trainName,
                        int plotWidth, int plotHeight);

/// Draws both charts with the picture's top-left corner at the painter's origin.
void PaintRunCharts(QPainter& painter, const RunCharts& charts);

/// The picture of both charts as PNG, SVG (the two charts side by side in one
/// document, one above the other) or PDF (one page); empty when it cannot be made.
QByteArray RunChartBytes(ChartFormat format, const RunCharts& charts);
