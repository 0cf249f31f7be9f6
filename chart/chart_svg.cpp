// The SVG form of a chart, written as text: one <path> per curve with its
// class, id and <title>, every text a <text>, so a curve can be picked out and
// the words found and copied.
#include <QString>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_text.h"
#include "text/number_text.h"

namespace {

// A coordinate with at most two decimals, no trailing zeros.
std::string Num(double x) { return DecimalText(x, 2); }

// A coordinate of a curve drawn at its exact place: six decimals, within
// half a millionth of a pixel.
std::string ExactNum(double x) { return DecimalText(x, 6); }

std::string Colour(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.Red, c.Green, c.Blue);
    return text;
}

const char* RoleClass(ChartText::Role role) {
    using Role = ChartText::Role;
    switch (role) {
        case Role::Title: return "title";
        case Role::Subtitle: return "subtitle";
        case Role::Note: return "note";
        case Role::XNumber: return "x-number";
        case Role::YNumber: return "y-number";
        case Role::AxisTitle: return "axis-title";
        case Role::Legend: return "legend";
        case Role::EndLabel: return "end-label";
    }
    return "";
}

std::string Stroke(Rgb colour, PenStyle style, int width) {
    std::string s = " stroke=\"" + Colour(colour) + "\"";
    if (width != 1) s += " stroke-width=\"" + std::to_string(width) + "\"";
    // A dotted pen of the plot: one pixel drawn, two left out.
    if (style == PenStyle::Dotted) s += " stroke-dasharray=\"" + std::to_string(width) + " " + std::to_string(2 * width) + "\"";
    return s;
}

// The path data of a curve, clipped as the painted curve is.
std::string PathData(const ChartCurve& curve, double width, double height) {
    std::string (*const num)(double) = curve.Antialiased ? ExactNum : Num;
    std::string d;
    if (curve.Filled) {
        ForEachArea(curve, [&](const std::vector<ChartPoint>& outline) {
            for (const ChartPoint& p : ClipPolygon(outline, -1.0, -1.0, width, height)) {
                d += (p.Move ? (d.empty() ? "M" : " M") : "L") + num(p.X) + " " + num(p.Y);
            }
            if (!d.empty() && d.back() != 'Z') d += 'Z';
        });
        return d;
    }
    bool have = false;
    double lastX = 0.0;
    double lastY = 0.0;
    ForEachClippedLine(curve, -1.0, -1.0, width, height, [&](double x1, double y1, double x2, double y2) {
        if (!have || x1 != lastX || y1 != lastY) {
            if (!d.empty()) d += ' ';
            d += "M" + num(x1) + " " + num(y1);
        }
        d += "L" + num(x2) + " " + num(y2);
        have = true;
        lastX = x2;
        lastY = y2;
        return false;
    });
    return d;
}

}  // namespace

QByteArray ChartSvg(const ChartPlan& plan, const ChartLayout& layout) {
    const std::string w = std::to_string(layout.Width);
    const std::string h = std::to_string(layout.Height);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    svg += "<title>" + XmlText(plan.Title) + "</title>\n";
    svg += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";

    // The plot area. Half a pixel across and down puts a one-pixel line on
    // the pixels the painted chart uses.
    const std::string pw = std::to_string(layout.PlotWidth);
    const std::string ph = std::to_string(layout.PlotHeight);
    svg += "<defs><clipPath id=\"plot-area\"><rect x=\"-0.5\" y=\"-0.5\" width=\"" + pw + "\" height=\"" + ph +
           "\"/></clipPath></defs>\n";
    svg += "<g class=\"plot\" transform=\"translate(" + Num(layout.PlotLeft + 0.5) + " " + Num(layout.PlotTop + 0.5) +
           ")\" clip-path=\"url(#plot-area)\" fill=\"none\" shape-rendering=\"crispEdges\">\n";
    const auto curvePath = [&](const ChartCurve& curve) {
        svg += "<path class=\"" + XmlText(curve.Class) + "\"";
        if (!curve.Id.empty()) svg += " id=\"" + XmlText(curve.Id) + "\"";
        if (curve.Filled) {
            svg += " fill=\"" + Colour(curve.Colour) + "\" stroke=\"none\"";
        } else {
            svg += Stroke(curve.Colour, curve.Style, 1);
        }
        if (curve.Antialiased) svg += " shape-rendering=\"geometricPrecision\"";
        svg += " d=\"" + PathData(curve, layout.PlotWidth, layout.PlotHeight) + "\"";
        if (curve.Title.empty()) {
            svg += "/>\n";
        } else {
            svg += "><title>" + XmlText(curve.Title) + "</title></path>\n";
        }
    };
    // Areas under the grid, lines over it, as the painted chart has them.
    for (const ChartCurve& curve : plan.Curves) {
        if (curve.Filled) curvePath(curve);
    }
    const std::string gridStroke = Stroke({200, 200, 200}, PenStyle::Dotted, 1);
    if (plan.X.Grid && !layout.XShown.empty()) {
        std::string d;
        for (const double x : layout.XShown) d += "M" + Num(x) + " 0L" + Num(x) + " " + ph;
        svg += "<path class=\"chart-grid\"" + gridStroke + " d=\"" + d + "\"/>\n";
    }
    if (plan.Y.Grid && !layout.YShown.empty()) {
        std::string d;
        for (const double y : layout.YShown) d += "M0 " + Num(y) + "L" + pw + " " + Num(y);
        svg += "<path class=\"chart-grid\"" + gridStroke + " d=\"" + d + "\"/>\n";
    }
    for (const ChartCurve& curve : plan.Curves) {
        if (!curve.Filled) curvePath(curve);
    }
    svg += "</g>\n";

    // Frame, tick marks and legend samples.
    svg += "<g class=\"marks\" fill=\"none\" shape-rendering=\"crispEdges\">\n";
    for (const ChartMark& m : layout.Marks) {
        const double shift = m.Width % 2 == 1 ? 0.5 : 0.0;
        svg += "<path" + Stroke(m.Colour, m.Style, m.Width) + " d=\"M" + Num(m.X1 + shift) + " " + Num(m.Y1 + shift) +
               "L" + Num(m.X2 + shift) + " " + Num(m.Y2 + shift) + "\"/>\n";
    }
    svg += "</g>\n";

    svg += "<g class=\"texts\" font-family=\"DejaVu Sans, Liberation Sans, sans-serif\">\n";
    for (const ChartText& t : layout.Texts) {
        const QFont font = ChartFont(t.Kind);
        const char* anchor = t.Align == ChartText::Anchor::Start    ? "start"
                             : t.Align == ChartText::Anchor::Middle ? "middle"
                                                                    : "end";
        svg += "<text class=\"" + std::string(RoleClass(t.Kind)) + "\" x=\"" + Num(t.X) + "\" y=\"" + Num(t.Y) +
               "\" font-size=\"" + std::to_string(font.pixelSize()) + "\"";
        if (font.bold()) svg += " font-weight=\"bold\"";
        if (t.Align != ChartText::Anchor::Start) svg += " text-anchor=\"" + std::string(anchor) + "\"";
        if (t.Vertical) svg += " transform=\"rotate(-90 " + Num(t.X) + " " + Num(t.Y) + ")\"";
        svg += " fill=\"" + Colour(t.Colour) + "\">" + XmlText(t.Text) + "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return QByteArray::fromStdString(svg);
}
