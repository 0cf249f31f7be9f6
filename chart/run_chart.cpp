#include "chart/run_chart.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr Rgb SpeedColour{0, 70, 200};
constexpr Rgb LimitColour{200, 30, 30};

// The top of an axis from 0: the smallest multiple of a round step (1, 2 or
// 5 × 10^k) at or above the maximum that needs at most six steps.
double NiceTop(double maximum) {
    const double top = std::max(maximum, 1e-9);
    double step = std::pow(10.0, std::floor(std::log10(top / 6.0)));
    for (int i = 0; std::ceil(top / step) > 6.0 && i < 8; ++i) {
        const double first = step / std::pow(10.0, std::floor(std::log10(step)));
        step *= first < 1.5 ? 2.0 : first < 3.0 ? 2.5 : 2.0;  // 1 → 2 → 5 → 10
    }
    return std::ceil(top / step) * step;
}

// One chart: speed (km/h) against x, with an optional speed-limit curve.
RunChartPanel MakePanel(const std::string& title, const std::string& subtitle, const char* xTitle, const char* xUnit,
                        double xMax, double yMax, int width, int height, std::vector<ChartPoint> speed,
                        std::vector<ChartPoint> limit) {
    RunChartPanel panel;
    panel.XMax = xMax;
    panel.YMax = yMax;
    ChartPlan& plan = panel.Plan;
    plan.Title = title;
    plan.Subtitle = subtitle;
    plan.PlotWidth = width;
    plan.PlotHeight = height;
    plan.X = ChartAxis{xTitle, xUnit, LinearTicks(0.0, xMax, width, false, 10), true};
    plan.Y = ChartAxis{"Speed", "km/h", LinearTicks(0.0, yMax, height, true, 8), true};
    if (!limit.empty()) {
        plan.Curves.push_back(ChartCurve{"limit", "speed-limit", "Speed limit of the route", LimitColour,
                                         PenStyle::Dotted, std::move(limit)});
        plan.Legend.push_back(ChartLegendEntry{"speed limit", LimitColour, PenStyle::Dotted});
    }
    plan.Curves.push_back(
        ChartCurve{"speed", "speed", "Speed of the train", SpeedColour, PenStyle::Solid, std::move(speed)});
    plan.Legend.push_back(ChartLegendEntry{"speed of the train", SpeedColour, PenStyle::Solid});
    panel.Layout = LayoutChart(plan);
    return panel;
}

}  // namespace

std::optional<std::pair<double, double>> RunChartPanel::ValueAt(int x, int y) const {
    const int left = Layout.PlotLeft;
    const int top = Top + Layout.PlotTop;
    if (x < left || y < top || x > left + Layout.PlotWidth || y > top + Layout.PlotHeight) return std::nullopt;
    if (Layout.PlotWidth <= 0 || Layout.PlotHeight <= 0) return std::nullopt;
    return std::make_pair(static_cast<double>(x - left) * XMax / Layout.PlotWidth,
                          YMax - static_cast<double>(y - top) * YMax / Layout.PlotHeight);
}

RunCharts MakeRunCharts(const std::vector<RunSample>& samples, const Route& route, const std::string& trainName,
                        int plotWidth, int plotHeight) {
    double distance = 0.0;
    double time = 0.0;
    double speed = 0.0;
    for (const RunSample& s : samples) {
        distance = std::max(distance, s.DistanceM);
        time = std::max(time, s.TimeS);
        speed = std::max(speed, s.SpeedKmh);
    }
    for (const RouteStretch& stretch : route.Stretches) {
        if (stretch.StartM <= distance) speed = std::max(speed, stretch.SpeedLimitKmh);
    }
    const double xDistance = NiceTop(std::max(distance, 1.0));
    const double xTime = NiceTop(std::max(time, 1.0));
    const double yMax = NiceTop(std::max(speed * 1.05, 10.0));
    const double w = plotWidth;
    const double h = plotHeight;
    auto yOf = [&](double kmh) { return h - kmh * h / yMax; };

    std::vector<ChartPoint> byDistance;
    std::vector<ChartPoint> byTime;
    byDistance.reserve(samples.size());
    byTime.reserve(samples.size());
    for (const RunSample& s : samples) {
        byDistance.push_back(ChartPoint{s.DistanceM * w / xDistance, yOf(s.SpeedKmh), byDistance.empty()});
        byTime.push_back(ChartPoint{s.TimeS * w / xTime, yOf(s.SpeedKmh), byTime.empty()});
    }
    // The speed limit in steps along the route, up to the right edge.
    std::vector<ChartPoint> limit;
    for (std::size_t i = 0; i < route.Stretches.size(); ++i) {
        const RouteStretch& s = route.Stretches[i];
        if (s.StartM > xDistance) break;
        const double next =
            i + 1 < route.Stretches.size() ? std::min(route.Stretches[i + 1].StartM, xDistance) : xDistance;
        limit.push_back(ChartPoint{std::max(s.StartM, 0.0) * w / xDistance, yOf(s.SpeedLimitKmh), limit.empty()});
        limit.push_back(ChartPoint{next * w / xDistance, yOf(s.SpeedLimitKmh), false});
    }

    const std::string subtitle = trainName + " on " + route.Name;
    RunCharts charts;
    charts.Distance = MakePanel("Speed against distance", subtitle, "Distance", "m", xDistance, yMax, plotWidth,
                                plotHeight, std::move(byDistance), std::move(limit));
    charts.Time = MakePanel("Speed against time", subtitle, "Time", "s", xTime, yMax, plotWidth, plotHeight,
                            std::move(byTime), {});
    charts.Time.Top = charts.Distance.Layout.Height;
    charts.Width = std::max(charts.Distance.Layout.Width, charts.Time.Layout.Width);
    charts.Height = charts.Distance.Layout.Height + charts.Time.Layout.Height;
    return charts;
}

void PaintRunCharts(QPainter& painter, const RunCharts& charts) {
    painter.fillRect(0, 0, charts.Width, charts.Height, Qt::white);
    for (const RunChartPanel* panel : {&charts.Distance, &charts.Time}) {
        painter.save();
        painter.translate(0, panel->Top);
        PaintChart(painter, panel->Plan, panel->Layout);
        painter.restore();
    }
}

QByteArray RunChartBytes(ChartFormat format, const RunCharts& charts) {
    switch (format) {
    case ChartFormat::Png: {
        QImage image(charts.Width, charts.Height, QImage::Format_RGB32);
        if (image.isNull()) return {};
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            PaintRunCharts(painter, charts);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
        return bytes;
    }
    case ChartFormat::Pdf: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly)) return {};
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(72);  // one chart pixel is one point
            writer.setPageSize(QPageSize(QSizeF(charts.Width, charts.Height), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            PaintRunCharts(painter, charts);
        }
        return bytes;
    }
    case ChartFormat::Svg: {
        // One document holding both charts' documents, the second moved down.
        QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        bytes += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                     .arg(charts.Width)
                     .arg(charts.Height)
                     .toUtf8();
        for (const RunChartPanel* panel : {&charts.Distance, &charts.Time}) {
            QByteArray inner = ChartSvg(panel->Plan, panel->Layout);
            if (inner.isEmpty()) return {};
            // Ids stay unique in the one document: the time chart's get a prefix.
            if (panel == &charts.Time) {
                inner.replace("id=\"", "id=\"time-").replace("url(#", "url(#time-").replace("href=\"#", "href=\"#time-");
            }
            if (inner.startsWith("<?xml")) inner = inner.mid(inner.indexOf('>') + 1);
            const int root = inner.indexOf("<svg");
            if (root < 0) return {};
            inner.insert(root + 4, QStringLiteral(" y=\"%1\"").arg(panel->Top).toUtf8());
            bytes += inner.mid(root);
            bytes += '\n';
        }
        bytes += "</svg>\n";
        return bytes;
    }
    }
    return {};
}
