#include "chart/chart.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>

#include "chart/chart_text.h"
#include "mover/mover.h"
#include "text/number_text.h"

namespace {

constexpr double Pad = 10.0;         // px around the whole chart
constexpr double TickLength = 4.0;   // px of a tick mark outside the frame
constexpr double NumberGap = 3.0;    // px between a tick mark and its number
constexpr double NumberSpace = 6.0;  // px at least between two numbers of the x axis
constexpr double LegendSample = 24.0;  // px of the line before a legend entry
constexpr double LegendGap = 18.0;     // px between two legend entries in a row
constexpr int LegendBand = 9;          // px, the height of the band behind a legend sample
constexpr Rgb FrameColour{160, 160, 160};
constexpr Rgb GridColour{200, 200, 200};
constexpr Rgb TextColour{0, 0, 0};
constexpr Rgb NoteColour{170, 0, 0};

QFontMetricsF Metrics(ChartText::Role role) { return QFontMetricsF(ChartFont(role)); }

double LineHeight(ChartText::Role role) {
    const QFontMetricsF m = Metrics(role);
    return m.ascent() + m.descent();
}

// A horizontal text with its anchor on the baseline at (x, y).
ChartText MakeText(ChartText::Role role, const QString& text, double x, double y, ChartText::Anchor align,
                   Rgb colour) {
    const QFontMetricsF m = Metrics(role);
    const double width = m.horizontalAdvance(text);
    const double left = align == ChartText::Anchor::Start ? x : align == ChartText::Anchor::Middle ? x - width / 2 : x - width;
    ChartText t;
    t.Kind = role;
    t.Text = text.toStdString();
    t.X = x;
    t.Y = y;
    t.Align = align;
    t.Colour = colour;
    t.Box = {left, y - m.ascent(), width, m.ascent() + m.descent()};
    // Position numbers have neither accents nor descenders: their ink is as
    // high as a capital, which lets labels of curves close together stand.
    if (role == ChartText::Role::EndLabel) t.Box = {left, y - m.capHeight() - 1.0, width, m.capHeight() + 2.0};
    return t;
}

// A box grown by margin on every side.
ChartBox Grown(const ChartBox& box, double margin) {
    return {box.Left - margin, box.Top - margin, box.Width + 2 * margin, box.Height + 2 * margin};
}

bool OverlapsAny(const ChartBox& box, const std::vector<ChartText>& placed, double margin) {
    const ChartBox grown = Grown(box, margin);
    return std::any_of(placed.begin(), placed.end(), [&](const ChartText& t) { return grown.Overlaps(t.Box); });
}

// The ticks in order of priority, the first given first among equals.
std::vector<ChartTick> ByPriority(std::vector<ChartTick> ticks) {
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const ChartTick& a, const ChartTick& b) { return a.Priority > b.Priority; });
    return ticks;
}

// Whether a segment of a named curve crosses the box (plot-area px).
bool CurveCrosses(const ChartPlan& plan, const ChartBox& box) {
    for (const ChartCurve& curve : plan.Curves) {
        // Grid lines and axes may pass behind a label, and a light area lie under it.
        if (curve.Id.empty() || curve.Filled) continue;
        if (ForEachClippedLine(curve, box.Left, box.Top, box.Right(), box.Bottom(),
                               [](double, double, double, double) { return true; })) {
            return true;
        }
    }
    return false;
}

QColor ToQColor(Rgb c) { return QColor(c.Red, c.Green, c.Blue); }

// The plot's pen: one pixel, flat ends, solid or dotted (as the plot canvas draws).
QPen LinePen(Rgb colour, PenStyle style, int width) {
    QPen pen(ToQColor(colour));
    pen.setWidth(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setStyle(style == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    return pen;
}

// How far from a whole coordinate k the middle of a one-pixel line drawn
// without antialiasing at k lies on this device, px. On an image whose pixel
// ratio is odd, such a line fills the device pixels right of and below k
// (the pixel k at ratio 1): half a device pixel on. At an even ratio it
// lies centred on k, and on a vector device (PDF, SVG) a line is where its
// coordinates are.
double AliasedLineOffset(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || painter.device() == nullptr) return 0.0;
    const double ratio = painter.device()->devicePixelRatioF();
    if (!(ratio >= 1.0) || !std::isfinite(ratio)) return 0.0;
    const int whole = TruncateToInt<int>(std::round(ratio));
    if (std::fabs(ratio - whole) > 1e-9 || whole % 2 == 0) return 0.0;
    return 0.5 / ratio;
}

// An antialiased curve is drawn on the pixels an aliased one of the same
// whole coordinates would fill.
void BeginCurve(QPainter& painter, const ChartCurve& curve) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, curve.Antialiased);
    if (curve.Antialiased) {
        const double offset = AliasedLineOffset(painter);
        painter.translate(offset, offset);
    }
}

void PaintCurve(QPainter& painter, const ChartCurve& curve, double width, double height) {
    BeginCurve(painter, curve);
    painter.setPen(LinePen(curve.Colour, curve.Style, 1));
    // The plot canvas's margin of one pixel, so a clipped line is the same line.
    ForEachClippedLine(curve, -1.0, -1.0, width, height, [&](double x1, double y1, double x2, double y2) {
        painter.drawLine(QLineF(x1, y1, x2, y2));
        return false;
    });
    painter.restore();
}

void PaintArea(QPainter& painter, const ChartCurve& curve, double width, double height) {
    BeginCurve(painter, curve);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(curve.Colour));
    ForEachArea(curve, [&](const std::vector<ChartPoint>& outline) {
        const std::vector<ChartPoint> inside = ClipPolygon(outline, -1.0, -1.0, width, height);
        if (inside.size() < 3) return;
        QPolygonF polygon;
        for (const ChartPoint& p : inside) polygon << QPointF(p.X, p.Y);
        painter.drawPolygon(polygon);
    });
    painter.restore();
}

}  // namespace

// Sutherland–Hodgman: the polygon is cut by each edge of the rectangle in
// turn, keeping the side inside it and the points where its sides cross the edge.
std::vector<ChartPoint> ClipPolygon(const std::vector<ChartPoint>& polygon, double left, double top, double right,
                                    double bottom) {
    for (const ChartPoint& p : polygon) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return {};
    }
    std::vector<ChartPoint> out = polygon;
    // Keeps what lies on the side of the edge where distance(p) ≥ 0, the
    // distance being linear in the point.
    const auto cut = [&out](auto distance) {
        std::vector<ChartPoint> in;
        in.swap(out);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const ChartPoint& a = in[(i + in.size() - 1) % in.size()];
            const ChartPoint& b = in[i];
            const double da = distance(a);
            const double db = distance(b);
            if ((da >= 0.0) != (db >= 0.0)) {
                const double t = da / (da - db);
                const ChartPoint crossing{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y), false};
                if (std::isfinite(crossing.X) && std::isfinite(crossing.Y)) out.push_back(crossing);
            }
            if (db >= 0.0) out.push_back({b.X, b.Y, false});
        }
    };
    cut([&](const ChartPoint& p) { return p.X - left; });
    cut([&](const ChartPoint& p) { return right - p.X; });
    cut([&](const ChartPoint& p) { return p.Y - top; });
    cut([&](const ChartPoint& p) { return bottom - p.Y; });
    if (out.size() < 3) return {};
    out.front().Move = true;
    return out;
}

bool ChartBox::Overlaps(const ChartBox& other) const {
    return Left < other.Right() && other.Left < Right() && Top < other.Bottom() && other.Top < Bottom();
}

// step = 1, 2 or 5 × 10^e, the smallest for which the multiples of step in
// [min, max] number at most maxCount: ⌊max / step⌋ − ⌈min / step⌉ + 1 ≤ maxCount.
std::vector<ChartTick> LinearTicks(double min, double max, double length, bool reversed, int maxCount) {
    std::vector<ChartTick> ticks;
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min) || !(length > 0.0) || maxCount < 1) return ticks;
    const double range = max - min;
    if (!std::isfinite(range)) return ticks;  // bounds too far apart for a double
    // Tolerance for values that land on a bound up to rounding.
    const auto count = [&](double step) {
        return std::floor(max / step + 1e-9) - std::ceil(min / step - 1e-9) + 1.0;
    };
    // A step below range / maxCount gives more than maxCount numbers.
    const double step = SmallestRoundStep(range / maxCount, [&](double s) { return count(s) <= maxCount; });
    if (!(step > 0.0) || !std::isfinite(step)) return ticks;
    const int decimals = std::max(0, -TruncateToInt<int>(std::floor(std::log10(step))));
    const double first = std::ceil(min / step - 1e-9) * step;
    for (int k = 0; k <= maxCount; ++k) {
        const double value = first + k * step;
        if (value > max + step * 1e-9) break;
        const double along = (value - min) / range * length;
        ticks.push_back({reversed ? length - along : along, DecimalText(value, decimals), 0});
    }
    return ticks;
}

double RoundAxisTop(double maximum) {
    const double top = std::max(maximum, 1e-9);
    const double step = SmallestRoundStep(top / 6.0, [top](double s) { return std::ceil(top / s) <= 6.0; });
    return std::ceil(top / step) * step;
}

namespace {

// What the steps of a layout share: the plan, the layout so far, the texts
// placed (which later texts must not overlap) and where the plot area is.
struct Placing {
    using Role = ChartText::Role;
    using Anchor = ChartText::Anchor;

    const ChartPlan& Plan;
    ChartLayout& Layout;
    std::vector<ChartText> Placed;
    QFontMetricsF Numbers = Metrics(Role::XNumber);
    QFontMetricsF AxisTitle = Metrics(Role::AxisTitle);
    QFontMetricsF EndLabel = Metrics(Role::EndLabel);
    double TextWidth = 0.0;  // of a line of the title block or the legend, px
    double PlotLeft = 0.0;
    double PlotTop = 0.0;
    double PlotRight = 0.0;
    double PlotBottom = 0.0;
    double XBaseline = 0.0;       // of the x axis's numbers
    double XTitleBaseline = 0.0;  // of the x axis's title

    Placing(const ChartPlan& plan, ChartLayout& layout) : Plan(plan), Layout(layout) {}

    // Widths of the margins from the widest texts that go in them.
    void Margins() {
        double yNumberWidth = 0.0;
        for (const ChartTick& t : Plan.Y.Ticks) {
            yNumberWidth = std::max(yNumberWidth, Numbers.horizontalAdvance(ChartString(t.Text)));
        }
        double xNumberHalf = 0.0;
        for (const ChartTick& t : Plan.X.Ticks) {
            xNumberHalf = std::max(xNumberHalf, Numbers.horizontalAdvance(ChartString(t.Text)) / 2);
        }
        double endLabelWidth = 0.0;
        for (const ChartEndLabel& l : Plan.EndLabels) {
            if (l.AtRightEdge) endLabelWidth = std::max(endLabelWidth, EndLabel.horizontalAdvance(ChartString(l.Text)));
        }
        const double left = Pad + LineHeight(Role::AxisTitle) + 6.0 + yNumberWidth + NumberGap + TickLength + 1.0;
        double right = std::max(Pad, xNumberHalf + Pad);
        if (endLabelWidth > 0.0) right = std::max(right, 1.0 + TickLength + endLabelWidth + Pad);
        Layout.PlotLeft = TruncateToInt<int>(std::ceil(left));
        Layout.Width = Layout.PlotLeft + Layout.PlotWidth + TruncateToInt<int>(std::ceil(right));
        TextWidth = Layout.Width - 2 * Pad;
    }

    // The title block, each line shortened to the chart's width; the plot
    // area under it.
    void TitleBlock() {
        double y = Pad;
        const auto titleLine = [&](Role role, const std::string& text, Rgb colour) {
            const QFontMetricsF m = Metrics(role);
            const QString shown = m.elidedText(ChartString(text), Qt::ElideRight, TextWidth);
            Layout.Texts.push_back(MakeText(role, shown, Pad, y + m.ascent(), Anchor::Start, colour));
            y += m.ascent() + m.descent() + 2.0;
        };
        titleLine(Role::Title, Plan.Title, TextColour);
        if (!Plan.Subtitle.empty()) titleLine(Role::Subtitle, Plan.Subtitle, TextColour);
        for (const std::string& note : Plan.Notes) titleLine(Role::Note, note, NoteColour);
        for (const std::string& remark : Plan.Remarks) titleLine(Role::Note, remark, TextColour);
        y += 6.0 + LineHeight(Role::YNumber) / 2;  // the top number stands out above the plot area
        Layout.PlotTop = TruncateToInt<int>(std::ceil(y));
        PlotLeft = Layout.PlotLeft;
        PlotTop = Layout.PlotTop;
        PlotRight = PlotLeft + Layout.PlotWidth;
        PlotBottom = PlotTop + Layout.PlotHeight;
    }

    // The frame one pixel outside the plot area, so nothing of the plot is covered.
    void Frame() {
        const double fl = PlotLeft - 1;
        const double ft = PlotTop - 1;
        Layout.Marks.push_back({fl, ft, PlotRight, ft, FrameColour});
        Layout.Marks.push_back({PlotRight, ft, PlotRight, PlotBottom, FrameColour});
        Layout.Marks.push_back({PlotRight, PlotBottom, fl, PlotBottom, FrameColour});
        Layout.Marks.push_back({fl, PlotBottom, fl, ft, FrameColour});
    }

    // Numbers of the y axis right-aligned beside their tick marks, then those
    // of the x axis centred under theirs.
    void AxisNumbers() {
        const double fl = PlotLeft - 1;
        const double yNumberRight = fl - TickLength - NumberGap;
        for (const ChartTick& tick : ByPriority(Plan.Y.Ticks)) {
            if (!(tick.Position >= -3.0 && tick.Position <= Layout.PlotHeight + 2.0)) continue;
            const double row = PlotTop + tick.Position;
            ChartText t = MakeText(Role::YNumber, ChartString(tick.Text), yNumberRight,
                                   row + (Numbers.ascent() - Numbers.descent()) / 2, Anchor::End, TextColour);
            if (OverlapsAny(t.Box, Placed, 1.0)) continue;
            Placed.push_back(t);
            Layout.YShown.push_back(tick.Position);
            Layout.Marks.push_back({fl, row, fl - TickLength, row, TextColour});
        }
        XBaseline = PlotBottom + TickLength + NumberGap + Numbers.ascent();
        for (const ChartTick& tick : ByPriority(Plan.X.Ticks)) {
            if (!(tick.Position >= -3.0 && tick.Position <= Layout.PlotWidth + 3.0)) continue;
            const double column = PlotLeft + tick.Position;
            ChartText t = MakeText(Role::XNumber, ChartString(tick.Text), column, XBaseline, Anchor::Middle, TextColour);
            if (OverlapsAny(t.Box, Placed, NumberSpace / 2)) continue;
            Placed.push_back(t);
            Layout.XShown.push_back(tick.Position);
            Layout.Marks.push_back({column, PlotBottom, column, PlotBottom + TickLength, TextColour});
        }
    }

    // Axis titles: the x title under the numbers, the y title turned upright at the left.
    void AxisTitles() {
        const QString xTitle = ChartString(Plan.X.Title + (Plan.X.Unit.empty() ? "" : " (" + Plan.X.Unit + ")"));
        XTitleBaseline = XBaseline + Numbers.descent() + 4.0 + AxisTitle.ascent();
        Placed.push_back(MakeText(Role::AxisTitle, AxisTitle.elidedText(xTitle, Qt::ElideRight, Layout.PlotWidth),
                                  PlotLeft + Layout.PlotWidth / 2.0, XTitleBaseline, Anchor::Middle, TextColour));
        const QString yTitle = ChartString(Plan.Y.Title + (Plan.Y.Unit.empty() ? "" : " (" + Plan.Y.Unit + ")"));
        const QString shown = AxisTitle.elidedText(yTitle, Qt::ElideRight, Layout.PlotHeight);
        const double width = AxisTitle.horizontalAdvance(shown);
        ChartText t;
        t.Kind = Role::AxisTitle;
        t.Text = shown.toStdString();
        t.X = Pad + AxisTitle.ascent();
        t.Y = PlotTop + Layout.PlotHeight / 2.0;
        t.Align = Anchor::Middle;
        t.Vertical = true;
        t.Colour = TextColour;
        t.Box = {Pad, t.Y - width / 2, AxisTitle.ascent() + AxisTitle.descent(), width};
        Placed.push_back(t);
    }

    // The label at the end of curve index where there is room and where it
    // reads as its own curve's; false when it is left out.
    bool EndLabelPlaced(std::size_t index) {
        const double labelHeight = EndLabel.capHeight() + 2.0;  // as MakeText boxes it
        const ChartEndLabel& label = Plan.EndLabels[index];
        if (!std::isfinite(label.X) || !std::isfinite(label.Y)) return false;
        if (label.Y < 0.0 || label.Y > Layout.PlotHeight) return false;
        // The other ends close to this one: a label among them could be any
        // of theirs, so it stands only beside the top or the bottom one,
        // moved away from the rest. Two ends at one point are told apart by none.
        bool othersAbove = false;
        bool othersBelow = false;
        for (std::size_t j = 0; j < Plan.EndLabels.size(); ++j) {
            const ChartEndLabel& other = Plan.EndLabels[j];
            if (j == index || other.AtRightEdge != label.AtRightEdge) continue;
            if (!std::isfinite(other.X) || !std::isfinite(other.Y)) continue;
            if (!label.AtRightEdge && !(std::fabs(other.X - label.X) < labelHeight)) continue;
            const double dy = other.Y - label.Y;
            if (!(std::fabs(dy) < labelHeight / 3)) continue;
            othersAbove = othersAbove || dy <= 0.0;
            othersBelow = othersBelow || dy >= 0.0;
        }
        if (othersAbove && othersBelow) return false;
        const QString text = ChartString(label.Text);
        const double baseline = PlotTop + label.Y + EndLabel.capHeight() / 2;
        if (label.AtRightEdge) {
            // Moved up or down by a few pixels where a neighbour stands in
            // the way: near enough that it still reads as the curve's.
            for (const double step : {0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 4.0, -4.0}) {
                if ((othersAbove && step < 0.0) || (othersBelow && step > 0.0)) continue;
                ChartText t = MakeText(Role::EndLabel, text, PlotRight + 1.0 + TickLength, baseline + step,
                                       Anchor::Start, label.Colour);
                if (OverlapsAny(t.Box, Placed, 0.5)) continue;
                Placed.push_back(t);
                return true;
            }
            return false;
        }
        ChartText t = MakeText(Role::EndLabel, text, PlotLeft + label.X + 4.0, baseline, Anchor::Start, label.Colour);
        const ChartBox inPlot{t.Box.Left - PlotLeft, t.Box.Top - PlotTop, t.Box.Width, t.Box.Height};
        if (inPlot.Left < 0.0 || inPlot.Top < 0.0 || inPlot.Right() > Layout.PlotWidth ||
            inPlot.Bottom() > Layout.PlotHeight) {
            return false;
        }
        if (OverlapsAny(t.Box, Placed, 0.5) || CurveCrosses(Plan, Grown(inPlot, 1.0))) return false;
        Placed.push_back(t);
        return true;
    }

    // Labels at the ends of curves, in order of priority.
    void EndLabels() {
        for (std::size_t i = 0; i < Plan.EndLabels.size(); ++i) {
            if (!EndLabelPlaced(i)) Layout.EndLabelsLeftOut.push_back(i);
        }
    }

    // The legend under everything, its entries in rows as wide as the chart;
    // the chart ends under it.
    void Legend() {
        const QFontMetricsF legend = Metrics(Role::Legend);
        double rowTop = XTitleBaseline + AxisTitle.descent() + 10.0;
        double x = Pad;
        const double rowHeight = LineHeight(Role::Legend) + 4.0;
        bool rowUsed = false;
        for (const ChartLegendEntry& entry : Plan.Legend) {
            const QString name =
                legend.elidedText(ChartString(entry.Name), Qt::ElideRight, TextWidth - LegendSample - 6.0);
            const double width = LegendSample + 6.0 + legend.horizontalAdvance(name);
            if (rowUsed && x + width > Layout.Width - Pad) {
                rowTop += rowHeight;
                x = Pad;
            }
            const double middle = rowTop + rowHeight / 2;
            if (entry.Band) {
                Layout.Marks.push_back({x, std::round(middle), x + LegendSample, std::round(middle), *entry.Band,
                                        PenStyle::Solid, LegendBand});
            }
            Layout.Marks.push_back(
                {x, std::round(middle), x + LegendSample, std::round(middle), entry.Colour, entry.Style, 2});
            Placed.push_back(MakeText(Role::Legend, name, x + LegendSample + 6.0,
                                      middle + (legend.ascent() - legend.descent()) / 2, Anchor::Start, TextColour));
            x += width + LegendGap;
            rowUsed = true;
        }
        if (rowUsed) rowTop += rowHeight;
        Layout.Height = TruncateToInt<int>(std::ceil(rowTop + Pad));
    }
};

}  // namespace

ChartLayout LayoutChart(const ChartPlan& plan) {
    ChartLayout layout;
    layout.PlotWidth = std::max(1, plan.PlotWidth);
    layout.PlotHeight = std::max(1, plan.PlotHeight);
    Placing placing(plan, layout);
    placing.Margins();
    placing.TitleBlock();
    placing.Frame();
    placing.AxisNumbers();
    placing.AxisTitles();
    placing.EndLabels();
    placing.Legend();
    layout.Texts.insert(layout.Texts.end(), placing.Placed.begin(), placing.Placed.end());
    return layout;
}

void PaintChart(QPainter& painter, const ChartPlan& plan, const ChartLayout& layout) {
    painter.save();
    painter.fillRect(QRectF(0, 0, layout.Width, layout.Height), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The plot area: its areas, its grid, then the lines, clipped to it.
    painter.save();
    painter.translate(layout.PlotLeft, layout.PlotTop);
    painter.setClipRect(QRect(0, 0, layout.PlotWidth, layout.PlotHeight));
    for (const ChartCurve& curve : plan.Curves) {
        if (curve.Filled) PaintArea(painter, curve, layout.PlotWidth, layout.PlotHeight);
    }
    painter.setPen(LinePen(GridColour, PenStyle::Dotted, 1));
    if (plan.X.Grid) {
        for (const double x : layout.XShown) painter.drawLine(QLineF(x, 0, x, layout.PlotHeight));
    }
    if (plan.Y.Grid) {
        for (const double y : layout.YShown) painter.drawLine(QLineF(0, y, layout.PlotWidth, y));
    }
    for (const ChartCurve& curve : plan.Curves) {
        if (!curve.Filled) PaintCurve(painter, curve, layout.PlotWidth, layout.PlotHeight);
    }
    painter.restore();

    for (const ChartMark& mark : layout.Marks) {
        painter.setPen(LinePen(mark.Colour, mark.Style, mark.Width));
        painter.drawLine(QLineF(mark.X1, mark.Y1, mark.X2, mark.Y2));
    }

    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ChartText& text : layout.Texts) {
        painter.setFont(ChartFont(text.Kind));
        painter.setPen(ToQColor(text.Colour));
        const QString shown = QString::fromStdString(text.Text);
        const double width = QFontMetricsF(painter.font()).horizontalAdvance(shown);
        const double shift = text.Align == ChartText::Anchor::Start ? 0.0
                             : text.Align == ChartText::Anchor::Middle ? width / 2
                                                                       : width;
        if (text.Vertical) {
            painter.save();
            painter.translate(text.X, text.Y);
            painter.rotate(-90.0);
            painter.drawText(QPointF(-shift, 0.0), shown);
            painter.restore();
        } else {
            painter.drawText(QPointF(text.X - shift, text.Y), shown);
        }
    }
    painter.restore();
}

QByteArray PngOf(int width, int height, int scale, const std::function<void(QPainter&)>& paint) {
    if (scale < 1 || scale > 4 || width < 1 || height < 1) return {};
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paint(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
    return bytes;
}

// On paper the picture is scaled by s = min(room width / width, room height /
// height) and centred in the room within the margins.
QByteArray PdfOf(int width, int height, const std::string& title, const std::function<void(QPainter&)>& paint,
                 PdfPage page) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || width <= 0 || height <= 0) return {};
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Rolvega"));
        writer.setTitle(ChartString(title));
        writer.setResolution(72);  // one device unit is one point
        const QPageLayout::Orientation orientation = width > height ? QPageLayout::Landscape : QPageLayout::Portrait;
        switch (page) {
            case PdfPage::Fit:
                writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point),
                                                 QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
                break;
            case PdfPage::A4:
            case PdfPage::Letter:
                writer.setPageLayout(QPageLayout(QPageSize(page == PdfPage::A4 ? QPageSize::A4 : QPageSize::Letter),
                                                 orientation, QMarginsF(PdfMarginPt, PdfMarginPt, PdfMarginPt,
                                                                        PdfMarginPt),
                                                 QPageLayout::Point));
                break;
        }
        QPainter painter(&writer);
        if (page != PdfPage::Fit) {
            const QRectF room(QPointF(0, 0), writer.pageLayout().paintRect(QPageLayout::Point).size());
            const double s = std::min(room.width() / width, room.height() / height);
            painter.translate((room.width() - s * width) / 2, (room.height() - s * height) / 2);
            painter.scale(s, s);
        }
        paint(painter);
    }
    return bytes;
}

QByteArray ChartPng(const ChartPlan& plan, const ChartLayout& layout, int scale) {
    return PngOf(layout.Width, layout.Height, scale, [&](QPainter& painter) { PaintChart(painter, plan, layout); });
}

QByteArray ChartPdf(const ChartPlan& plan, const ChartLayout& layout, PdfPage page) {
    return PdfOf(
        layout.Width, layout.Height, plan.Title, [&](QPainter& painter) { PaintChart(painter, plan, layout); }, page);
}
