/*
 * Finds the line passing nearest a pixel and words the value of its curve there, either from
 * samples collected during a run or from a recorded run and its chart plan. Both ways first choose
 * the curve by the distance to its line segments, then the nearest sample of that curve, so the
 * value is a computed one and not interpolated. Collecting needs the order Clear, Add for each
 * sample, Finish; before Finish there are no words.
 */
#include "chart/curve_tooltip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Distance from P to the segment AB: the foot of the perpendicular,
// t = (P − A)·(B − A) / |B − A|², clamped to [0, 1].
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // Clamping measures to the nearer end when the foot lies outside the segment: for A (0, 0), B
    // (10, 0) and P (13, 4), 130 / 100 becomes 1 and the distance is 5. A segment of no length
    // counts as the point A, which avoids dividing by zero.
    const double t = length2 > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

void CurveFinder::Clear() {
    curves_.clear();
    placed_.clear();
    finished_ = false;
}

void CurveFinder::Add(const PlotSample& sample) { AddSampleToCurves(curves_, sample); }

void CurveFinder::Finish(const PlotMapping& mapping, const TMoverParameters& driving) {
    mainPositionOfShunting_ = MarkStartingResistance(curves_, driving);
    // Parallel to curves_: WordsAt uses one index for both.
    placed_.assign(curves_.size(), {});
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        const TractionCurve& curve = curves_[c];
        // Every point the run drew, where it drew it; a tripped point leaves a gap.
        bool gap = true;
        for (std::size_t i = 0; i < curve.Samples.size(); ++i) {
            const PlotSample& s = curve.Samples[i];
            if (s.OverloadTripped) {
                gap = true;
                continue;
            }
            // The sample's index is kept because tripped samples get no place here: if sample 1 of
            // three tripped, the second placed point refers to sample 2 and starts a new line.
            placed_[c].push_back({static_cast<double>(mapping.SpeedToX(static_cast<double>(s.SpeedKmh))),
                                  static_cast<double>(mapping.ForceToY(s.Force)), gap, i});
            gap = false;
        }
    }
    finished_ = true;
}

std::string CurveFinder::WordsAt(int x, int y) const {
    if (!finished_) return {};
    const double px = x;
    const double py = y;
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestCurve = 0;
    for (std::size_t c = 0; c < placed_.size(); ++c) {
        const std::vector<Placed>& points = placed_[c];
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Placed& b = points[i];
            // A point that starts a line is measured by itself, so a gap is not bridged and a lone
            // point can still be found.
            const double d = b.Move || i == 0 ? std::hypot(px - b.X, py - b.Y)
                                              : SegmentDistance(px, py, points[i - 1].X, points[i - 1].Y, b.X, b.Y);
            if (d < best) {
                best = d;
                bestCurve = c;
            }
        }
    }
    // Without any placed point the distance is still infinite and leaves here, so the search below
    // has at least one point.
    if (!(best <= Reach)) return {};
    // The computed point of that curve nearest the pointer.
    const std::vector<Placed>& points = placed_[bestCurve];
    // Only the line must be within Reach, not the point: with points at (0, 0) and (100, 0), the
    // pixel (40, 3) is 3 px from the line and gets the value at (0, 0), about 40 px away.
    const auto nearest = std::min_element(points.begin(), points.end(), [&](const Placed& a, const Placed& b) {
        return std::hypot(px - a.X, py - a.Y) < std::hypot(px - b.X, py - b.Y);
    });
    const TractionCurve& curve = curves_[bestCurve];
    return CurveValueWords(curve, mainPositionOfShunting_, curve.Samples[nearest->Sample]);
}

std::string ChartWordsAt(const TractionRun& run, const ChartPlan& plan, double x, double y) {
    // The drawn line nearest the pixel.
    double best = std::numeric_limits<double>::infinity();
    const ChartCurve* nearest = nullptr;
    for (const ChartCurve& line : plan.Curves) {
        if (line.Filled) continue;  // the adhesion band: its line names it
        for (std::size_t i = 0; i < line.Points.size(); ++i) {
            const ChartPoint& b = line.Points[i];
            const double d = b.Move || i == 0 ? std::hypot(x - b.X, y - b.Y)
                                              : SegmentDistance(x, y, line.Points[i - 1].X, line.Points[i - 1].Y, b.X, b.Y);
            if (d < best) {
                best = d;
                nearest = &line;
            }
        }
    }
    if (!nearest || !(best <= CurveFinder::Reach)) return {};
    // The plan's line and the run's curve are matched by id. When the nearest line belongs to no
    // curve of the run, the result is empty; the next nearest line is not tried.
    const auto curve = std::find_if(run.Curves.begin(), run.Curves.end(),
                                    [&](const TractionCurve& c) { return CurveId(c) == nearest->Id; });
    if (curve == run.Curves.end()) return {};
    // Its computed point nearest the pixel, where the chart draws it.
    const bool adhesion = curve->Kind == PlotSample::CurveKind::Adhesion;
    std::optional<PlotSample> at;
    double atDistance = std::numeric_limits<double>::infinity();
    for (const PlotSample& s : curve->Samples) {
        if (s.OverloadTripped) continue;
        // A copy, so the nominal force serves both the distance and the words while the run keeps
        // its own.
        PlotSample shown = s;
        if (adhesion) shown.Force = NominalAdhesion(run.Adhesion, static_cast<double>(s.SpeedKmh));
        const double d = std::hypot(x - ChartSpeedX(run.Mapping, static_cast<double>(shown.SpeedKmh)),
                                    y - ChartForceY(run.Mapping, shown.Force));
        if (d < atDistance) {
            atDistance = d;
            at = shown;
        }
    }
    // Reached without a point when every sample of the curve tripped.
    if (!at) return {};
    const std::string words = CurveValueWords(*curve, run.MainPositionOfShunting, *at);
    return adhesion ? words + " (nominal)" : words;
}
