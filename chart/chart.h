// Charts that stand on their own: a plot area framed by two numbered axes
// with their titles and units, a title, notes, a legend and labels at the
// ends of curves. No widgets: the window and rolvega-cli make the same chart.
//
// How to make one:
//   1. Describe it in a ChartPlan: the plot area's size in logical pixels,
//      the curves in plot-area pixels ((0, 0) is the plot area's top-left
//      corner, y grows downward), the numbers of both axes at their pixel
//      positions (LinearTicks makes round ones for a linear axis), the legend
//      entries and the end labels.
//   2. LayoutChart places every text and mark around the plot area; no text
//      overlaps another or enters the plot area, a number that would is left
//      out, a title too long for the chart is shortened with "…".
//   3. Draw the layout: PaintChart on any QPainter (ChartPng, ChartPdf wrap
//      it), or ChartSvg for an SVG document with one <path> per curve (its
//      class, id and <title>) and every text as <text>.
// Curves are drawn in their order, clipped to the plot area: areas (filled
// curves) first, then the axes' grid, then the lines. A line is drawn with a
// one-pixel pen and no antialiasing, so integer coordinates fall on whole
// pixels; a curve that asks for it is drawn antialiased at its exact,
// fractional coordinates instead (a curve of computed values), on the same
// pixels where its coordinates are whole.
#pragma once

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_formats.h"
#include "plot/canvas.h"

class QPainter;

/// A point of a curve in plot-area pixels.
struct ChartPoint {
    double X = 0.0;     ///< px from the plot area's left edge
    double Y = 0.0;     ///< px from the plot area's top edge, downward
    bool Move = false;  ///< starts a new polyline (no line from the previous point)
};

/// A curve, a set of grid lines or any other line work inside the plot area.
struct ChartCurve {
    std::string Class;  ///< its kind, as the SVG class ("main", "resistance", "grid", …)
    std::string Id;     ///< unique in the chart, as the SVG id ("main-23"); empty for none
    std::string Title;  ///< what it is, in words, as the SVG <title>; empty for none
    Rgb Colour;
    PenStyle Style = PenStyle::Solid;
    std::vector<ChartPoint> Points;  ///< the first point should be a move
    /// Drawn antialiased at its exact coordinates (the SVG keeps six decimals
    /// of them) rather than on whole pixels.
    bool Antialiased = false;
    /// The points outline areas (each move starts one, closed back to it),
    /// filled with Colour and drawn without an outline, under the grid and
    /// the lines.
    bool Filled = false;
};

/// Calls line(x1, y1, x2, y2) for each line of the curve (to every point
/// that is not a move, from the point before it) clipped to the rectangle
/// left…right × top…bottom px; a line wholly outside it is left out. Stops at
/// the first call that returns true, and then returns true.
template <typename Line>
bool ForEachClippedLine(const ChartCurve& curve, double left, double top, double right, double bottom, Line&& line) {
    for (std::size_t i = 1; i < curve.Points.size(); ++i) {
        if (curve.Points[i].Move) continue;
        double x1 = curve.Points[i - 1].X;
        double y1 = curve.Points[i - 1].Y;
        double x2 = curve.Points[i].X;
        double y2 = curve.Points[i].Y;
        if (!ClipSegment(x1, y1, x2, y2, left, top, right, bottom)) continue;
        if (line(x1, y1, x2, y2)) return true;
    }
    return false;
}

/// Calls area(outline) for each area of a filled curve: its points from a
/// move up to the next move.
template <typename Area>
void ForEachArea(const ChartCurve& curve, Area&& area) {
    std::vector<ChartPoint> outline;
    for (const ChartPoint& p : curve.Points) {
        if (p.Move && !outline.empty()) {
            area(outline);
            outline.clear();
        }
        outline.push_back(p);
    }
    if (!outline.empty()) area(outline);
}

/// The part of the polygon (closed from its last point back to the first)
/// inside the rectangle left…right × top…bottom px, as a polygon; empty when
/// nothing of it is inside. A polygon with a point that is not finite is
/// nothing.
std::vector<ChartPoint> ClipPolygon(const std::vector<ChartPoint>& polygon, double left, double top, double right,
                                    double bottom);

/// A number on an axis.
struct ChartTick {
    double Position = 0.0;  ///< px along the axis: from the plot area's left edge (x) or top edge (y)
    std::string Text;       ///< the number as shown, without the unit
    int Priority = 0;       ///< higher ones are placed first; one that would overlap a placed one is left out
};

/// One axis: its title with the unit, and its numbers.
struct ChartAxis {
    std::string Title;  ///< "Speed"
    std::string Unit;   ///< "km/h"; the axis reads "Speed (km/h)"
    std::vector<ChartTick> Ticks;
    /// Dotted light grid lines across the plot area at every number shown
    /// (for charts whose curves bring no grid of their own).
    bool Grid = false;
};

/// Round numbers for a linear axis: the multiples of step that lie in
/// [min, max], where step is 1, 2 or 5 × 10^e, the smallest that gives at
/// most maxCount numbers. The value v lies at (v − min) / (max − min) ·
/// length px, counted from the other end when reversed (a y axis, whose
/// values grow upward). Nothing when max ≤ min, length ≤ 0, or a bound or
/// their difference is not finite.
std::vector<ChartTick> LinearTicks(double min, double max, double length, bool reversed, int maxCount);

/// The smallest round step, 1, 2 or 5 × 10^n, from a decade below `scale`
/// up (four decades at most), for which fits(step) holds; fits must hold for
/// every larger step once it holds for one. 0 when none does or scale is not
/// a finite number above 0.
template <typename Fits>
double SmallestRoundStep(double scale, Fits&& fits) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return 0.0;
    const double lowest = std::floor(std::log10(scale)) - 1.0;
    for (double exponent = lowest; exponent <= lowest + 3.0; exponent += 1.0) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double candidate = mantissa * std::pow(10.0, exponent);
            if (fits(candidate)) return candidate;
        }
    }
    return 0.0;
}

/// The top of an axis from 0: the smallest multiple of a round step (1, 2 or
/// 5 × 10^k) at or above the maximum that needs at most six steps.
double RoundAxisTop(double maximum);

struct ChartLegendEntry {
    std::string Name;  ///< what the curves of this colour and style are
    Rgb Colour;
    PenStyle Style = PenStyle::Solid;
    /// The colour of a light band drawn behind the sample (for a curve shown
    /// with a band around it); none for a plain line.
    std::optional<Rgb> Band = std::nullopt;
};

/// A short text at the end of a curve: in the right margin beside the plot
/// area when the curve leaves it there, otherwise right of the end point
/// when no curve passes through the text. Left out where there is no room,
/// and where it could be taken for another curve's: among the other labels'
/// ends (of the same kind, at the right edge or inside) that lie within a
/// third of a label's height of its own, a label stands only at the top or
/// bottom one of them, moved away from the others, never in between. The
/// layout lists the labels it left out.
struct ChartEndLabel {
    std::string Text;  ///< "36"
    Rgb Colour;
    double X = 0.0;  ///< the curve's last point inside the plot area, plot-area px
    double Y = 0.0;  ///< plot-area px
    bool AtRightEdge = false;  ///< the curve goes on beyond the right edge at this point
};

struct ChartPlan {
    std::string Title;
    std::string Subtitle;            ///< second line of the title; may be empty
    std::vector<std::string> Notes;    ///< warnings under the title, in dark red
    std::vector<std::string> Remarks;  ///< remarks after them that warn of nothing, in the text colour
    int PlotWidth = 0;               ///< logical px, at least 1
    int PlotHeight = 0;              ///< logical px, at least 1
    ChartAxis X;                     ///< below the plot area
    ChartAxis Y;                     ///< left of the plot area
    std::vector<ChartCurve> Curves;  ///< drawn in order
    std::vector<ChartLegendEntry> Legend;
    std::vector<ChartEndLabel> EndLabels;  ///< in order of priority
};

/// A rectangle in chart pixels.
struct ChartBox {
    double Left = 0.0;    ///< px
    double Top = 0.0;     ///< px
    double Width = 0.0;   ///< px
    double Height = 0.0;  ///< px
    double Right() const { return Left + Width; }
    double Bottom() const { return Top + Height; }
    bool Overlaps(const ChartBox& other) const;
};

/// A placed text.
struct ChartText {
    enum class Role { Title, Subtitle, Note, XNumber, YNumber, AxisTitle, Legend, EndLabel };
    enum class Anchor { Start, Middle, End };
    Role Kind = Role::Title;
    std::string Text;
    double X = 0.0;  ///< chart px of the anchor on the baseline
    double Y = 0.0;  ///< chart px
    Anchor Align = Anchor::Start;
    bool Vertical = false;  ///< runs upward, turned a quarter left about (X, Y)
    Rgb Colour;
    ChartBox Box;  ///< the space it takes, chart px
};

/// A placed line outside the plot area: the frame, a tick mark, a legend sample.
struct ChartMark {
    double X1 = 0.0;  ///< chart px
    double Y1 = 0.0;  ///< chart px
    double X2 = 0.0;  ///< chart px
    double Y2 = 0.0;  ///< chart px
    Rgb Colour;
    PenStyle Style = PenStyle::Solid;
    int Width = 1;  ///< px
};

struct ChartLayout {
    int Width = 0;       ///< the whole chart, logical px
    int Height = 0;      ///< logical px
    int PlotLeft = 0;    ///< the plot area's top-left corner, chart px
    int PlotTop = 0;     ///< chart px
    int PlotWidth = 0;   ///< logical px
    int PlotHeight = 0;  ///< logical px
    std::vector<ChartText> Texts;
    std::vector<ChartMark> Marks;
    std::vector<double> XShown;  ///< plot-area px of the x numbers shown (for grid lines)
    std::vector<double> YShown;  ///< plot-area px of the y numbers shown
    std::vector<std::size_t> EndLabelsLeftOut;  ///< indices into the plan's EndLabels, in order
};

/// Places everything around the plot area.
ChartLayout LayoutChart(const ChartPlan& plan);

/// Draws the chart with its top-left corner at the painter's origin, in
/// logical pixels, on a white background.
void PaintChart(QPainter& painter, const ChartPlan& plan, const ChartLayout& layout);

/// A picture of width × height px that paint draws (on white), as a PNG at
/// scale (1 to 4) times its pixels; empty when it cannot be made.
QByteArray PngOf(int width, int height, int scale, const std::function<void(QPainter&)>& paint);
/// The margin of a paper page, points (a centimetre).
inline constexpr double PdfMarginPt = 28.35;
/// The same as a one-page PDF with its title and Rolvega as its creator: on
/// paper (A4, Letter) the page stands the way the picture does (landscape
/// for a wide one) and the picture, scaled as a whole to the room within
/// PdfMarginPt, is centred on it; Fit makes the page the picture's size, a
/// pixel a point.
QByteArray PdfOf(int width, int height, const std::string& title, const std::function<void(QPainter&)>& paint,
                 PdfPage page);

/// The chart as a PNG image of scale × the layout's size (scale 1 to 4),
/// drawn in logical pixels at that pixel ratio. Empty when the image cannot
/// be made.
QByteArray ChartPng(const ChartPlan& plan, const ChartLayout& layout, int scale);

/// The chart as a one-page PDF document on page (PdfOf), text as text.
QByteArray ChartPdf(const ChartPlan& plan, const ChartLayout& layout, PdfPage page);

/// The chart as an SVG document: one <path> per curve with its class, id and
/// <title>, every text as <text>; bytes that are not UTF-8 and control
/// characters are replaced.
QByteArray ChartSvg(const ChartPlan& plan, const ChartLayout& layout);
