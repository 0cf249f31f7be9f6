// The diagrams of a train run, made with the shared chart frame (chart.h), as
// running-time reports draw them. On one distance axis that ends where the
// run ends (the route's end, or --distance), one panel above the other with
// their plot areas aligned: speed with the route's speed limit, the driver's
// braking curves into lower limits and stops, and the stops marked; the
// gradient profile; tractive and braking force; the driving vehicle's
// controller position and motor current. Beside them speed and distance
// against time. The window and rolvega-cli draw the same diagrams; the
// panels' plot areas and axis ranges are plain data, so the window can read
// the pointer back.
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

/// What a panel shows against what.
enum class RunPanelKind : std::uint8_t {
    SpeedByDistance,
    Gradient,
    Forces,
    Controller,
    Current,
    SpeedByTime,
    DistanceByTime,
};

/// One panel: its description, its layout, where it stands in the picture and
/// the values at its plot area's edges.
struct RunChartPanel {
    RunPanelKind Kind = RunPanelKind::SpeedByDistance;
    ChartPlan Plan;
    ChartLayout Layout;
    int Left = 0;        ///< px of the panel's left edge in the picture
    int Top = 0;         ///< px of its top edge
    double XMin = 0.0;   ///< m or s at the plot area's left edge
    double XMax = 1.0;   ///< m or s at the plot area's right edge
    double YMin = 0.0;   ///< the y value at the plot area's bottom edge, in the axis's unit
    double YMax = 1.0;   ///< at its top edge

    bool ByTime() const { return Kind == RunPanelKind::SpeedByTime || Kind == RunPanelKind::DistanceByTime; }
    /// The value (m or s; the y axis's unit) under a picture pixel, or nothing outside the plot area.
    std::optional<std::pair<double, double>> ValueAt(int x, int y) const;
};

/// Every panel of a run's diagrams, distance panels first.
struct RunCharts {
    std::vector<RunChartPanel> Panels;
    int Width = 0;   ///< px of the whole picture
    int Height = 0;
    std::string Title;  ///< the document's title: "Run of TRAIN on ROUTE"
    double DistanceEndM = 1.0;  ///< m where the whole distance axis ends (it starts at 0)
    double TimeEndS = 1.0;      ///< s where the whole time axis ends (it starts at 0)
    /// The distances are numbered in km (the run is longer than
    /// KilometreAxesFromM), else in m.
    bool Kilometres = false;
    /// The panel under a picture pixel's plot area, or none.
    const RunChartPanel* PanelAt(int x, int y) const;
};

/// What the diagrams are drawn from.
struct RunChartData {
    const std::vector<RunSample>* Samples = nullptr;  ///< the rows kept for charts
    const Route* Way = nullptr;
    std::string TrainName;
    std::string RouteName;  ///< the route's file name without its folder, or the default route's description
    double EndM = 0.0;      ///< m where the distance axis ends
    std::vector<RouteStop> Stops;
    std::vector<BrakingCurve> Braking;
    /// Driven to a plan: a band along the bottom of the speed panel shows
    /// where the driver took power, cruised, coasted and braked.
    bool Phases = false;
    /// Driven to a plan: the planned way through time, (s, m) from the start
    /// through each stop's planned arrival and departure, drawn in the
    /// distance against time panel beside the run's.
    std::vector<std::pair<double, double>> Planned;
    /// m where the run ended because the locomotives could not move the
    /// train on (it stalled or could not start), marked on the speed and
    /// gradient panels; none for any other end.
    std::optional<double> StalledAtM;
};

/// The data of a run in progress or ended: its kept rows, route, stops and
/// the driver's braking curves; the distance axis ends at the run's end
/// distance, or at the farthest the train got when the run ends by time only.
RunChartData RunChartDataOf(const TrainRun& run);

inline constexpr int RunChartPlotWidth = 860;   ///< px of the speed panel's plot area in a chart file
inline constexpr int RunChartPlotHeight = 300;  ///< px
/// Beyond this length of the distance axis, m, the distances are numbered
/// in km: a long run's axis then reads 0, 500, 1000 km, not 1,000,000 m.
inline constexpr double KilometreAxesFromM = 10000.0;

/// The part of the two shared axes the panels show: the distance panels
/// from DistanceFromM to DistanceToM, the time panels from TimeFromS to
/// TimeToS. An axis whose end is not above its start is shown whole.
struct RunChartSpan {
    double DistanceFromM = 0.0;
    double DistanceToM = 0.0;
    double TimeFromS = 0.0;
    double TimeToS = 0.0;
};

/// Makes every panel; the speed against distance panel gets a plot area of
/// plotWidth × plotHeight px, the smaller distance panels the same width and
/// a fraction of the height, the time panels half the width. The panels of
/// each axis show the span's part of it, their lines clipped to it.
RunCharts MakeRunCharts(const RunChartData& data, int plotWidth, int plotHeight, const RunChartSpan& span = {});

/// Draws every panel with the picture's top-left corner at the painter's origin.
void PaintRunCharts(QPainter& painter, const RunCharts& charts);

/// The picture as PNG, SVG (the panels' documents in one) or PDF (one page,
/// with the title and the program as its creator); empty when it cannot be made.
QByteArray RunChartBytes(ChartFormat format, const RunCharts& charts, PdfPage page = PdfPage::A4);
