#include "chart/traction_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "mover/load_diagnostics.h"

namespace {

// Watches a plot run through its canvas and its sample sink at once: a
// sample names the curve the primitives after it belong to, BeginPart the
// grid, the ticks and the axes.
class TractionRecorder : public Canvas, public PlotSampleSink {
public:
    TractionRecorder(TractionRun& run, Canvas* target, int width, int height)
        : run_(run), target_(target), width_(width), height_(height) {}

    int Width() const override { return target_ ? target_->Width() : width_; }
    int Height() const override { return target_ ? target_->Height() : height_; }
    void SetPenColor(Rgb colour) override {
        colour_ = colour;
        if (target_) target_->SetPenColor(colour);
    }
    void SetPenStyle(PenStyle style) override {
        style_ = style;
        if (target_) target_->SetPenStyle(style);
    }
    void FillRect(int x1, int y1, int x2, int y2) override {
        if (target_) target_->FillRect(x1, y1, x2, y2);
    }
    void MoveTo(int x, int y) override {
        Record({static_cast<double>(x), static_cast<double>(y), true});
        if (target_) target_->MoveTo(x, y);
    }
    void LineTo(int x, int y) override {
        Record({static_cast<double>(x), static_cast<double>(y), false});
        if (target_) target_->LineTo(x, y);
    }

    void Add(const PlotSample& sample) override { AddSampleToCurves(run_.Curves, sample); }
    void BeginPart(PlotPart part) override { part_ = part; }

private:
    void Record(const ChartPoint& point) {
        switch (part_) {
            case PlotPart::Grid: Into(run_.Grid, point); break;
            case PlotPart::Ticks: Into(run_.Ticks, point); break;
            case PlotPart::Axes: Into(run_.Axes, point); break;
            case PlotPart::Curves:
                if (run_.Curves.empty()) break;  // every curve's points follow its first sample
                if (run_.Curves.back().Points.empty()) run_.Curves.back().Colour = colour_;
                run_.Curves.back().Points.push_back(point);
                break;
        }
    }
    void Into(ChartCurve& part, const ChartPoint& point) {
        if (part.Points.empty()) {
            part.Colour = colour_;
            part.Style = style_;
        }
        part.Points.push_back(point);
    }

    TractionRun& run_;
    Canvas* target_;
    int width_;
    int height_;
    PlotPart part_ = PlotPart::Grid;
    Rgb colour_ = Black;
    PenStyle style_ = PenStyle::Solid;
};

std::string Kn(double newtons, int decimals) { return AxisNumber(newtons / 1000.0, decimals); }

// "1–21, 23–35": whole numbers in ascending order as runs.
std::string Runs(const std::vector<std::int32_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i) text += (j == i + 1 ? ", " : "\u2013") + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

bool Controller(PlotSample::CurveKind kind) {
    return kind == PlotSample::CurveKind::Main || kind == PlotSample::CurveKind::Secondary;
}

// The last point of the curve inside the plot area, and whether the curve
// goes on beyond the right edge there. False when nothing of it is inside.
bool CurveEnd(const TractionCurve& curve, double width, double height, ChartEndLabel& label) {
    for (std::size_t i = curve.Points.size(); i-- > 1;) {
        if (curve.Points[i].Move) continue;
        double x1 = curve.Points[i - 1].X;
        double y1 = curve.Points[i - 1].Y;
        double x2 = curve.Points[i].X;
        double y2 = curve.Points[i].Y;
        const double right = width - 1.0;
        if (!ClipSegment(x1, y1, x2, y2, 0.0, 0.0, right, height - 1.0)) continue;
        label.X = x2;
        label.Y = y2;
        label.AtRightEdge = x2 >= right && curve.Points[i].X > right;
        return true;
    }
    return false;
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
    run.SweepBound = SweepBound(driving);
    run.Grid.Class = "grid";
    run.Ticks.Class = "tick";
    run.Axes.Class = "axis";
    TractionRecorder recorder(run, target, mapping.Width, mapping.Height);
    ClearPlot(recorder);
    DrawTractionPlot(recorder, mapping, driving, further, defaults, plotFriction, &recorder);
    run.MainPositionOfShunting = MarkStartingResistance(run.Curves, driving);
    for (TractionCurve& curve : run.Curves) {
        if (curve.Points.empty()) {
            curve.Colour = curve.Kind == PlotSample::CurveKind::Resistance ? Red
                           : curve.Kind == PlotSample::CurveKind::Adhesion ? Blue
                           : curve.StartingResistance                      ? Gray
                                                                           : Black;
        }
    }
    return run;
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

std::vector<ChartTick> SpeedAxisTicks(const PlotMapping& m, std::int32_t sweepBound) {
    std::vector<ChartTick> ticks;
    const auto add = [&](double speed, int priority) {
        ticks.push_back({static_cast<double>(m.SpeedToX(speed)), AxisNumber(speed, 2), priority});
    };
    add(0.0, 3);
    add(m.SpeedScale, 3);
    const double step = m.SpeedScale > 100 ? 100.0 : m.SpeedScale > 50 ? 40.0 : 20.0;  // as the grid
    add(step / 2, 2);
    add(step, 2);
    // The ticks stand every 10 km/h up to the first ten above the sweep
    // bound. A number at each needs about 7 px a digit and some space; the
    // numbered ones are those at a round multiple of 10 km/h that leaves it.
    const double pxPer10 = std::fabs(m.Width * 10.0 / m.SpeedScale);
    const double last = 10.0 * (std::max(sweepBound, 0) / 10 + 1);
    const double needed = 7.0 * static_cast<double>(AxisNumber(last, 0).size()) + 8.0;
    std::int64_t every = 1;
    for (const std::int64_t candidate : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000}) {
        every = candidate;
        if (pxPer10 * static_cast<double>(candidate) >= needed) break;
    }
    for (std::int64_t v = 10; v <= static_cast<std::int64_t>(last); v += 10) {
        if ((v / 10) % every == 0) add(static_cast<double>(v), 1);
    }
    return ticks;
}

std::vector<ChartTick> ForceAxisTicks(const PlotMapping& m) {
    std::vector<ChartTick> ticks;
    const auto add = [&](double force, int priority) {
        ticks.push_back({static_cast<double>(m.ForceToY(force)), Kn(force, 2), priority});
    };
    add(0.0, 3);
    add(m.ForceScale, 3);
    for (const double force : {m.ForceScale / 4, m.ForceScale / 2, 3 * m.ForceScale / 4}) add(force, 2);
    return ticks;
}

std::vector<ChartLegendEntry> TractionLegend(const TractionRun& run) {
    std::vector<std::int32_t> without;
    std::vector<std::int32_t> with;
    std::vector<std::int32_t> shunting;
    Rgb shuntingColour = Black;
    bool resistance = false;
    bool adhesion = false;
    for (const TractionCurve& curve : run.Curves) {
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
        const std::string first = "F" + std::to_string(shunting.front());
        const std::string last = "F" + std::to_string(shunting.back());
        legend.push_back({(shunting.size() == 1 ? "field-shunting step " : "field-shunting steps ") + Runs(shunting) +
                              " at main position " + std::to_string(run.MainPositionOfShunting) + ", labelled " +
                              (shunting.size() == 1 ? first : first + "\u2013" + last) + ", from 40 km/h",
                          shuntingColour});
    }
    if (resistance) legend.push_back({"running resistance of the train", Red});
    if (adhesion) legend.push_back({"adhesion limit", Blue});
    return legend;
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
                    AxisNumber(train.Mass / 1000.0, 1) + " t; " + name + " drives";
    plan.Notes = TractionNotes(run, train);
    plan.PlotWidth = run.Mapping.Width;
    plan.PlotHeight = run.Mapping.Height;
    plan.X = {"Speed", "km/h", SpeedAxisTicks(run.Mapping, run.SweepBound), false};
    plan.Y = {"Tractive force, resistance, adhesion limit", "kN", ForceAxisTicks(run.Mapping), false};

    plan.Curves.push_back(run.Grid);
    plan.Curves.push_back(run.Ticks);
    for (const TractionCurve& curve : run.Curves) {
        ChartCurve c;
        c.Class = CurveKindWord(curve.Kind);
        c.Id = CurveId(curve);
        c.Title = CurveName(curve, run.MainPositionOfShunting);
        c.Colour = curve.Colour;
        c.Points = curve.Points;
        plan.Curves.push_back(std::move(c));
    }
    plan.Curves.push_back(run.Axes);
    plan.Legend = TractionLegend(run);

    // Position numbers at the curves' ends: the field-shunting steps first,
    // then the main positions from the top one down.
    std::vector<const TractionCurve*> order;
    for (const TractionCurve& curve : run.Curves) {
        if (curve.Kind == PlotSample::CurveKind::Secondary) order.push_back(&curve);
    }
    std::reverse(order.begin(), order.end());
    for (auto it = run.Curves.rbegin(); it != run.Curves.rend(); ++it) {
        if (it->Kind == PlotSample::CurveKind::Main) order.push_back(&*it);
    }
    for (const TractionCurve* curve : order) {
        ChartEndLabel label;
        label.Text = (curve->Kind == PlotSample::CurveKind::Secondary ? "F" : "") + std::to_string(curve->Position);
        label.Colour = curve->Colour;
        if (CurveEnd(*curve, plan.PlotWidth, plan.PlotHeight, label)) plan.EndLabels.push_back(label);
    }
    return plan;
}

// kN rounded up to two significant digits, whole: step = max(1, 10^(floor(log10 kN) − 1)).
FittedScales FitScales(const TractionRun& run, double vmax) {
    FittedScales fitted;
    fitted.SpeedKmh = vmax > 0.0 ? std::max(1, TruncateToInt<std::int32_t>(std::ceil(vmax))) : 125;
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
    double force = highest(true);
    if (!(force > 0.0)) force = highest(false);
    if (!(force > 0.0)) {
        fitted.ForceKn = 300;  // nothing to fit: the window's start scale
        return fitted;
    }
    const double kn = force / 1000.0;
    const double step = std::max(1.0, std::pow(10.0, std::floor(std::log10(kn)) - 1.0));
    fitted.ForceKn = std::max(1, TruncateToInt<std::int32_t>(std::ceil(kn / step) * step));
    return fitted;
}
