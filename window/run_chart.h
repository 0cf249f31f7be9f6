// The charts of a train run: speed against distance (with the route's speed
// limit) above speed against time, each with axes in units and numbers, a
// title and a legend. Drawn with QPainter on any paint device, so the run
// window and rolvega-cli draw the same picture; the layout is plain data so
// the window can read the pointer position back as distance, time and speed.
#pragma once

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

#include "run/run.h"

class QPainter;

/// One chart's plot area and the values at its edges.
struct RunChartPanel {
    QRect Plot;          ///< pixels of the area inside the axes
    double XMin = 0.0;   ///< m or s at the left edge
    double XMax = 1.0;   ///< m or s at the right edge
    double YMin = 0.0;   ///< km/h at the bottom edge
    double YMax = 1.0;   ///< km/h at the top edge
    QString XUnit;       ///< "m" or "s"

    /// The value under a pixel (x, y), or nothing outside the plot area.
    std::optional<std::pair<double, double>> ValueAt(int x, int y) const;
    /// Pixel of a value (x in the panel's unit, speed in km/h), as reals.
    double XToPixel(double x) const;
    double YToPixel(double speedKmh) const;
};

/// The two panels of a run's charts in an area: distance above, time below.
struct RunChartLayout {
    RunChartPanel Distance;
    RunChartPanel Time;
};

inline constexpr int RunChartWidth = 1000;   ///< pixels of a chart file
inline constexpr int RunChartHeight = 760;   ///< pixels of a chart file

/// Lays the two panels out in area with axis ranges that fit the samples
/// (and the route's speed limits over the distance run) on round numbers.
RunChartLayout LayoutRunCharts(const QRect& area, const std::vector<RunSample>& samples, const Route& route);

/// Draws both charts into area: white background, titles (title names the
/// train), axes with numbers and units, grid, the speed curves (blue), the
/// speed limit along the route (red, dashed) and a legend.
void DrawRunCharts(QPainter& painter, const QRect& area, const std::vector<RunSample>& samples, const Route& route,
                   const QString& title);
