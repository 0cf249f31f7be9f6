// What an edit of a characteristics file changed in the curves of its plot
// run: the points of a run kept curve by curve, two runs compared at every
// speed both sweep, the words of a change ("main position 36: up to +12.4 kN
// at 61 km/h (182.4 kN -> 194.8 kN)"), the one change the window names after
// a reload, and a kept run's curves drawn again (the window's ghosts of the
// curves before a reload). rolvega-cli diff and the window share it. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/canvas.h"
#include "plot/plot.h"

/// A curve of the plot run: its kind and its controller position (0 for the
/// resistance and the adhesion limit). Ordered as the run draws them.
using CurveKey = std::pair<PlotSample::CurveKind, std::int32_t>;

/// Every point of a plot run by curve, each curve in the run's order (rising speed).
using PlotCurves = std::map<CurveKey, std::vector<PlotSample>>;

/// Keeps every point of a plot run by curve; the points do not depend on the
/// scales, so runs at other scales compare all the same.
class CurveCollector : public PlotSampleSink {
public:
    explicit CurveCollector(PlotCurves& curves) : curves_(curves) {}
    void Add(const PlotSample& sample) override;

private:
    PlotCurves& curves_;
};

enum class CurveStatus { Changed, Added, Removed };

/// How one curve differs between two runs.
struct CurveChange {
    CurveKey Key;
    CurveStatus Status = CurveStatus::Changed;
    bool ForceChanged = false;     ///< a point drawn in both has another force
    std::int64_t AtKmh = 0;        ///< km/h, where the largest change of force is
    double OldForce = 0.0;         ///< N, there
    double NewForce = 0.0;         ///< N, there
    std::size_t TripsAdded = 0;    ///< speeds where the relay trips now and did not
    std::size_t TripsRemoved = 0;  ///< speeds where it tripped and no longer does
    std::int64_t FirstTripAdded = 0;    ///< km/h
    std::int64_t FirstTripRemoved = 0;  ///< km/h
};

/// How far apart two forces are, N, for finding the largest change: |new − old|;
/// a change from or to a force that is no finite number outweighs every other.
double ForceDistance(double oldForce, double newForce);

/// Compare at every speed the runs sweep.
inline constexpr double WholeSweep = std::numeric_limits<double>::infinity();

/// The two runs of one curve compared at every speed both sweep up to
/// upToKmh (km/h, included; WholeSweep for all). Forces are compared where
/// the curve is drawn in both (the relay does not trip); a point that trips
/// in one and not the other is counted as such. Nothing when the curve is
/// the same in both there.
std::optional<CurveChange> CompareCurve(const CurveKey& key, const std::vector<PlotSample>& oldPoints,
                                        const std::vector<PlotSample>& newPoints, double upToKmh);

/// Every curve that differs up to upToKmh, in the run's order: changed
/// ones, and the curves only one run has (Removed: only the old, Added: only
/// the new).
std::vector<CurveChange> CompareRuns(const PlotCurves& oldRun, const PlotCurves& newRun, double upToKmh);

/// The top of a vehicle's operating range, km/h: its Vmax where that is a
/// speed above 0, else WholeSweep (a file without a usable Vmax is compared
/// wherever the plot runs).
double OperatingRangeKmh(double vmaxKmh);

/// "main position 36", "field-shunting step 2", "running resistance", "adhesion limit".
std::string CurveName(const CurveKey& key);

/// A main-controller or field-shunting curve.
bool IsController(const CurveKey& key);

/// "12.4 kN", "350 N", "0.25 N"; signed: "+12.4 kN", "-3 N".
std::string ForceText(double force, bool sign);

/// "1 speed", "3 speeds".
std::string CountedWords(std::size_t n, const char* one, const char* many);

/// The change in words: "main position 36: up to +12.4 kN at 61 km/h
/// (182.4 kN -> 194.8 kN)", then what the overload relay does otherwise;
/// "...: added (only in the new file)" and "...: removed (only in the old file)".
std::string CurveLine(const CurveChange& change);

/// The one change the window names after a reload: the controller curve
/// with the largest change of force (the first of equal ones); else the
/// first controller curve changed otherwise (added, removed, where the relay
/// trips); else the running resistance. Null when none of these changed. The
/// adhesion limit is left out: the window's plot run draws its random
/// scatter afresh at every point, so it differs between any two runs.
const CurveChange* LargestChange(const std::vector<CurveChange>& changes);

/// Draws the curves of a kept run onto the canvas as the plot run drew
/// them, in the pen colour in force: one polyline per curve, with a gap
/// wherever the relay tripped. Points that have no place on the plot with
/// this mapping (a scale of 0, a force beyond every row) are left out, so it
/// never throws.
void DrawRunCurves(Canvas& canvas, const PlotMapping& mapping, const PlotCurves& curves);
