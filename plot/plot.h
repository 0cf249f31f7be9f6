// The traction characteristic plot: the coordinate mapping between pixels and
// speed/force, and the plot run that sweeps the driving vehicle through every
// controller position and draws the curves, the train's resistance and the
// adhesion limit through a Canvas. Free of widgets, so the window and the
// command-line tool draw the same picture.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "mover/mover.h"
#include "plot/canvas.h"

/// A plot coordinate that is not a finite number: a scale of 0, or a value
/// that cannot be placed on the plot.
class PlotArithmeticError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Pixels against speed and force. The origin (0 km/h, 0 N) is the pixel
/// (2, Height − 2); SpeedScale falls on column Width + 2 and ForceScale on
/// row −2. Each conversion forms its quotient as a double and truncates it
/// toward zero (saturating, never undefined).
struct PlotMapping {
    int Width = 0;            ///< pixels
    int Height = 0;           ///< pixels
    double ForceScale = 0.0;  ///< N at the top of the plot
    double SpeedScale = 0.0;  ///< km/h at the right end of the plot

    /// trunc(Width · v / SpeedScale) + 2; throws PlotArithmeticError when the quotient is not finite.
    std::int32_t SpeedToX(double speedKmh) const;
    /// Height − trunc(Height · F / ForceScale) − 2; throws PlotArithmeticError when the quotient is not finite.
    std::int32_t ForceToY(double force) const;
    /// trunc((x − 2) · SpeedScale / Width), km/h.
    std::int64_t XToSpeed(std::int32_t x) const;
    /// trunc((Height − y − 2) · ForceScale / Height), N.
    std::int64_t YToForce(std::int32_t y) const;
};

/// The test track every plot run puts the driving vehicle on.
struct PlotDefaults {
    TrackGeometryRecord TrackGeometry;
    TrackDataRecord TrackData;
    double LineVoltage = 0.0;  ///< V
};
/// Geometry 0, 10000, 0, 0; track 1.435, 0.15, 3, 25, 0, 120; line voltage 3000 V.
PlotDefaults MakePlotDefaults();

inline constexpr double PlotTimeStep = 0.01;  ///< s, every model call of the run
inline constexpr double PlotRailFriction = 0.25;  ///< rail friction of the adhesion curve

/// The scales a plot starts with (the window's boxes, rolvega-cli's
/// --force-scale and --speed-scale, the curves of `curves` and `diff`):
/// force at the top, kN, and speed at the right end, km/h.
inline constexpr std::int32_t DefaultForceScaleKn = 300;
inline constexpr std::int32_t DefaultSpeedScaleKmh = 125;

/// Highest sweep bound, km/h.
inline constexpr std::int32_t MaxSweepBound = 10000;
/// The sweep bound N: the integer part (toward zero) of 3.6 · Vmax as the
/// record holds it, at most MaxSweepBound.
std::int32_t SweepBound(const TMoverParameters& driving);

/// The vehicles of a train after its driving vehicle, train[0], as the plot
/// run takes them (an empty slot as null, which the run passes over).
std::vector<TMoverParameters*> FurtherVehicles(const std::vector<VehicleSlot>& train);

/// Blanks the whole canvas white and leaves the pen black.
void ClearPlot(Canvas& canvas);

/// One point the plot run computes, drawn or not.
struct PlotSample {
    enum class CurveKind { Main, Secondary, Resistance, Adhesion };
    CurveKind Curve = CurveKind::Main;
    std::int32_t Position = 0;     ///< controller position of a Main or Secondary point; 0 otherwise
    std::int64_t SpeedKmh = 0;     ///< km/h
    double Force = 0.0;            ///< N: tractive force, the train's resistance or the adhesion limit
    bool OverloadTripped = false;  ///< the overload relay tripped here, so the point is not drawn
};

/// The parts of a plot run, in the order it draws them.
enum class PlotPart { Grid, Ticks, Curves, Axes };

/// Receives every point of a plot run in the order the run computes them.
class PlotSampleSink {
public:
    virtual ~PlotSampleSink() = default;
    virtual void Add(const PlotSample& sample) = 0;
    /// The run begins to draw the given part; a sink that also watches the
    /// canvas learns from it what the following primitives are.
    virtual void BeginPart(PlotPart) {}
};

/// The run after the scales are known, in order: both controllers of the
/// driving vehicle to position 0, switch it on and put it on the test track
/// with one movement step at standstill;
/// dotted grid; speed ticks; one curve per main-controller position, then
/// per secondary position (black where the position's resistor-list row has
/// no resistance, gray otherwise; a gap wherever the overload relay trips);
/// the red running resistance of the whole train (driving vehicle first,
/// then further in order); the blue adhesion limit; the axes. Throws
/// PlotArithmeticError at the first coordinate that is not finite. A sink,
/// when given, receives every computed point, tripped ones included.
void DrawTractionPlot(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving,
                      std::span<TMoverParameters* const> further, const PlotDefaults& defaults,
                      double plotFriction, PlotSampleSink* sink = nullptr);
