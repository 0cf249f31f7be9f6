/*
 * Paints a run's speed twice with QPainter: against distance, with the route's speed limit, and
 * below it against time. The layout function scans the samples for their largest distance, time
 * and speed and turns them into two panels with rounded axis ends. The drawing function asks for
 * that layout, converts samples and limits to pixels through the panels, and passes the points on
 * for painting. A panel's conversions between pixels and values are inverses, so a picture and a
 * pointer position agree as long as both use the same area, samples and route.
 */
#include "window/run_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LeftMargin = 70;    // pixels for the speed numbers and unit
constexpr int RightMargin = 20;
constexpr int TitleHeight = 28;   // pixels above each plot area
constexpr int BottomMargin = 46;  // pixels for the distance or time numbers and unit
const QColor SpeedColour(0, 70, 200);
const QColor LimitColour(200, 30, 30);

// A round step for about `wanted` intervals over a range: 1, 2 or 5 × 10^k.
double NiceStep(double range, int wanted) {
    // The negated test also catches NaN, for which every comparison is false. Neither NaN, zero
    // nor a negative range has a usable logarithm, so the step is then 1.
    if (!(range > 0.0) || !std::isfinite(range)) return 1.0;
    const double raw = range / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    // The fraction lies from 1 up to 10 and is rounded up, so the range gets no more than about
    // the wanted number of intervals: 950 over 8 is 118.75, a fraction of 1.19 on a power of 100,
    // and the step becomes 200.
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

// The top of an axis from 0: the maximum rounded up to a whole step.
double NiceTop(double maximum, int wanted) {
    // The small floor keeps the step, and so the result, above zero. A maximum of 950 with 8
    // intervals has the step 200 and is raised to 1000. Taking 1e-9 off before ceil keeps a
    // maximum that is already a whole number of steps from gaining another through rounding error.
    const double top = std::max(maximum, 1e-9);
    const double step = NiceStep(top, wanted);
    return std::ceil(top / step - 1e-9) * step;
}

QString NumberText(double value, double step) {
    // Just enough decimals to tell neighbouring numbers apart: a step of 0.2 gives one, 0.05 gives
    // two, 20 none; six is the most.
    const int decimals = step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
    return QString::number(value, 'f', decimals);
}

void DrawPanel(QPainter& painter, const RunChartPanel& panel, const QString& title, const QString& xLabel,
               const std::vector<QPointF>& speed, const std::vector<QPointF>& limit) {
    const QRect& plot = panel.Plot;
    const QFontMetrics metrics(painter.font());
    painter.setPen(Qt::black);
    QFont titleFont = painter.font();
    titleFont.setBold(true);
    painter.save();
    painter.setFont(titleFont);
    painter.drawText(QRect(plot.left(), plot.top() - TitleHeight, plot.width(), TitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();

    // Grid and numbers.
    const double xStep = NiceStep(panel.XMax - panel.XMin, 8);
    const double yStep = NiceStep(panel.YMax - panel.YMin, 6);
    QPen grid(QColor(210, 210, 210));
    grid.setStyle(Qt::DotLine);
    // Repeated adding can drift slightly past the end; the tolerance of a millionth of a step
    // keeps the last grid line and its number.
    for (double x = panel.XMin; x <= panel.XMax + xStep * 1e-6; x += xStep) {
        const int px = static_cast<int>(std::lround(panel.XToPixel(x)));
        painter.setPen(grid);
        painter.drawLine(px, plot.top(), px, plot.bottom());
        painter.setPen(Qt::black);
        painter.drawLine(px, plot.bottom(), px, plot.bottom() + 4);
        const QString text = NumberText(x, xStep);
        painter.drawText(QRect(px - 40, plot.bottom() + 5, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         text);
    }
    for (double y = panel.YMin; y <= panel.YMax + yStep * 1e-6; y += yStep) {
        const int py = static_cast<int>(std::lround(panel.YToPixel(y)));
        painter.setPen(grid);
        painter.drawLine(plot.left(), py, plot.right(), py);
        painter.setPen(Qt::black);
        painter.drawLine(plot.left() - 4, py, plot.left(), py);
        painter.drawText(QRect(plot.left() - 60, py - metrics.height() / 2, 54, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, NumberText(y, yStep));
    }
    // Axis labels with units.
    painter.drawText(QRect(plot.left(), plot.bottom() + 6 + metrics.height(), plot.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, xLabel);
    painter.save();
    painter.translate(plot.left() - 56, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-plot.height() / 2, -metrics.height(), plot.height(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("speed (km/h)"));
    painter.restore();

    // Curves, clipped to the plot area.
    painter.save();
    // One pixel more at the top and the right, so a curve running along the edge is not cut there.
    painter.setClipRect(plot.adjusted(0, -1, 1, 0));
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (limit.size() > 1) {
        QPen pen(LimitColour, 1.5);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawPolyline(limit.data(), static_cast<int>(limit.size()));
    }
    if (speed.size() > 1) {
        painter.setPen(QPen(SpeedColour, 2.0));
        painter.drawPolyline(speed.data(), static_cast<int>(speed.size()));
    }
    painter.restore();

    // Frame.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // Legend, top right inside the plot.
    const int entries = limit.size() > 1 ? 2 : 1;
    const int lineHeight = metrics.height() + 2;
    const int width = metrics.horizontalAdvance(QStringLiteral("speed limit")) + 44;
    const QRect box(plot.right() - width - 8, plot.top() + 8, width, entries * lineHeight + 8);
    painter.fillRect(box, Qt::white);
    painter.drawRect(box);
    auto entry = [&](int row, const QPen& pen, const QString& text) {
        const int y = box.top() + 4 + row * lineHeight + lineHeight / 2;
        painter.setPen(pen);
        painter.drawLine(box.left() + 6, y, box.left() + 30, y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + 36, y - lineHeight / 2, width - 36, lineHeight), Qt::AlignVCenter,
                         text);
    };
    entry(0, QPen(SpeedColour, 2.0), QStringLiteral("speed"));
    if (entries > 1) {
        QPen pen(LimitColour, 1.5);
        pen.setStyle(Qt::DashLine);
        entry(1, pen, QStringLiteral("speed limit"));
    }
}

}  // namespace

std::optional<std::pair<double, double>> RunChartPanel::ValueAt(int x, int y) const {
    // Below two pixels the divisions by width - 1 and height - 1 would have nothing to divide by.
    // QRect's right edge is left + width - 1, so the first pixel gives XMin and the last gives
    // XMax.
    if (!Plot.contains(x, y) || Plot.width() < 2 || Plot.height() < 2) return std::nullopt;
    const double vx = XMin + (x - Plot.left()) * (XMax - XMin) / (Plot.width() - 1);
    const double vy = YMax - (y - Plot.top()) * (YMax - YMin) / (Plot.height() - 1);
    return std::make_pair(vx, vy);
}

// Inverse of ValueAt, but not limited to the plot area: a value beyond the axis lands outside and
// is left to the clipping. XMax has to differ from XMin.
double RunChartPanel::XToPixel(double x) const {
    return Plot.left() + (x - XMin) * (Plot.width() - 1) / (XMax - XMin);
}

double RunChartPanel::YToPixel(double speedKmh) const {
    return Plot.top() + (YMax - speedKmh) * (Plot.height() - 1) / (YMax - YMin);
}

RunChartLayout LayoutRunCharts(const QRect& area, const std::vector<RunSample>& samples, const Route& route) {
    double distance = 0.0;
    double time = 0.0;
    double speed = 0.0;
    for (const RunSample& s : samples) {
        distance = std::max(distance, s.DistanceM);
        time = std::max(time, s.TimeS);
        speed = std::max(speed, s.SpeedKmh);
    }
    for (const RouteStretch& stretch : route.Stretches) {
        // Limits of stretches that start beyond the distance run do not raise the speed axis.
        if (stretch.StartM <= distance) speed = std::max(speed, stretch.SpeedLimitKmh);
    }
    RunChartLayout layout;
    const int panelHeight = area.height() / 2;
    auto place = [&](RunChartPanel& panel, int top, double xMax, const char* unit) {
        panel.Plot = QRect(area.left() + LeftMargin, top + TitleHeight, area.width() - LeftMargin - RightMargin,
                           panelHeight - TitleHeight - BottomMargin);
        panel.XMin = 0.0;
        panel.XMax = NiceTop(std::max(xMax, 1.0), 8);
        panel.YMin = 0.0;
        // Five per cent of room above the highest value, and at least 10 km/h so that a run
        // without samples still has an axis: 100 km/h becomes 105, the step 20 and the top 120.
        panel.YMax = NiceTop(std::max(speed * 1.05, 10.0), 6);
        panel.XUnit = QString::fromLatin1(unit);
    };
    place(layout.Distance, area.top(), distance, "m");
    place(layout.Time, area.top() + panelHeight, time, "s");
    return layout;
}

void DrawRunCharts(QPainter& painter, const QRect& area, const std::vector<RunSample>& samples, const Route& route,
                   const QString& title) {
    painter.fillRect(area, Qt::white);
    const RunChartLayout layout = LayoutRunCharts(area, samples, route);
    std::vector<QPointF> byDistance;
    std::vector<QPointF> byTime;
    byDistance.reserve(samples.size());
    byTime.reserve(samples.size());
    for (const RunSample& s : samples) {
        byDistance.emplace_back(layout.Distance.XToPixel(s.DistanceM), layout.Distance.YToPixel(s.SpeedKmh));
        byTime.emplace_back(layout.Time.XToPixel(s.TimeS), layout.Time.YToPixel(s.SpeedKmh));
    }
    // The speed limit as steps along the route, up to the right edge.
    std::vector<QPointF> limit;
    const double end = layout.Distance.XMax;
    for (std::size_t i = 0; i < route.Stretches.size(); ++i) {
        const RouteStretch& s = route.Stretches[i];
        if (s.StartM > end) break;
        // Two points at one height per stretch; the polyline joins the end of one to the start of
        // the next with the upright step. The last stretch runs to the axis end, which may lie
        // beyond the distance run.
        const double next = i + 1 < route.Stretches.size() ? std::min(route.Stretches[i + 1].StartM, end) : end;
        const double y = layout.Distance.YToPixel(s.SpeedLimitKmh);
        limit.emplace_back(layout.Distance.XToPixel(s.StartM), y);
        limit.emplace_back(layout.Distance.XToPixel(next), y);
    }
    DrawPanel(painter, layout.Distance, title + QStringLiteral(": speed against distance"),
              QStringLiteral("distance (m)"), byDistance, limit);
    DrawPanel(painter, layout.Time, title + QStringLiteral(": speed against time"), QStringLiteral("time (s)"),
              byTime, {});
}
