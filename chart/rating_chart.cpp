/*
 * Turns the cells of a tonnage rating into a chart plan and then into the bytes of a file.
 * RatingChartDataOf gathers names, settings and cells into one record, and RatingChartPlan reads
 * just that record. The plan fixes its axis ranges first, because the two functions that place
 * points on the plot divide by them, then adds the load line, the marks grouped by limit and the
 * notes. RatingChartBytes lays the finished plan out and hands both to ChartBytes.
 */
#include "chart/rating_chart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "chart/chart_text.h"
#include "text/number_text.h"

namespace {

constexpr Rgb LoadColour{0, 70, 200};

// What limits a cell, in the order the legend lists them, with its colour.
struct LimitKind {
    // Compared as text with each cell's limit, so the two must agree to the letter; a cell whose
    // text matches none of these gets OtherLimitColour and a legend entry after them.
    const char* Limit;  // as RatingCell::Limit says it
    Rgb Colour;
};
constexpr LimitKind LimitKinds[] = {
    {"adhesion", {200, 30, 30}},
    {"relay current", {230, 120, 0}},
    {"tractive force", {140, 90, 30}},
    {"coupler strength", {120, 0, 160}},
    {"minimum speed", {0, 130, 0}},
    {"the most wagons tried", {90, 90, 90}},
};
constexpr Rgb OtherLimitColour{90, 90, 90};

// Half the side of a cell's square mark, px.
constexpr double MarkHalfPx = 4.0;

void AddSquare(std::vector<ChartPoint>& points, double x, double y) {
    // The flag true starts a new outline, so the squares of many cells can share one list. A
    // centre at (100, 50) gives corners from (96, 46) to (104, 54).
    points.push_back({x - MarkHalfPx, y - MarkHalfPx, true});
    points.push_back({x + MarkHalfPx, y - MarkHalfPx, false});
    points.push_back({x + MarkHalfPx, y + MarkHalfPx, false});
    points.push_back({x - MarkHalfPx, y + MarkHalfPx, false});
}

}  // namespace

RatingChartData RatingChartDataOf(std::span<const std::string> locomotives, const std::string& wagon, double wagonKg,
                                  const RatingSettings& settings, std::vector<RatingCell> cells) {
    RatingChartData data;
    if (!locomotives.empty()) data.Locomotives = ChartFileName(locomotives.front());
    // Three files show as the first name and "+ 2 more"; an empty list leaves the name empty.
    if (locomotives.size() > 1) data.Locomotives += " + " + std::to_string(locomotives.size() - 1) + " more";
    data.Wagon = ChartFileName(wagon);
    data.WagonTonnes = wagonKg / 1000.0;
    data.Settings = settings;
    data.Cells = std::move(cells);
    return data;
}

ChartPlan RatingChartPlan(const RatingChartData& data, int plotWidth, int plotHeight) {
    ChartPlan plan;
    plan.Title = "Tonnage rating of " + data.Locomotives;
    const RatingSettings& s = data.Settings;
    plan.Subtitle = data.Wagon + " wagons of " + DecimalText(data.WagonTonnes, 1) + " t, started from rest and hauled " +
                    ShortestReal(s.LengthM) + " m" +
                    (s.MinSpeedKmh > 0.0 ? " at " + ShortestReal(s.MinSpeedKmh) + " km/h or more" : std::string());
    plan.PlotWidth = std::max(1, plotWidth);
    plan.PlotHeight = std::max(1, plotHeight);

    // The range starts from the settings and is only widened, so a cell outside the asked span
    // still shows.
    double from = s.FromPermille;
    double to = s.ToPermille;
    double heaviest = 0.0;
    for (const RatingCell& c : data.Cells) {
        from = std::min(from, c.GradientPermille);
        to = std::max(to, c.GradientPermille);
        heaviest = std::max(heaviest, c.TrailingTonnes);
    }
    // One gradient alone stands in the middle of an axis a step either side.
    if (!(to > from)) {
        const double half = s.StepPermille > 0.0 ? s.StepPermille : 1.0;
        from -= half;
        to += half;
    }
    // A little room either side, so the marks at the ends are whole.
    const double pad = (to - from) * 0.03;
    // Both ends move by the same 3 %: 0 to 20 becomes -0.6 to 20.6.
    from -= pad;
    to += pad;
    const double top = RoundAxisTop(heaviest * 1.05);
    const double w = plan.PlotWidth;
    const double h = plan.PlotHeight;
    const auto x = [&](double permille) { return (permille - from) * w / (to - from); };
    // Pixel rows count downwards, so 0 t lies at h: with h 400 and top 2000, 500 t lies at 300.
    const auto y = [&](double tonnes) { return h - tonnes * h / top; };
    plan.X = ChartAxis{"Gradient", "‰", LinearTicks(from, to, w, false, 12), true};
    plan.Y = ChartAxis{"Trailing load", "t", LinearTicks(0.0, top, h, true, 8), true};

    ChartCurve load;
    load.Class = "rating";
    load.Id = "rating";
    load.Title = "the heaviest train's trailing load";
    load.Colour = LoadColour;
    load.Antialiased = true;
    for (const RatingCell& c : data.Cells) {
        // The line joins the cells in the order given, without sorting them by gradient.
        load.Points.push_back({x(c.GradientPermille), y(c.TrailingTonnes), load.Points.empty()});
    }
    if (!load.Points.empty()) {
        plan.Legend.push_back({"trailing load rated", LoadColour, PenStyle::Solid});
        plan.Curves.push_back(std::move(load));
    }

    // The marks, one filled curve per limit: the known limits in the
    // legend's order, then any other in the order the cells give it.
    std::vector<std::pair<std::string, Rgb>> limits;
    for (const LimitKind& kind : LimitKinds) limits.emplace_back(kind.Limit, kind.Colour);
    for (const RatingCell& c : data.Cells) {
        const auto known = [&](const auto& limit) { return limit.first == c.Limit; };
        // Limits found so far are searched too, so two cells with the same unlisted limit share
        // one entry.
        if (std::none_of(limits.begin(), limits.end(), known)) limits.emplace_back(c.Limit, OtherLimitColour);
    }
    for (const auto& [limit, colour] : limits) {
        ChartCurve marks;
        marks.Class = "limit";
        // Skipped limits add no curve, so the numbers run on without gaps; the load line, present
        // whenever there are cells, makes the first one 1.
        marks.Id = "limit-" + std::to_string(plan.Curves.size());
        marks.Title = "limited by " + limit;
        marks.Colour = colour;
        marks.Filled = true;
        marks.Antialiased = true;
        for (const RatingCell& c : data.Cells) {
            if (c.Limit == limit) AddSquare(marks.Points, x(c.GradientPermille), y(c.TrailingTonnes));
        }
        if (marks.Points.empty()) continue;
        plan.Legend.push_back({marks.Title, colour, PenStyle::Solid});
        plan.Curves.push_back(std::move(marks));
    }
    for (const RatingCell& c : data.Cells) {
        if (c.Wagons == 0) {
            plan.Notes.push_back("At " + ShortestReal(c.GradientPermille) +
                                 " ‰ the locomotives do not take even one wagon");
        }
    }
    return plan;
}

QByteArray RatingChartBytes(ChartFormat format, const RatingChartData& data, PdfPage page) {
    const ChartPlan plan = RatingChartPlan(data, RatingChartPlotWidth, RatingChartPlotHeight);
    return ChartBytes(format, plan, LayoutChart(plan), 1, page);
}
