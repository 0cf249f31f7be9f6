/*
 * Draws a train run as a set of panels, some against distance and some against time.
 * RunChartDataOf collects what is drawn from a run, and MakeRunCharts scans the samples for the
 * scales, turns values into pixels through one Frame per panel and lets MakePanel and Stack build
 * and place the panels. PaintRunCharts and RunChartBytes only read the finished RunCharts. ValueAt
 * and PanelAt go the other way, from a pixel back to the values under it, using the ranges each
 * panel keeps.
 */
#include "chart/run_chart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "chart/chart_text.h"
#include "text/number_text.h"

namespace {

constexpr Rgb SpeedColour{0, 70, 200};
constexpr Rgb LimitColour{200, 30, 30};
constexpr Rgb BrakingCurveColour{230, 120, 0};
constexpr Rgb StopColour{90, 90, 90};
constexpr Rgb StallColour{140, 0, 0};
constexpr Rgb GradientColour{140, 90, 30};
constexpr Rgb TractionColour{0, 130, 0};
constexpr Rgb BrakingColour{200, 30, 30};
constexpr Rgb ControllerColour{60, 60, 60};
constexpr Rgb CurrentColour{120, 0, 160};
// The phase band's colours: power, cruise, coast, brake.
constexpr Rgb PowerColour{0, 130, 0};
constexpr Rgb CruiseColour{120, 190, 120};
constexpr Rgb CoastColour{70, 160, 230};
constexpr Rgb PlannedColour{230, 120, 0};
// px: the phase band's strokes along the bottom of the speed panel, from it up.
constexpr double PhaseStrokesPx[] = {2.0, 4.0, 6.0, 8.0};

// The smaller distance panels' plot heights, as parts of the speed panel's.
constexpr double GradientShare = 0.4;
constexpr double ForcesShare = 1.0 / 2.0;
constexpr double ControllerShare = 0.35;
constexpr double CurrentShare = 0.4;
// But at least this high, px, so that the axis title ("Gradient (‰)") fits beside it.
constexpr double SmallPanelMinPx = 100.0;
// At a share of 0.35 a speed panel of 400 px gives 140 px, while one of 200 px would give 70 and
// is raised to 100.
double SmallPanelHeight(double speedPanelPx, double share) {
    return std::max(speedPanelPx * share, SmallPanelMinPx);
}

// One line of a panel and its legend entry (none when the name is empty).
struct Line {
    // Serves as the curve's id as well, so no two lines of one panel may share it.
    const char* Class;
    const char* Title;
    // Must not be null: MakePanel reads its first character to tell an empty name.
    const char* Legend;
    Rgb Colour;
    PenStyle Style;
    // Already in pixels of the plot area, y counted downwards; a point flagged true starts a new
    // stroke.
    std::vector<ChartPoint> Points;
};

// A panel's axes in values: x from XMin to XMax, y from YMin to YMax, on a
// plot area of Width × Height px.
struct Frame {
    // Each pair of limits must differ, since X and Y divide by the difference. Values outside the
    // limits are not clamped and land outside the plot area.
    double XMin = 0.0;
    double XMax = 1.0;
    double YMin = 0.0;
    double YMax = 1.0;
    double Width = 1.0;
    double Height = 1.0;
    // On 800 px for 1000 to 3000 m, 2000 m lies at 400.
    double X(double value) const { return (value - XMin) * Width / (XMax - XMin); }
    // Turned over, because pixel rows count downwards: YMin lies at Height and YMax at 0.
    double Y(double value) const { return Height - (value - YMin) * Height / (YMax - YMin); }
};

// The part of an axis from 0 to end that a span shows: [from, to] within
// it, or the whole axis when to is not above from.
std::pair<double, double> Shown(double from, double to, double end) {
    // The end must not be below 0, as std::clamp needs ordered bounds. With an end of 5000, -200
    // to 3000 shows 0 to 3000; 6000 to 7000 clamps to 5000 twice and so shows the whole axis, as
    // does an upper bound that is not finite.
    const double low = std::isfinite(from) ? std::clamp(from, 0.0, end) : 0.0;
    const double high = std::isfinite(to) ? std::clamp(to, 0.0, end) : 0.0;
    if (!(high > low)) return {0.0, end};
    return {low, high};
}

struct PanelText {
    std::string Title;
    std::string Subtitle;
    const char* XTitle;
    const char* XUnit;
    const char* YTitle;
    const char* YUnit;
    double XPerUnit = 1.0;  // axis values (m, s) per number shown: 1000 for an axis of metres in km
    // Set only for the panel that has distance on its upright axis.
    double YPerUnit = 1.0;
};

RunChartPanel MakePanel(RunPanelKind kind, const PanelText& text, const Frame& f, std::vector<Line> lines) {
    RunChartPanel panel;
    panel.Kind = kind;
    // The ranges stay in metres and seconds for ValueAt, while the ticks below are divided into
    // the shown unit: an axis to 5000 m in kilometres is ticked to 5 and keeps XMax at 5000.
    panel.XMin = f.XMin;
    panel.XMax = f.XMax;
    panel.YMin = f.YMin;
    panel.YMax = f.YMax;
    ChartPlan& plan = panel.Plan;
    plan.Title = text.Title;
    plan.Subtitle = text.Subtitle;
    plan.PlotWidth = std::max(1, TruncateToInt<int>(f.Width));
    plan.PlotHeight = std::max(1, TruncateToInt<int>(f.Height));
    plan.X = ChartAxis{text.XTitle, text.XUnit,
                       LinearTicks(f.XMin / text.XPerUnit, f.XMax / text.XPerUnit, f.Width, false, 10), true};
    // About one tick for every 30 px, kept within 2 to 8: a height of 400 px asks for 8.
    const int yCount = std::clamp(TruncateToInt<int>(f.Height / 30.0), 2, 8);
    plan.Y = ChartAxis{text.YTitle, text.YUnit,
                       LinearTicks(f.YMin / text.YPerUnit, f.YMax / text.YPerUnit, f.Height, true, yCount), true};
    for (Line& line : lines) {
        if (line.Points.empty()) continue;  // nothing to show: no legend entry either
        if (line.Legend[0] != '\0') {
            ChartLegendEntry entry;
            entry.Name = line.Legend;
            entry.Colour = line.Colour;
            entry.Style = line.Style;
            plan.Legend.push_back(entry);
        }
        ChartCurve curve;
        curve.Class = line.Class;
        curve.Id = line.Class;
        curve.Title = line.Title;
        curve.Colour = line.Colour;
        curve.Style = line.Style;
        // The lines were passed by value, so their points can be moved out; the test for an empty
        // line has to come before this.
        curve.Points = std::move(line.Points);
        curve.Antialiased = true;  // at the rows' exact places, smooth in every format
        plan.Curves.push_back(std::move(curve));
    }
    // Done last, because the layout is computed from the complete plan.
    panel.Layout = LayoutChart(plan);
    return panel;
}

// A value held until the next sample: a step from each value to the next.
void StepTo(std::vector<ChartPoint>& points, double x, double y) {
    // The corner comes first: the old level is carried to the new x, then the value changes there.
    // Position 3 at x 10 and 4 at x 20 give points at 10 and 20 on level 3, then one at 20 on
    // level 4.
    if (!points.empty()) points.push_back(ChartPoint{x, points.back().Y, false});
    points.push_back(ChartPoint{x, y, points.empty()});
}

// Vertical lines at the stops, the height of the plot area.
std::vector<ChartPoint> StopMarks(const RunChartData& data, const Frame& f) {
    std::vector<ChartPoint> marks;
    for (const RouteStop& stop : data.Stops) {
        // Leaving the loop here relies on the stops being in order of position; a stop exactly on
        // either edge of the span is kept.
        if (stop.PositionM > f.XMax) break;
        if (stop.PositionM < f.XMin) continue;
        marks.push_back(ChartPoint{f.X(stop.PositionM), 0.0, true});
        marks.push_back(ChartPoint{f.X(stop.PositionM), f.Height, false});
    }
    return marks;
}

// A vertical line the height of the plot area where the run stalled; none
// for a run that did not, or where it lies outside the panel's span.
std::vector<ChartPoint> StallMark(const RunChartData& data, const Frame& f) {
    // Both edges count as inside. The optional is tested first, so it is not read when it holds
    // nothing.
    if (!data.StalledAtM || *data.StalledAtM < f.XMin || *data.StalledAtM > f.XMax) return {};
    return {ChartPoint{f.X(*data.StalledAtM), 0.0, true}, ChartPoint{f.X(*data.StalledAtM), f.Height, false}};
}

// Lays the panels of one column out one above the other from top, their plot
// areas' left edges at one line; returns the column's width.
int Stack(std::vector<RunChartPanel>& panels, std::size_t first, std::size_t end, int left) {
    // Two passes are needed: the widest left margin of the column must be known before any panel
    // can be placed.
    int plotLeft = 0;
    for (std::size_t i = first; i < end; ++i) plotLeft = std::max(plotLeft, panels[i].Layout.PlotLeft);
    int top = 0;
    int width = 0;
    for (std::size_t i = first; i < end; ++i) {
        RunChartPanel& p = panels[i];
        // Panels with a narrower margin move right by the difference: margins of 50 and 70 px in a
        // column at 0 give Left 20 and 0, so both plot areas begin at 70. A cursor at one x then
        // reads the same distance in every panel of the column.
        p.Left = left + plotLeft - p.Layout.PlotLeft;
        p.Top = top;
        top += p.Layout.Height;
        // Measured from the column's left edge, so the shift of a panel counts towards the width.
        width = std::max(width, p.Left - left + p.Layout.Width);
    }
    return width;
}

}  // namespace

// Takes a pixel of the whole chart picture, not of the panel, and gives the axis values there, or
// nothing outside the plot area.
std::optional<std::pair<double, double>> RunChartPanel::ValueAt(int x, int y) const {
    const int left = Left + Layout.PlotLeft;
    const int top = Top + Layout.PlotTop;
    // The right and bottom edges belong to the plot area, so XMax and YMin can be reached exactly.
    if (x < left || y < top || x > left + Layout.PlotWidth || y > top + Layout.PlotHeight) return std::nullopt;
    if (Layout.PlotWidth <= 0 || Layout.PlotHeight <= 0) return std::nullopt;
    // The reverse of Frame's X and Y, with the laid-out size. On a plot 800 px wide for 0 to 4000
    // m, 200 px from its left edge is 1000 m.
    return std::make_pair(XMin + static_cast<double>(x - left) * (XMax - XMin) / Layout.PlotWidth,
                          YMax - static_cast<double>(y - top) * (YMax - YMin) / Layout.PlotHeight);
}

const RunChartPanel* RunCharts::PanelAt(int x, int y) const {
    for (const RunChartPanel& panel : Panels) {
        // The pointer leads into Panels, so it lasts only as long as that vector is neither
        // changed nor destroyed. A point on a title or in a margin finds no panel.
        if (panel.ValueAt(x, y)) return &panel;
    }
    return nullptr;
}

RunChartData RunChartDataOf(const TrainRun& run) {
    RunChartData data;
    // Samples and Way point into the run, which must therefore outlive the data and any call of
    // MakeRunCharts with it.
    data.Samples = &run.Samples();
    data.Way = &run.RunRoute();
    data.TrainName = TrainName(run.CurrentTrain());
    data.RouteName = ChartFileName(run.RunRoute().Name);
    double farthest = 0.0;
    for (const RunSample& s : run.Samples()) farthest = std::max(farthest, s.DistanceM);
    const double end = run.EndDistanceM();
    // At least 1 m, so that the distance axis has a length. The farthest sample stands in only
    // when the run's end is not a finite number.
    data.EndM = std::isfinite(end) ? std::max(end, 1.0) : std::max(farthest, 1.0);
    data.Stops = run.RunDriver().Settings.Stops;
    double top = run.RunDriver().TrainVmaxKmh;
    // Written as a negation so that a NaN falls back to the train's own lowest speed too.
    if (!(top > 0.0)) top = LowestVmaxKmh(run.CurrentTrain());
    // Needs EndM and the top speed, both settled above.
    data.Braking = PlannedBrakingCurves(run.RunDriver(), run.RunRoute(), data.EndM, top);
    const DrivingStyle style = run.RunDriver().Settings.Style;
    data.Phases = style == DrivingStyle::Economical || style == DrivingStyle::Linear;
    // Stays empty for any other end of the run, and StallMark then draws nothing.
    if (run.End() == RunEnd::Stalled || run.End() == RunEnd::CannotStart) data.StalledAtM = run.Motion().DistanceM;
    return data;
}

RunCharts MakeRunCharts(const RunChartData& data, int plotWidth, int plotHeight, const RunChartSpan& span) {
    // Lets samples be a reference in either case, so the rows are not copied; it is static, so it
    // outlives each call.
    static const std::vector<RunSample> none;
    const std::vector<RunSample>& samples = data.Samples ? *data.Samples : none;
    const Route fallback = DefaultRoute();
    const Route& route = data.Way ? *data.Way : fallback;
    const double endM = data.EndM > 0.0 ? data.EndM : 1.0;

    // These starting values are the least each scale can show, so a run without samples still gets
    // axes of some length.
    double time = 1.0;
    double distance = 1.0;
    double speed = 10.0;
    double force = 1.0;
    double holding = 0.0;  // kN, the most the brakes hold the standing train with
    double current = 1.0;
    int position = 1;
    for (const RunSample& s : samples) {
        time = std::max(time, s.TimeS);
        distance = std::max(distance, s.DistanceM);
        speed = std::max(speed, s.SpeedKmh);
        // The brakes holding a standing train (at the start, at stops) may
        // give many times the force of the running: the scale is that of
        // the running, and the panel says what stands beyond it.
        const bool standing = s.SpeedKmh < StandingSpeedKmh;
        // The tractive force counts in every row, the braking force only in moving ones. With 150
        // kN of braking on the move and 400 kN holding at a stop, the scale is made for 150,
        // provided no tractive force is larger, and 400 goes into holding.
        force = std::max({force, s.TractiveForceN / 1000.0, standing ? 0.0 : s.BrakingForceN / 1000.0});
        if (standing) holding = std::max(holding, s.BrakingForceN / 1000.0);
        // The sign is dropped here and again where the points are made, so a negative current is
        // drawn upwards.
        current = std::max(current, std::fabs(s.MotorCurrentA));
        position = std::max(position, s.MainPosition + s.SecondaryPosition);
    }
    double lowGradient = 0.0;
    double highGradient = 0.0;
    for (const RouteStretch& stretch : route.Stretches) {
        // Relies on the stretches being in order of their start. Limits and gradients beyond the
        // end of the chart do not stretch the scales.
        if (stretch.StartM > endM) break;
        speed = std::max(speed, stretch.SpeedLimitKmh);
        // Both extremes start at 0, so the level line lies within the gradient panel on any route.
        lowGradient = std::min(lowGradient, stretch.GradientPermille);
        highGradient = std::max(highGradient, stretch.GradientPermille);
    }
    const double w = plotWidth;
    const double h = plotHeight;
    // Only the distance range follows the span. The upright scales come from the whole run, so
    // they hold still while the shown part changes.
    const auto [fromM, toM] = Shown(span.DistanceFromM, span.DistanceToM, endM);
    // Decided by the whole length, not by the part shown, so the unit does not switch with the
    // span.
    const bool kilometres = endM > KilometreAxesFromM;
    const double perUnit = kilometres ? 1000.0 : 1.0;
    const char* const distanceUnit = kilometres ? "km" : "m";
    const Frame speedFrame{fromM, toM, 0.0, RoundAxisTop(speed * 1.05), w, h};

    std::vector<ChartPoint> bySpeed;
    std::vector<ChartPoint> traction;
    std::vector<ChartPoint> braking;
    std::vector<ChartPoint> controller;
    std::vector<ChartPoint> slipping;  // along the panel's top where a powered vehicle's wheels slip
    std::vector<ChartPoint> motorCurrent;
    // The distance panels must all use the same range and width: the loop below computes x once,
    // with speedFrame, and uses it in each of them.
    const Frame forceFrame{fromM, toM, 0.0, RoundAxisTop(force), w, SmallPanelHeight(h, ForcesShare)};
    const std::string forceNote =
        holding > forceFrame.YMax ? "the brakes hold the standing train with up to " +
                                        DecimalText(std::round(holding), 0) + " kN, beyond the scale"
                                  : "";
    const Frame controllerFrame{fromM, toM, 0.0, static_cast<double>(position), w, SmallPanelHeight(h, ControllerShare)};
    const Frame currentFrame{fromM, toM, 0.0, RoundAxisTop(current), w, SmallPanelHeight(h, CurrentShare)};
    bool slippedBefore = false;
    // Starts at the first row's own place, so a slip in that row begins there and not at the left
    // edge.
    double previousX = samples.empty() ? 0.0 : speedFrame.X(samples.front().DistanceM);
    for (const RunSample& s : samples) {
        const double x = speedFrame.X(s.DistanceM);
        bySpeed.push_back(ChartPoint{x, speedFrame.Y(s.SpeedKmh), bySpeed.empty()});
        traction.push_back(ChartPoint{x, forceFrame.Y(s.TractiveForceN / 1000.0), traction.empty()});
        // Rows at a standstill are drawn too; where they exceed the scale, their y is negative,
        // above the plot area.
        braking.push_back(ChartPoint{x, forceFrame.Y(s.BrakingForceN / 1000.0), braking.empty()});
        // Field-shunting steps count on from the last main position.
        StepTo(controller, x, controllerFrame.Y(s.MainPosition + s.SecondaryPosition));
        // A slip runs from the row before the first slipping one.
        if (s.SlippingVehicles > 0) {
            const double top = controllerFrame.Y(controllerFrame.YMax);
            // Flagged as a new stroke, so separate slips are not joined. If rows 3 and 4 slip, the
            // stroke runs from row 2 through 3 to 4.
            if (!slippedBefore) slipping.push_back(ChartPoint{previousX, top, true});
            slipping.push_back(ChartPoint{x, top, false});
        }
        slippedBefore = s.SlippingVehicles > 0;
        previousX = x;
        motorCurrent.push_back(ChartPoint{x, currentFrame.Y(std::fabs(s.MotorCurrentA)), motorCurrent.empty()});
    }
    // The speed limit and the gradient in steps along the route, to the axis's end.
    std::vector<ChartPoint> limit;
    std::vector<ChartPoint> gradient;
    // Each side is rounded only if the route has such gradients; a route that only climbs keeps 0
    // at the bottom.
    const double gradientTop = highGradient > 0.0 ? RoundAxisTop(highGradient) : 0.0;
    const double gradientBottom = lowGradient < 0.0 ? -RoundAxisTop(-lowGradient) : 0.0;
    // A level route gives 0 for both ends, which Frame would divide by. The range -1 to 1 replaces
    // it and puts the line in the middle.
    const Frame gradientFrame{fromM, toM, gradientTop == gradientBottom ? -1.0 : gradientBottom,
                              gradientTop == gradientBottom ? 1.0 : gradientTop, w, SmallPanelHeight(h, GradientShare)};
    for (std::size_t i = 0; i < route.Stretches.size(); ++i) {
        const RouteStretch& s = route.Stretches[i];
        if (s.StartM > endM) break;
        // The last stretch has no successor and runs to the end of the chart; one that reaches
        // beyond that end is cut there.
        const double next = i + 1 < route.Stretches.size() ? std::min(route.Stretches[i + 1].StartM, endM) : endM;
        for (auto& [points, frame, value] :
             {std::tuple{&limit, &speedFrame, s.SpeedLimitKmh}, std::tuple{&gradient, &gradientFrame, s.GradientPermille}}) {
            // Two points per stretch are enough: the next one starts at the same x, and the join
            // between them draws the riser. A limit of 60 up to 1000 m and 80 after it gives a
            // vertical line at 1000. A start below 0 is drawn from 0.
            points->push_back(ChartPoint{frame->X(std::max(s.StartM, 0.0)), frame->Y(value), points->empty()});
            points->push_back(ChartPoint{frame->X(next), frame->Y(value), false});
        }
    }
    // The phase band: each row's phase held from it to the next row.
    enum Phase : std::uint8_t { PowerPhase, CruisePhase, CoastPhase, BrakePhase, NoPhase };
    // One list for each phase before NoPhase, whose value is the array's size. NoPhase must stay
    // the last enumerator and must not be used as an index.
    std::vector<ChartPoint> phases[NoPhase];
    if (data.Phases) {
        Phase previous = NoPhase;
        // Hides the previousX of the loop above, which keeps its own value.
        double previousX = 0.0;
        for (const RunSample& s : samples) {
            const double x = speedFrame.X(s.DistanceM);
            // Rows that did not advance, as at a stop, draw nothing, and the test for NoPhase
            // keeps the index within the array.
            if (previous != NoPhase && x > previousX) {
                for (const double up : PhaseStrokesPx) {
                    // A separate stroke at each of four heights: with h 400 they lie at 398, 396,
                    // 394 and 392.
                    phases[previous].push_back(ChartPoint{previousX, h - up, true});
                    phases[previous].push_back(ChartPoint{x, h - up, false});
                }
            }
            const bool moving = s.SpeedKmh >= StandingSpeedKmh;
            // The order decides: a row that both brakes and pulls counts as braking, and one that
            // means to cruise but has no tractive force counts as coasting.
            previous = !moving                     ? NoPhase
                       : s.BrakingForceN > 0.0     ? BrakePhase
                       : s.TractiveForceN > 0.0    ? (s.Doing == Behaviour::Cruise ? CruisePhase : PowerPhase)
                                                   : CoastPhase;
            previousX = x;
        }
    }
    std::vector<ChartPoint> curves;
    for (const BrakingCurve& curve : data.Braking) {
        // Restarted for each braking curve, so the end of one is not joined to the start of the
        // next.
        bool first = true;
        for (const auto& [m, kmh] : curve.Points) {
            curves.push_back(ChartPoint{speedFrame.X(m), speedFrame.Y(kmh), first});
            first = false;
        }
    }
    std::vector<ChartPoint> bySpeedTime;
    std::vector<ChartPoint> byDistanceTime;
    const double timeEnd = RoundAxisTop(time);
    const auto [fromS, toS] = Shown(span.TimeFromS, span.TimeToS, timeEnd);
    // Takes its top from speedFrame, so the same speed lies at the same height in both speed
    // panels.
    const Frame timeFrame{fromS, toS, 0.0, speedFrame.YMax, w / 2.0, h};
    // The distance axis ends where the distance axes of the other panels end,
    // unless the run went on well beyond (a front that stops a few
    // centimetres past the route's end is at its end).
    const double distanceTop = distance <= endM + std::max(1.0, endM * 1e-3) ? endM : RoundAxisTop(distance);
    // For a route of 5000 m the tolerance above is 5 m: a front at 5004 keeps the axis at 5000,
    // while one at 5006 has it rounded up from there.
    const Frame distanceTimeFrame{fromS, toS, 0.0, distanceTop, w / 2.0, h};
    std::vector<ChartPoint> planned;
    // Each planned pair holds the time first, then the distance.
    for (const auto& [s, m] : data.Planned) {
        planned.push_back(ChartPoint{distanceTimeFrame.X(s), distanceTimeFrame.Y(m), planned.empty()});
    }
    for (const RunSample& s : samples) {
        bySpeedTime.push_back(ChartPoint{timeFrame.X(s.TimeS), timeFrame.Y(s.SpeedKmh), bySpeedTime.empty()});
        byDistanceTime.push_back(
            ChartPoint{distanceTimeFrame.X(s.TimeS), distanceTimeFrame.Y(s.DistanceM), byDistanceTime.empty()});
    }

    RunCharts charts;
    charts.Title = "Run of " + data.TrainName + " on " + data.RouteName;
    // The full lengths are kept whatever span is shown.
    charts.DistanceEndM = endM;
    charts.TimeEndS = timeEnd;
    charts.Kilometres = kilometres;
    const std::string subtitle = data.TrainName + " on " + data.RouteName;
    std::vector<RunChartPanel>& panels = charts.Panels;
    // The point lists are moved into the panel here and below, so none of them may be read after
    // its own call. The marks of stops and of a stall are built anew for each frame, because their
    // height is that of the panel.
    panels.push_back(MakePanel(
        RunPanelKind::SpeedByDistance,
        {"Speed against distance", subtitle, "Distance", distanceUnit, "Speed", "km/h", perUnit}, speedFrame,
        {{"limit", "Speed limit of the route", "speed limit", LimitColour, PenStyle::Dotted, std::move(limit)},
         {"braking-curve", "The driver's braking curves into lower limits and stops", "braking curve",
          BrakingCurveColour, PenStyle::Dotted, std::move(curves)},
         {"stop", "Stops", "stop", StopColour, PenStyle::Dotted, StopMarks(data, speedFrame)},
         {"stall", "Where the locomotives could not move the train on", "stalled", StallColour, PenStyle::Solid,
          StallMark(data, speedFrame)},
         {"phase-power", "Power taken", "power", PowerColour, PenStyle::Solid, std::move(phases[PowerPhase])},
         {"phase-cruise", "Cruising under power", "cruise", CruiseColour, PenStyle::Solid, std::move(phases[CruisePhase])},
         {"phase-coast", "Coasting: power off, no brakes", "coast", CoastColour, PenStyle::Solid,
          std::move(phases[CoastPhase])},
         {"phase-brake", "Braking", "brake", BrakingColour, PenStyle::Solid, std::move(phases[BrakePhase])},
         {"speed", "Speed of the train", "speed of the train", SpeedColour, PenStyle::Solid, std::move(bySpeed)}}));
    // Given directly in pixels from 0 to w, so it crosses the panel whatever span is shown.
    std::vector<ChartPoint> level{ChartPoint{0.0, gradientFrame.Y(0.0), true}, ChartPoint{w, gradientFrame.Y(0.0), false}};
    // Stops and the stall have an empty legend name here, as the speed panel's legend already
    // names them.
    panels.push_back(MakePanel(RunPanelKind::Gradient,
                               {"Gradient", "", "Distance", distanceUnit, "Gradient", "\u2030", perUnit}, gradientFrame,
                               {{"level", "Level", "", Gray, PenStyle::Dotted, std::move(level)},
                                {"stop", "Stops", "", StopColour, PenStyle::Dotted, StopMarks(data, gradientFrame)},
                                {"stall", "Where the locomotives could not move the train on", "", StallColour,
                                 PenStyle::Solid, StallMark(data, gradientFrame)},
                                {"gradient", "Gradient of the route, climbs above 0", "gradient (climb above 0)",
                                 GradientColour, PenStyle::Solid, std::move(gradient)}}));
    panels.push_back(MakePanel(RunPanelKind::Forces, {"Forces", forceNote, "Distance", distanceUnit, "Force", "kN", perUnit}, forceFrame,
                               {{"tractive-force", "Tractive force of the train", "tractive force", TractionColour,
                                 PenStyle::Solid, std::move(traction)},
                                {"braking-force", "Braking force of the train", "braking force", BrakingColour,
                                 PenStyle::Solid, std::move(braking)}}));
    panels.push_back(MakePanel(RunPanelKind::Controller, {"Controller", "", "Distance", distanceUnit, "Position", "", perUnit},
                               controllerFrame,
                               {{"controller",
                                 "Controller position of the driving vehicle: its main positions, then its field-shunting "
                                 "steps counted on from the last",
                                 "main position, then field-shunting step", ControllerColour, PenStyle::Solid,
                                 std::move(controller)},
                                {"wheel-slip", "Where the wheels of a powered vehicle slip", "wheels slip", BrakingColour,
                                 PenStyle::Solid, std::move(slipping)}}));
    panels.push_back(MakePanel(RunPanelKind::Current, {"Motor current", "", "Distance", distanceUnit, "Current", "A", perUnit},
                               currentFrame,
                               {{"motor-current", "Motor current of the driving vehicle", "motor current",
                                 CurrentColour, PenStyle::Solid, std::move(motorCurrent)}}));
    // Splits the panels into the two columns below. A panel with distance along its foot has to be
    // added before this line, one with time after it.
    const std::size_t distancePanels = panels.size();
    panels.push_back(MakePanel(RunPanelKind::SpeedByTime, {"Speed against time", subtitle, "Time", "s", "Speed", "km/h"},
                               timeFrame,
                               {{"speed", "Speed of the train", "speed of the train", SpeedColour, PenStyle::Solid,
                                 std::move(bySpeedTime)}}));
    panels.push_back(MakePanel(RunPanelKind::DistanceByTime,
                               {"Distance against time", "", "Time", "s", "Distance", distanceUnit, 1.0, perUnit}, distanceTimeFrame,
                               {{"planned", "The plan: each stop's planned arrival and departure", "planned",
                                 PlannedColour, PenStyle::Dotted, std::move(planned)},
                                {"distance", "Distance run by the front", "distance of the front", SpeedColour,
                                 PenStyle::Solid, std::move(byDistanceTime)}}));
    const int leftWidth = Stack(panels, 0, distancePanels, 0);
    // The second column starts where the first ends, so the first must be stacked before it.
    const int rightWidth = Stack(panels, distancePanels, panels.size(), leftWidth);
    charts.Width = leftWidth + rightWidth;
    for (const RunChartPanel& p : panels) charts.Height = std::max(charts.Height, p.Top + p.Layout.Height);
    return charts;
}

void PaintRunCharts(QPainter& painter, const RunCharts& charts) {
    painter.fillRect(0, 0, charts.Width, charts.Height, Qt::white);
    for (const RunChartPanel& panel : charts.Panels) {
        painter.save();
        // Save and restore around each panel keep one panel's shift from adding to the next.
        painter.translate(panel.Left, panel.Top);
        PaintChart(painter, panel.Plan, panel.Layout);
        painter.restore();
    }
}

QByteArray RunChartBytes(ChartFormat format, const RunCharts& charts, PdfPage page) {
    switch (format) {
    case ChartFormat::Png:
        return PngOf(charts.Width, charts.Height, 1, [&](QPainter& painter) { PaintRunCharts(painter, charts); });
    case ChartFormat::Pdf:
        return PdfOf(
            charts.Width, charts.Height, charts.Title, [&](QPainter& painter) { PaintRunCharts(painter, charts); },
            page);
    case ChartFormat::Svg: {
        // One document holding every panel's document, each moved to its place.
        QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        bytes += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                     .arg(charts.Width)
                     .arg(charts.Height)
                     .toUtf8();
        bytes += QByteArray::fromStdString("<title>" + XmlText(charts.Title) + "</title>\n");
        for (std::size_t i = 0; i < charts.Panels.size(); ++i) {
            const RunChartPanel& panel = charts.Panels[i];
            QByteArray inner = ChartSvg(panel.Plan, panel.Layout);
            // One panel that cannot be encoded makes the whole result empty, not a chart with a
            // gap.
            if (inner.isEmpty()) return {};
            // Ids stay unique in the one document: every panel's but the first get a prefix.
            if (i > 0) {
                const QByteArray prefix = "p" + QByteArray::number(static_cast<qulonglong>(i)) + "-";
                // The references are renamed together with the ids, or they would lead to another
                // panel's elements. In the second panel, id="a" becomes id="p1-a" and url(#a)
                // becomes url(#p1-a).
                inner.replace("id=\"", "id=\"" + prefix)
                    .replace("url(#", "url(#" + prefix)
                    .replace("href=\"#", "href=\"#" + prefix);
            }
            // XML allows a declaration only at the very start of a document, so each inner one is
            // cut off up to its closing bracket.
            if (inner.startsWith("<?xml")) inner = inner.mid(inner.indexOf('>') + 1);
            const int root = inner.indexOf("<svg");
            if (root < 0) return {};
            // The 4 is the length of "<svg", so the place goes in as the element's first
            // attributes. The text is inserted after root, which therefore still marks the start
            // of the element for the next line.
            inner.insert(root + 4, QStringLiteral(" x=\"%1\" y=\"%2\"").arg(panel.Left).arg(panel.Top).toUtf8());
            bytes += inner.mid(root);
            bytes += '\n';
        }
        bytes += "</svg>\n";
        return bytes;
    }
    }
    // Reached only by a format value outside the enumerators above.
    return {};
}
