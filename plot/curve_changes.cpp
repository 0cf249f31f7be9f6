/*
 * Compares two plot runs curve by curve and puts the differences into words. CurveCollector files
 * each sample under its curve; CompareRuns pairs the curves of two such maps and has CompareCurve
 * look for the largest change of force and for relay trips that came or went. CurveLine words one
 * of the resulting changes, while LargestChange picks one and returns a pointer into the caller's
 * list, valid only as long as that element is. DrawRunCurves needs a single map and replays it on
 * a canvas.
 */
#include "plot/curve_changes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// NaN compares unequal even to itself, so without the second test a point that is NaN in both runs
// would count as changed.
bool SameForce(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

void CurveCollector::Add(const PlotSample& sample) { curves_[{sample.Curve, sample.Position}].push_back(sample); }

double ForceDistance(double oldForce, double newForce) {
    const double d = std::fabs(newForce - oldForce);
    // A NaN distance would lose every > comparison in the searches for the largest change;
    // HUGE_VAL wins against any finite one.
    return std::isfinite(d) ? d : HUGE_VAL;
}

std::optional<CurveChange> CompareCurve(const CurveKey& key, const std::vector<PlotSample>& oldPoints,
                                        const std::vector<PlotSample>& newPoints, double upToKmh) {
    // Holds pointers into newPoints, keyed by speed. If a speed occurs twice there, the later
    // point is the one compared.
    std::map<std::int64_t, const PlotSample*> bySpeed;
    for (const PlotSample& point : newPoints) bySpeed[point.SpeedKmh] = &point;
    CurveChange change;
    change.Key = key;
    // Lies below every distance, so the first differing force is taken; the strict > then keeps
    // the earlier point among equal changes.
    double largest = -1.0;
    for (const PlotSample& a : oldPoints) {
        if (static_cast<double>(a.SpeedKmh) > upToKmh) continue;
        const auto found = bySpeed.find(a.SpeedKmh);
        if (found == bySpeed.end()) continue;
        const PlotSample& b = *found->second;
        if (a.OverloadTripped != b.OverloadTripped) {
            std::size_t& count = b.OverloadTripped ? change.TripsAdded : change.TripsRemoved;
            std::int64_t& first = b.OverloadTripped ? change.FirstTripAdded : change.FirstTripRemoved;
            // Only the first such speed finds the count at 0: new trips at 50, 51 and 52 km/h give
            // a count of 3 and a first speed of 50.
            if (count++ == 0) first = a.SpeedKmh;
            continue;
        }
        // Both points have the same relay state here, so testing one is enough to skip speeds
        // where both trip.
        if (a.OverloadTripped || SameForce(a.Force, b.Force)) continue;
        const double d = ForceDistance(a.Force, b.Force);
        if (d > largest) {
            largest = d;
            change.ForceChanged = true;
            change.AtKmh = a.SpeedKmh;
            change.OldForce = a.Force;
            change.NewForce = b.Force;
        }
    }
    if (!change.ForceChanged && change.TripsAdded == 0 && change.TripsRemoved == 0) return std::nullopt;
    return change;
}

std::vector<CurveChange> CompareRuns(const PlotCurves& oldRun, const PlotCurves& newRun, double upToKmh) {
    std::vector<CurveChange> changes;
    for (const auto& [key, points] : oldRun) {
        const auto found = newRun.find(key);
        if (found == newRun.end()) {
            changes.push_back({key, CurveStatus::Removed});
        } else if (auto change = CompareCurve(key, points, found->second, upToKmh)) {
            changes.push_back(*change);
        }
    }
    for (const auto& [key, points] : newRun) {
        if (!oldRun.contains(key)) changes.push_back({key, CurveStatus::Added});
    }
    // Added curves were appended after all those of the old run; sorting by key puts them in their
    // place among the others.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const CurveChange& a, const CurveChange& b) { return a.Key < b.Key; });
    return changes;
}

// NaN, infinity, zero and negative values all give WholeSweep, so a bad Vmax never leaves the
// comparison without speeds.
double OperatingRangeKmh(double vmaxKmh) { return std::isfinite(vmaxKmh) && vmaxKmh > 0.0 ? vmaxKmh : WholeSweep; }

std::string CurveName(const CurveKey& key) {
    switch (key.first) {
        case PlotSample::CurveKind::Main: return "main position " + std::to_string(key.second);
        case PlotSample::CurveKind::Secondary: return "field-shunting step " + std::to_string(key.second);
        case PlotSample::CurveKind::Resistance: return "running resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion limit";
    }
    return "curve";
}

bool IsController(const CurveKey& key) {
    return key.first == PlotSample::CurveKind::Main || key.first == PlotSample::CurveKind::Secondary;
}

std::string ForceText(double force, bool sign) {
    char text[64];
    if (!std::isfinite(force)) {
        // Only positive infinity needs a plus put in front: "-inf" brings its own sign, and NaN
        // fails the > 0 test.
        std::snprintf(text, sizeof text, "%s%s N", sign && force > 0 ? "+" : "", std::isnan(force) ? "nan"
                                                                               : force > 0 ? "inf" : "-inf");
    } else if (std::fabs(force) >= 999.95) {
        // From 999.95 N on, one decimal in kN rounds to at least 1.0; 12400 gives "12.4 kN".
        std::snprintf(text, sizeof text, sign ? "%+.1f kN" : "%.1f kN", force / 1000.0);
    } else if (std::fabs(force) >= 9.995) {
        std::snprintf(text, sizeof text, sign ? "%+.0f N" : "%.0f N", force);
    } else {
        std::snprintf(text, sizeof text, sign ? "%+.2g N" : "%.2g N", force);
    }
    return text;
}

std::string CountedWords(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string CurveLine(const CurveChange& c) {
    std::string line = CurveName(c.Key) + ": ";
    // Added and removed curves return early, as their force and trip fields hold only defaults.
    if (c.Status == CurveStatus::Added) return line + "added (only in the new file)";
    if (c.Status == CurveStatus::Removed) return line + "removed (only in the old file)";
    std::vector<std::string> parts;
    if (c.ForceChanged) {
        parts.push_back("up to " + ForceText(c.NewForce - c.OldForce, true) + " at " + std::to_string(c.AtKmh) +
                        " km/h (" + ForceText(c.OldForce, false) + " -> " + ForceText(c.NewForce, false) + ")");
    }
    if (c.TripsAdded > 0) {
        parts.push_back("the overload relay now trips at " + CountedWords(c.TripsAdded, "speed", "speeds") +
                        " (first at " + std::to_string(c.FirstTripAdded) + " km/h)");
    }
    if (c.TripsRemoved > 0) {
        parts.push_back("the overload relay no longer trips at " + CountedWords(c.TripsRemoved, "speed", "speeds") +
                        " (first at " + std::to_string(c.FirstTripRemoved) + " km/h)");
    }
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? "; " : "") + parts[i];
    return line;
}

const CurveChange* LargestChange(const std::vector<CurveChange>& changes) {
    const CurveChange* largest = nullptr;    // of force, among the controller curves
    const CurveChange* otherwise = nullptr;  // the first controller curve changed otherwise
    const CurveChange* resistance = nullptr;
    for (const CurveChange& c : changes) {
        if (IsController(c.Key)) {
            const double d = ForceDistance(c.OldForce, c.NewForce);
            if (c.ForceChanged && (!largest || d > ForceDistance(largest->OldForce, largest->NewForce))) {
                largest = &c;
            } else if (!c.ForceChanged && !otherwise) {
                // Added and removed curves land here too, since their ForceChanged stays false.
                otherwise = &c;
            }
        } else if (c.Key.first == PlotSample::CurveKind::Resistance) {
            resistance = &c;
        }
    }
    return largest ? largest : otherwise ? otherwise : resistance;
}

// A point has a place on the plot when both quotients of the mapping are
// finite numbers: x = trunc(W · v / S_v) + 2, y = H − trunc(H · F / S_F) − 2.
void DrawRunCurves(Canvas& canvas, const PlotMapping& mapping, const PlotCurves& curves) {
    for (const auto& [key, points] : curves) {
        // The first drawable point after a gap starts with a move: with a trip at 3 km/h, speeds 1
        // to 4 give move, line, nothing, move.
        bool gap = true;
        for (const PlotSample& point : points) {
            const double speed = static_cast<double>(point.SpeedKmh);
            // These are the quotients for which SpeedToX and ForceToY throw when not finite, so
            // the test has to come before both calls.
            if (point.OverloadTripped || !std::isfinite(mapping.Width * speed / mapping.SpeedScale) ||
                !std::isfinite(mapping.Height * point.Force / mapping.ForceScale)) {
                gap = true;
                continue;
            }
            const std::int32_t x = mapping.SpeedToX(speed);
            const std::int32_t y = mapping.ForceToY(point.Force);
            if (gap) {
                canvas.MoveTo(x, y);
            } else {
                canvas.LineTo(x, y);
            }
            gap = false;
        }
    }
}
