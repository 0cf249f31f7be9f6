// The curve under the pointer: the points of the window's last plot run, kept
// as the run computes them, and the words that name the curve nearest a pixel
// with its value there ("main position 23, with starting resistance: 182.4 kN
// at 51 km/h"). Watching a run changes nothing it draws. The same words for
// a pixel of the annotated chart of a recorded run.
#pragma once

#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/traction_chart.h"
#include "mover/mover.h"
#include "plot/plot.h"

class CurveFinder : public PlotSampleSink {
public:
    /// How near the pointer a curve must pass to be named, px.
    static constexpr double Reach = 6.0;

    /// Forgets the curves; call before a run.
    void Clear();
    void Add(const PlotSample& sample) override;
    /// The run has ended: its mapping places the points, the driving vehicle
    /// tells which main positions have a starting resistance.
    void Finish(const PlotMapping& mapping, const TMoverParameters& driving);

    /// Words for the curve passing nearest the pixel (x, y), within Reach, at
    /// its computed point nearest the pixel; empty when no curve is that near
    /// or no run has ended since the last Clear.
    std::string WordsAt(int x, int y) const;

private:
    struct Placed {
        double X = 0.0;  ///< px
        double Y = 0.0;  ///< px
        bool Move = false;  ///< no line from the previous point (a gap or the start)
        std::size_t Sample = 0;  ///< index into the curve's samples
    };
    std::vector<TractionCurve> curves_;
    std::vector<std::vector<Placed>> placed_;  ///< per curve, its drawn points
    std::int32_t mainPositionOfShunting_ = 0;
    bool finished_ = false;
};

/// The words for the curve of the chart of run (plan, made by TractionChart
/// from run) that passes nearest the plot-area pixel (x, y), within
/// CurveFinder::Reach, at its computed point nearest the pixel, as
/// CurveFinder words them; the adhesion limit at its nominal value, as the
/// chart draws it. Empty when no curve is that near.
std::string ChartWordsAt(const TractionRun& run, const ChartPlan& plan, double x, double y);
