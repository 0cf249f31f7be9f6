#include "chart/traction_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "mover/load_diagnostics.h"
#include "text/number_text.h"

namespace {

constexpr Rgb AdhesionBandColour{214, 224, 255};
// How close to the last column a curve's end counts as at the right edge, px:
// its label then stands in the margin, as near to it as a label right of it would.
constexpr double RightEdgeReach = 4.0;

class TractionRecorder : public PlotSampleSink {
public:
    explicit TractionRecorder(std::vector<TractionCurve>& curves) : curves_(curves) {}
    void Add(const PlotSample& sample) override { AddSampleToCurves(curves_, sample); }

private:
    std::vector<TractionCurve>& curves_;
};

// "1–21, 23–35": whole numbers in ascending order as runs, each number
// after the prefix ("F1–F4").
std::string Runs(const std::vector<std::int32_t>& numbers, const std::string& prefix = "") {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += prefix + std::to_string(numbers[i]);
        if (j > i) text += (j == i + 1 ? ", " : "\u2013") + prefix + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

// Main positions, then field-shunting steps: "2–21, 24–35, F2".
std::string PositionRuns(std::vector<std::int32_t> main, std::vector<std::int32_t> shunting) {
    std::sort(main.begin(), main.end());
    std::sort(shunting.begin(), shunting.end());
    std::string text = Runs(main);
    if (!text.empty() && !shunting.empty()) text += ", ";
    return text + Runs(shunting, "F");
}

bool Controller(PlotSample::CurveKind kind) {
    return kind == PlotSample::CurveKind::Main || kind == PlotSample::CurveKind::Secondary;
}

// The plot area as the chart shows it: its pixels' middles run from 0 to
// Width − 1 and 0 to Height − 1, their edges half a pixel further out.
struct Visible {
    double Left = -0.5;
    double Top = -0.5;
    double Right = 0.0;
    double Bottom = 0.0;
};
Visible VisibleArea(const PlotMapping& m) { return {-0.5, -0.5, m.Width - 0.5, m.Height - 0.5}; }

// The computed points of a curve where their values lie; a tripped point,
// or one the chart cannot place, leaves a gap as in the bare picture.
std::vector<ChartPoint> SamplePoints(const TractionCurve& curve, const PlotMapping& m) {
    std::vector<ChartPoint> points;
    bool gap = true;
    for (const PlotSample& s : curve.Samples) {
        const double x = ChartSpeedX(m, static_cast<double>(s.SpeedKmh));
        const double y = ChartForceY(m, s.Force);
        if (s.OverloadTripped || !std::isfinite(x) || !std::isfinite(y)) {
            gap = true;
            continue;
        }
        points.push_back({x, y, gap});
        gap = false;
    }
    return points;
}

// The speeds of the adhesion curve: every speed the run computed and,
// between two inside the speed scale, as many more as keep its segments
// at most 2 px long across (up to 64 per km/h): the formula holds between
// whole km/h too, and a few km/h may fill the plot.
std::vector<double> AdhesionSpeeds(const TractionCurve& adhesion, const PlotMapping& m) {
    std::vector<double> speeds;
    const double pxPerKmh = std::fabs((m.Width - 1.0) / m.SpeedScale);
    const double low = std::min(0.0, m.SpeedScale);
    const double high = std::max(0.0, m.SpeedScale);
    for (std::size_t i = 0; i < adhesion.Samples.size(); ++i) {
        const double v = static_cast<double>(adhesion.Samples[i].SpeedKmh);
        if (i > 0 && std::isfinite(pxPerKmh)) {
            const double u = static_cast<double>(adhesion.Samples[i - 1].SpeedKmh);
            if (std::max(u, v) > low && std::min(u, v) < high) {
                const int parts =
                    TruncateToInt<int>(std::clamp(std::ceil(std::fabs(v - u) * pxPerKmh / 2.0), 1.0, 64.0));
                for (int k = 1; k < parts; ++k) speeds.push_back(u + (v - u) * k / parts);
            }
        }
        speeds.push_back(v);
    }
    return speeds;
}

// The band of the model's scatter around the nominal adhesion limit: its
// factor (11 − 2r) / 10 for a draw r in [0, 1) runs from 1.1 (r = 0) down
// to 0.9 (r → 1), so the band from 0.9 to 1.1 × nominal, ±10 %, holds every
// adhesion point any plot run computes at that speed. One area per stretch
// of speeds where both edges can be placed: its upper edge from the lowest
// speed up, then its lower edge back.
std::vector<ChartPoint> AdhesionBand(const AdhesionModel& model, const std::vector<double>& speeds,
                                     const PlotMapping& m) {
    std::vector<ChartPoint> outlines;
    std::vector<ChartPoint> upper;
    std::vector<ChartPoint> lower;
    const auto close = [&] {
        if (upper.size() >= 2) {
            upper.front().Move = true;
            outlines.insert(outlines.end(), upper.begin(), upper.end());
            outlines.insert(outlines.end(), lower.rbegin(), lower.rend());
        }
        upper.clear();
        lower.clear();
    };
    for (const double v : speeds) {
        const ChartPoint top{ChartSpeedX(m, v), ChartForceY(m, AdhesionLimit(model, v, 0.0)), false};
        const ChartPoint bottom{top.X, ChartForceY(m, AdhesionLimit(model, v, 1.0)), false};
        if (!std::isfinite(top.X) || !std::isfinite(top.Y) || !std::isfinite(bottom.Y)) {
            close();
            continue;
        }
        upper.push_back(top);
        lower.push_back(bottom);
    }
    close();
    return outlines;
}

std::vector<ChartPoint> NominalAdhesionPoints(const AdhesionModel& model, const std::vector<double>& speeds,
                                              const PlotMapping& m) {
    std::vector<ChartPoint> points;
    bool gap = true;
    for (const double v : speeds) {
        const double x = ChartSpeedX(m, v);
        const double y = ChartForceY(m, NominalAdhesion(model, v));
        if (!std::isfinite(x) || !std::isfinite(y)) {
            gap = true;
            continue;
        }
        points.push_back({x, y, gap});
        gap = false;
    }
    return points;
}

// Whether anything of the curve lies inside the plot area.
bool Shows(const ChartCurve& curve, const PlotMapping& m) {
    const Visible area = VisibleArea(m);
    if (curve.Filled) {
        bool any = false;
        ForEachArea(curve, [&](const std::vector<ChartPoint>& outline) {
            any = any || !ClipPolygon(outline, area.Left, area.Top, area.Right, area.Bottom).empty();
        });
        return any;
    }
    return ForEachClippedLine(curve, area.Left, area.Top, area.Right, area.Bottom,
                              [](double, double, double, double) { return true; });
}

// A curve of the run as the chart draws it.
struct Charted {
    const TractionCurve* Curve = nullptr;  // the run's curve it draws
    ChartCurve Line;
    bool Shows = false;
};

// Every curve of the run in the order drawn; the adhesion limit is the
// nominal line with its band before it.
std::vector<Charted> ChartCurves(const TractionRun& run) {
    std::vector<Charted> charted;
    const PlotMapping& m = run.Mapping;
    for (const TractionCurve& curve : run.Curves) {
        ChartCurve line;
        line.Class = CurveKindWord(curve.Kind);
        line.Id = CurveId(curve);
        line.Colour = curve.Colour;
        line.Antialiased = true;
        if (curve.Kind == PlotSample::CurveKind::Adhesion) {
            const std::vector<double> speeds = AdhesionSpeeds(curve, m);
            ChartCurve band;
            band.Class = "adhesion-band";
            band.Id = "adhesion-band";
            band.Title = "adhesion limit band \u00b110 %: the range of the model's random scatter";
            band.Colour = AdhesionBandColour;
            band.Antialiased = true;
            band.Filled = true;
            band.Points = AdhesionBand(run.Adhesion, speeds, m);
            const bool bandShows = Shows(band, m);
            charted.push_back({&curve, std::move(band), bandShows});
            line.Title = "adhesion limit, nominal: the model's formula without its random scatter";
            line.Points = NominalAdhesionPoints(run.Adhesion, speeds, m);
        } else {
            line.Title = CurveName(curve, run.MainPositionOfShunting);
            line.Points = SamplePoints(curve, m);
        }
        const bool shows = Shows(line, m);
        charted.push_back({&curve, std::move(line), shows});
    }
    return charted;
}

std::vector<ChartLegendEntry> LegendOf(const std::vector<Charted>& charted, std::int32_t mainPositionOfShunting) {
    std::vector<std::int32_t> without;
    std::vector<std::int32_t> with;
    std::vector<std::int32_t> shunting;
    Rgb shuntingColour = Black;
    bool resistance = false;
    bool adhesion = false;
    for (const Charted& c : charted) {
        if (!c.Shows) continue;
        const TractionCurve& curve = *c.Curve;
        switch (curve.Kind) {
            case PlotSample::CurveKind::Main: (curve.StartingResistance ? with : without).push_back(curve.Position); break;
            case PlotSample::CurveKind::Secondary:
                shunting.push_back(curve.Position);
                shuntingColour = curve.Colour;
                break;
            case PlotSample::CurveKind::Resistance: resistance = true; break;
            case PlotSample::CurveKind::Adhesion: adhesion = true; break;
        }
    }
    std::vector<ChartLegendEntry> legend;
    if (!without.empty()) {
        legend.push_back({"main positions " + Runs(without) + ", without starting resistance", Black});
    }
    if (!with.empty()) legend.push_back({"main positions " + Runs(with) + ", with starting resistance", Gray});
    if (!shunting.empty()) {
        legend.push_back({(shunting.size() == 1 ? "field-shunting step " : "field-shunting steps ") + Runs(shunting) +
                              " at main position " + std::to_string(mainPositionOfShunting) + ", labelled " +
                              Runs(shunting, "F") + ", from 40 km/h",
                          shuntingColour});
    }
    if (resistance) legend.push_back({"running resistance of the train", Red});
    if (adhesion) legend.push_back({AdhesionLegendName, Blue, PenStyle::Solid, AdhesionBandColour});
    return legend;
}

// The last point of the curve inside the plot area, and whether it is at
// the right edge there. False when nothing of it is inside.
bool CurveEnd(const std::vector<ChartPoint>& points, const PlotMapping& m, ChartEndLabel& label) {
    const Visible area = VisibleArea(m);
    for (std::size_t i = points.size(); i-- > 1;) {
        if (points[i].Move) continue;
        double x1 = points[i - 1].X;
        double y1 = points[i - 1].Y;
        double x2 = points[i].X;
        double y2 = points[i].Y;
        if (!ClipSegment(x1, y1, x2, y2, area.Left, area.Top, area.Right, area.Bottom)) continue;
        label.X = std::clamp(x2, 0.0, m.Width - 1.0);
        label.Y = std::clamp(y2, 0.0, m.Height - 1.0);
        label.AtRightEdge = label.X >= m.Width - 1.0 - RightEdgeReach;
        return true;
    }
    return false;
}

// Round numbers from 0 to the scale, on whichever side of 0 it lies; values
// grow upward (a y axis) or rightward along length px.
std::vector<ChartTick> ScaleTicks(double scale, double length, bool upward, int maxCount) {
    if (!std::isfinite(scale) || scale == 0.0) return {};
    const bool negative = scale < 0.0;
    return LinearTicks(negative ? scale : 0.0, negative ? 0.0 : scale, length, upward != negative, maxCount);
}

}  // namespace

void AddSampleToCurves(std::vector<TractionCurve>& curves, const PlotSample& sample) {
    if (curves.empty() || curves.back().Kind != sample.Curve || curves.back().Position != sample.Position) {
        TractionCurve curve;
        curve.Kind = sample.Curve;
        curve.Position = sample.Position;
        curves.push_back(std::move(curve));
    }
    curves.back().Samples.push_back(sample);
}

std::int32_t MarkStartingResistance(std::vector<TractionCurve>& curves, const TMoverParameters& driving) {
    for (TractionCurve& curve : curves) {
        // The run sweeps no position beyond the resistor list, so the row exists.
        if (curve.Kind == PlotSample::CurveKind::Main && curve.Position >= 0 && curve.Position <= RListLastRow) {
            curve.StartingResistance = driving.RList[static_cast<std::size_t>(curve.Position)].Resistance != 0.0;
        }
    }
    // The field-shunting curves are drawn at the top main position, whose row
    // also gives their colour.
    return std::min<std::int32_t>(driving.MCPN, RListLastRow);
}

TractionRun RecordTractionRun(const PlotMapping& mapping, TMoverParameters& driving,
                              std::span<TMoverParameters* const> further, const PlotDefaults& defaults,
                              double plotFriction, Canvas* target) {
    TractionRun run;
    run.Mapping = mapping;
    TractionRecorder recorder(run.Curves);
    NullCanvas placing(mapping.Width, mapping.Height, NullCanvas::Points::Placed);
    Canvas& canvas = target ? *target : placing;
    ClearPlot(canvas);
    DrawTractionPlot(canvas, mapping, driving, further, defaults, plotFriction, &recorder);
    CompleteTractionRun(run, driving, plotFriction);
    return run;
}

void CompleteTractionRun(TractionRun& run, const TMoverParameters& driving, double plotFriction) {
    run.SweepBound = SweepBound(driving);
    run.MainPositionOfShunting = MarkStartingResistance(run.Curves, driving);
    // The colours the run draws in: a main position gray where its
    // resistor-list row has a resistance, the field-shunting steps as the
    // main position they are drawn at.
    const bool shuntingGray = driving.RList[static_cast<std::size_t>(std::clamp<std::int32_t>(
                                  run.MainPositionOfShunting, 0, RListLastRow))].Resistance != 0.0;
    for (TractionCurve& curve : run.Curves) {
        switch (curve.Kind) {
            case PlotSample::CurveKind::Main: curve.Colour = curve.StartingResistance ? Gray : Black; break;
            case PlotSample::CurveKind::Secondary: curve.Colour = shuntingGray ? Gray : Black; break;
            case PlotSample::CurveKind::Resistance: curve.Colour = Red; break;
            case PlotSample::CurveKind::Adhesion: curve.Colour = Blue; break;
        }
    }
    // The adhesion sweep comes last and changes neither the slip nor the
    // sanding, so the vehicle's state now is the state it swept.
    run.Adhesion = {plotFriction, driving.Mass, driving.WheelSlip, driving.SandingOn};
}

double AdhesionLimit(const AdhesionModel& model, double speedKmh, double draw) {
    // As the plot run computes it, so that the run's own draw gives the run's value to the last bit.
    return ScatteredAdhesion(AdhesionBase(speedKmh, model.Friction, model.WheelSlip, model.Sanding), draw) *
           model.Mass * Gravity;
}

double NominalAdhesion(const AdhesionModel& model, double speedKmh) {
    return AdhesionLimit(model, speedKmh, NominalAdhesionDraw);
}

double ChartSpeedX(const PlotMapping& m, double speedKmh) { return speedKmh / m.SpeedScale * (m.Width - 1.0); }

double ChartForceY(const PlotMapping& m, double force) {
    const double length = m.Height - 1.0;
    return length - force / m.ForceScale * length;
}

TrainSummary SummariseTrain(const TMoverParameters& driving, std::span<TMoverParameters* const> further) {
    TrainSummary train;
    train.TypeName = driving.TypeName;
    train.Vehicles = 1;
    train.Mass = LadenMass(driving);
    for (const TMoverParameters* vehicle : further) {
        if (!vehicle) continue;
        ++train.Vehicles;
        train.Mass += LadenMass(*vehicle);
    }
    train.MainPositions = driving.MCPN;
    train.ShuntingSteps = driving.SCPN;
    train.EngineType = driving.EngineType;
    return train;
}

std::string CurveKindWord(PlotSample::CurveKind kind) {
    switch (kind) {
        case PlotSample::CurveKind::Main: return "main";
        case PlotSample::CurveKind::Secondary: return "secondary";
        case PlotSample::CurveKind::Resistance: return "resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion";
    }
    return "";
}

std::string CurveId(const TractionCurve& curve) {
    switch (curve.Kind) {
        case PlotSample::CurveKind::Main: return "main-" + std::to_string(curve.Position);
        case PlotSample::CurveKind::Secondary: return "field-shunting-" + std::to_string(curve.Position);
        case PlotSample::CurveKind::Resistance: return "resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion";
    }
    return "";
}

std::string CurveName(const TractionCurve& curve, std::int32_t mainPositionOfShunting) {
    switch (curve.Kind) {
        case PlotSample::CurveKind::Main:
            return "main position " + std::to_string(curve.Position) +
                   (curve.StartingResistance ? ", with starting resistance" : ", without starting resistance");
        case PlotSample::CurveKind::Secondary:
            return "field-shunting step " + std::to_string(curve.Position) + " at main position " +
                   std::to_string(mainPositionOfShunting);
        case PlotSample::CurveKind::Resistance: return "running resistance of the train";
        case PlotSample::CurveKind::Adhesion: return "adhesion limit";
    }
    return "";
}

std::string CurveValueWords(const TractionCurve& curve, std::int32_t mainPositionOfShunting, const PlotSample& at) {
    char force[64];
    std::snprintf(force, sizeof force, "%.1f", at.Force / 1000.0);
    return CurveName(curve, mainPositionOfShunting) + ": " + force + " kN at " + std::to_string(at.SpeedKmh) + " km/h";
}

// As many numbers as leave each at least 60 px, and room for the widest
// (about 7 px a digit) with a gap.
std::vector<ChartTick> SpeedAxisTicks(const PlotMapping& m) {
    const double length = std::max(1.0, m.Width - 1.0);
    std::vector<ChartTick> ticks;
    for (int count = std::max(2, TruncateToInt<int>(length / 30.0)); count >= 2; --count) {
        ticks = ScaleTicks(m.SpeedScale, length, false, count);
        if (ticks.size() < 2) return ticks;
        std::size_t digits = 0;
        for (const ChartTick& t : ticks) digits = std::max(digits, t.Text.size());
        const double needed = std::max(60.0, 7.0 * static_cast<double>(digits) + 24.0);
        if (std::fabs(ticks[1].Position - ticks[0].Position) >= needed) return ticks;
    }
    return ticks;
}

std::vector<ChartTick> ForceAxisTicks(const PlotMapping& m) {
    const double length = std::max(1.0, m.Height - 1.0);
    return ScaleTicks(m.ForceScale / 1000.0, length, true, std::max(2, TruncateToInt<int>(length / 40.0)));
}

std::vector<ChartLegendEntry> TractionLegend(const TractionRun& run) {
    return LegendOf(ChartCurves(run), run.MainPositionOfShunting);
}

std::vector<std::string> TractionNotes(const TractionRun& run, const TrainSummary& train) {
    std::vector<std::string> notes;
    bool force = false;
    for (const TractionCurve& curve : run.Curves) {
        if (!Controller(curve.Kind)) continue;
        for (const PlotSample& s : curve.Samples) force = force || (!s.OverloadTripped && s.Force != 0.0);
    }
    if (force) return notes;
    const std::string name = train.TypeName.empty() ? "the first vehicle" : train.TypeName;
    if (train.MainPositions == 0 && train.ShuntingSteps == 0) {
        notes.push_back(name + " has no controller positions, so there are no tractive-force curves: the first "
                               "vehicle loaded drives the train; load a locomotive first.");
    } else {
        notes.push_back(name + " gives no tractive force at any controller position (" +
                        (train.EngineType == EngineNone ? std::string("it has no engine")
                                                         : "engine " + EngineKindKeyword(train.EngineType)) +
                        "): the first vehicle loaded drives the train; load a locomotive first.");
    }
    return notes;
}

ChartPlan TractionChart(const TractionRun& run, const TrainSummary& train) {
    ChartPlan plan;
    const std::string name = train.TypeName.empty() ? "(no type name)" : train.TypeName;
    plan.Title = name + ": tractive force against speed";
    plan.Subtitle = "Train of " + std::to_string(train.Vehicles) + (train.Vehicles == 1 ? " vehicle, " : " vehicles, ") +
                    MassText(train.Mass) + "; " + name + " drives";
    plan.Notes = TractionNotes(run, train);
    plan.PlotWidth = run.Mapping.Width;
    plan.PlotHeight = run.Mapping.Height;
    plan.X = {"Speed", "km/h", SpeedAxisTicks(run.Mapping), true};
    plan.Y = {"Tractive force, resistance, adhesion limit", "kN", ForceAxisTicks(run.Mapping), true};

    const std::vector<Charted> charted = ChartCurves(run);
    for (const Charted& c : charted) plan.Curves.push_back(c.Line);
    plan.Legend = LegendOf(charted, run.MainPositionOfShunting);

    // Position numbers at the curves' ends: the field-shunting steps first,
    // then the main positions from the top one down.
    std::vector<const Charted*> order;
    for (const Charted& c : charted) {
        if (c.Curve->Kind == PlotSample::CurveKind::Secondary) order.push_back(&c);
    }
    std::reverse(order.begin(), order.end());
    for (auto it = charted.rbegin(); it != charted.rend(); ++it) {
        if (it->Curve->Kind == PlotSample::CurveKind::Main) order.push_back(&*it);
    }
    std::vector<std::int32_t> hiddenMain;
    std::vector<std::int32_t> hiddenShunting;
    std::vector<const TractionCurve*> labelled;
    for (const Charted* c : order) {
        const bool shunting = c->Curve->Kind == PlotSample::CurveKind::Secondary;
        ChartEndLabel label;
        label.Text = (shunting ? "F" : "") + std::to_string(c->Curve->Position);
        label.Colour = c->Curve->Colour;
        if (c->Shows && CurveEnd(c->Line.Points, run.Mapping, label)) {
            plan.EndLabels.push_back(label);
            labelled.push_back(c->Curve);
        } else {
            (shunting ? hiddenShunting : hiddenMain).push_back(c->Curve->Position);
        }
    }

    // The labels that find no room, listed in a note instead. The notes go
    // above the plot area and move all of it and its margins alike, so the
    // labels placed without the note are placed with it.
    std::vector<std::int32_t> roomlessMain;
    std::vector<std::int32_t> roomlessShunting;
    for (const std::size_t i : LayoutChart(plan).EndLabelsLeftOut) {
        const TractionCurve& curve = *labelled[i];
        (curve.Kind == PlotSample::CurveKind::Secondary ? roomlessShunting : roomlessMain).push_back(curve.Position);
    }
    if (!roomlessMain.empty() || !roomlessShunting.empty()) {
        plan.Remarks.push_back(UnlabelledNote + PositionRuns(roomlessMain, roomlessShunting));
    }
    if (!hiddenMain.empty() || !hiddenShunting.empty()) {
        plan.Remarks.push_back(NotShownNote + PositionRuns(hiddenMain, hiddenShunting));
    }
    return plan;
}

// kN rounded up to two significant digits, whole: step = max(1, 10^(floor(log10 kN) − 1)),
// of the highest force to keep in view times (1 + FitMargin).
FittedScales FitScales(const TractionRun& run, double vmax) {
    FittedScales fitted;
    fitted.SpeedKmh = vmax > 0.0 ? std::max(1, TruncateToInt<std::int32_t>(std::ceil(vmax))) : DefaultSpeedScaleKmh;
    const auto highest = [&](bool controller) {
        double top = 0.0;
        for (const TractionCurve& curve : run.Curves) {
            if (Controller(curve.Kind) != controller) continue;
            for (const PlotSample& s : curve.Samples) {
                if (s.OverloadTripped || s.SpeedKmh > fitted.SpeedKmh || !std::isfinite(s.Force)) continue;
                top = std::max(top, s.Force);
            }
        }
        return top;
    };
    // The nominal adhesion limit as the chart draws it, at the speeds shown.
    double adhesion = 0.0;
    for (const TractionCurve& curve : run.Curves) {
        if (curve.Kind != PlotSample::CurveKind::Adhesion) continue;
        for (const PlotSample& s : curve.Samples) {
            if (s.SpeedKmh > fitted.SpeedKmh) continue;
            const double limit = NominalAdhesion(run.Adhesion, static_cast<double>(s.SpeedKmh));
            if (std::isfinite(limit)) adhesion = std::max(adhesion, limit);
        }
    }
    const double tractive = highest(true);
    double force = std::max(tractive, adhesion);
    if (!(force > 0.0)) force = highest(false);
    if (!(force > 0.0)) {
        fitted.ForceKn = DefaultForceScaleKn;  // nothing to fit: the window's start scale
        return fitted;
    }
    force *= 1.0 + FitMargin;
    const double kn = force / 1000.0;
    const double step = std::max(1.0, std::pow(10.0, std::floor(std::log10(kn)) - 1.0));
    fitted.ForceKn = std::max(1, TruncateToInt<std::int32_t>(std::ceil(kn / step) * step));
    return fitted;
}
