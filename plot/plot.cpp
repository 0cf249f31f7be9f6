#include "plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "plot/plot_point_message.h"

namespace {

std::string Number(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// A truncated quotient plus an offset, saturated to the range of a pixel
// coordinate; the sum is formed in 64 bits so it cannot overflow.
std::int32_t Saturate(std::int64_t x) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
}

// Sets a speed as the run does: Velocity in m/s and SpeedKmh in km/h.
void SetSpeed(TMoverParameters& vehicle, std::int64_t v) {
    vehicle.Velocity = static_cast<double>(v) / 3.6;
    vehicle.SpeedKmh = static_cast<double>(v);
}

// One controller curve being drawn: its colour position and whether the next
// drawn point starts a new polyline.
struct Curve {
    int ColourPosition = 0;
    bool NewSegment = true;
    PlotSample::CurveKind Kind = PlotSample::CurveKind::Main;
    int Position = 0;                // the controller position the curve belongs to
    PlotSampleSink* Sink = nullptr;  // observer of every computed point
    std::span<TMoverParameters* const> Further;  // the rest of the train, for messages
};

// Whether ForceToY gives a row for the force. A force scale of 0 counts as
// placing it: ForceToY reports the scale itself.
bool HasRow(const PlotMapping& m, double force) {
    return m.ForceScale == 0.0 || std::isfinite(m.Height * force / m.ForceScale);
}

// The row of a computed point. A force with no row ends a run that draws,
// with a message naming the point and the value that makes it so large; a
// canvas that draws nothing needs no row, so the run and its sink go on.
std::optional<std::int32_t> PointRow(const Canvas& canvas, const PlotMapping& m, const PlotSample& point,
                                     const TMoverParameters& driving, std::span<TMoverParameters* const> further) {
    if (HasRow(m, point.Force)) return m.ForceToY(point.Force);
    if (!canvas.Draws()) return std::nullopt;
    throw PlotArithmeticError(UnplaceablePointMessage(point, m, driving, further));
}

// Computes and draws one point of a controller curve at speed v. A point at
// which the overload relay trips is not drawn: the relay flag is cleared and
// the next drawable point starts with a move, leaving a gap.
void PlotPoint(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving, Curve& curve,
               std::int64_t v) {
    SetSpeed(driving, v);
    driving.WheelRps = WheelRevolutions(driving);
    const double force = ComputeTractiveForce(driving, PlotTimeStep);
    const PlotSample point{curve.Kind, curve.Position, v, force, driving.OverloadTripped};
    if (curve.Sink) curve.Sink->Add(point);
    if (driving.OverloadTripped) {
        driving.OverloadTripped = false;
        curve.NewSegment = true;
        return;
    }
    const bool noResistance = driving.RList[static_cast<std::size_t>(curve.ColourPosition)].Resistance == 0.0;
    canvas.SetPenColor(noResistance ? Black : Gray);
    const std::int32_t x = mapping.SpeedToX(static_cast<double>(v));
    const std::optional<std::int32_t> y = PointRow(canvas, mapping, point, driving, curve.Further);
    if (y && curve.NewSegment) {
        canvas.MoveTo(x, *y);
    } else if (y) {
        canvas.LineTo(x, *y);
    }
    curve.NewSegment = false;
}

void DrawLine(Canvas& canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

void DrawGrid(Canvas& canvas, const PlotMapping& m) {
    canvas.SetPenColor(Black);
    canvas.SetPenStyle(PenStyle::Dotted);
    for (const double force : {m.ForceScale / 4, m.ForceScale / 2, 3 * m.ForceScale / 4}) {
        const std::int32_t x1 = m.SpeedToX(0);
        const std::int32_t y = m.ForceToY(force);
        const std::int32_t x2 = m.SpeedToX(m.SpeedScale);
        DrawLine(canvas, x1, y, x2, y);
    }
    const double step = m.SpeedScale > 100 ? 100.0 : m.SpeedScale > 50 ? 40.0 : 20.0;
    for (const double speed : {step / 2, step}) {
        const std::int32_t x = m.SpeedToX(speed);
        const std::int32_t y1 = m.ForceToY(0);
        const std::int32_t y2 = m.ForceToY(m.ForceScale);
        DrawLine(canvas, x, y1, x, y2);
    }
}

// A tick every 10 km/h; the tick is drawn before the bound is tested, so the
// last one is the first multiple of 10 above N, and there is always one at 10.
void DrawSpeedTicks(Canvas& canvas, const PlotMapping& m, std::int32_t n) {
    canvas.SetPenColor(Black);
    canvas.SetPenStyle(PenStyle::Solid);
    std::int64_t v = 0;
    do {
        v += 10;
        const std::int32_t x = m.SpeedToX(static_cast<double>(v));
        DrawLine(canvas, x, m.ForceToY(-1000), x, m.ForceToY(0));
    } while (v <= n);
}

}  // namespace

std::int32_t PlotMapping::SpeedToX(double speedKmh) const {
    const double q = Width * speedKmh / SpeedScale;
    if (!std::isfinite(q)) {
        throw PlotArithmeticError(SpeedScale == 0.0 ? "Division by zero: the speed scale is 0 km/h."
                                                    : "The speed " + Number(speedKmh) +
                                                          " km/h has no place on the plot.");
    }
    return Saturate(std::int64_t{TruncateToInt<std::int32_t>(q)} + 2);
}

std::int32_t PlotMapping::ForceToY(double force) const {
    const double q = Height * force / ForceScale;
    if (!std::isfinite(q)) {
        throw PlotArithmeticError(ForceScale == 0.0 ? "Division by zero: the force scale is 0 kN."
                                                    : "The force " + Number(force) + " N has no place on the plot.");
    }
    return Saturate(std::int64_t{Height} - TruncateToInt<std::int32_t>(q) - 2);
}

std::int64_t PlotMapping::XToSpeed(std::int32_t x) const {
    return TruncateToInt<std::int64_t>((static_cast<double>(x) - 2.0) * SpeedScale / Width);
}

std::int64_t PlotMapping::YToForce(std::int32_t y) const {
    return TruncateToInt<std::int64_t>((static_cast<double>(Height) - y - 2.0) * ForceScale / Height);
}

PlotDefaults MakePlotDefaults() {
    PlotDefaults d;
    d.TrackGeometry.GeometryA = 0.0;
    d.TrackGeometry.GeometryLength = 10000.0;
    d.TrackGeometry.GeometryRise = 0.0;
    d.TrackGeometry.GeometryD = 0.0;
    d.TrackData.Gauge = 1.435;
    d.TrackData.Friction = 0.15;
    d.TrackData.TrackCategory = 3;
    d.TrackData.TrackCode1 = 25;
    d.TrackData.TrackCode2 = 0;
    d.TrackData.TrackExtra = 120.0;
    d.LineVoltage = 3000.0;
    return d;
}

// A file with an absurd Vmax would otherwise keep the window busy for hours:
// the sweep never goes beyond MaxSweepBound km/h (far past any real vehicle).
std::int32_t SweepBound(const TMoverParameters& driving) {
    return std::min(TruncateToInt<std::int32_t>(3.6 * driving.Vmax), MaxSweepBound);
}

std::vector<TMoverParameters*> FurtherVehicles(const std::vector<VehicleSlot>& train) {
    std::vector<TMoverParameters*> further;
    for (std::size_t i = 1; i < train.size(); ++i) further.push_back(train[i].get());
    return further;
}

void ClearPlot(Canvas& canvas) {
    canvas.SetPenColor(White);
    canvas.FillRect(canvas.Width(), canvas.Height(), 0, 0);
    canvas.SetPenColor(Black);
}

namespace {

// Both controllers back to position 0 first. A run leaves them at their top
// positions; the movement step at standstill below would then drive the full
// current into the motors, trip the overload relay and spin the wheels, and
// every curve of a later run would come out wrong. On the first run they are
// at 0 already. Then switched on (the switching delay counts as elapsed), put
// on the test track, and one movement step at standstill so that the motor
// voltage and the wheel revolutions are set.
void PrepareDriving(TMoverParameters& driving, const PlotDefaults& defaults) {
    driving.MainControllerPosition = 0;
    driving.MainPositionReached = 0;
    driving.SecondaryControllerPosition = 0;
    driving.SecondaryPositionReached = 0;

    driving.SwitchingTimer = driving.SCDelay + 1.0;
    if (SetMainSwitch(driving, true)) DirectionUp(driving);

    driving.TrackGeometry = defaults.TrackGeometry;
    driving.TrackData = defaults.TrackData;
    driving.LineVoltage = defaults.LineVoltage;
    driving.Velocity = 0.0;
    driving.SpeedKmh = 0.0;
    driving.WheelRps = 0.0;
    AdvanceStep(driving, PlotTimeStep);
}

// The main-controller curves with the field shunting off, then the
// secondary-controller curves from 40 km/h with the main controller where
// the main sweep left it, in the colour of the top position.
void DrawControllerCurves(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving,
                          std::span<TMoverParameters* const> further, PlotSampleSink* sink, std::int32_t n) {
    // Controller positions beyond the record's tables are never swept (the
    // reader refuses such files; this keeps every table index inside).
    const int mainPositions = std::min<int>(driving.MCPN, RListLastRow);
    const int secondaryPositions = std::min<int>(driving.SCPN, MotorParamLastRow);

    driving.SecondaryControllerPosition = 0;
    driving.SecondaryPositionReached = 0;
    Curve curve;
    curve.Sink = sink;
    curve.Further = further;
    for (int p = 1; p <= mainPositions; ++p) {
        curve.ColourPosition = p;
        curve.Position = p;
        curve.NewSegment = true;
        for (std::int64_t v = 1; v <= n; ++v) {
            driving.MainPositionReached = static_cast<std::uint8_t>(p);
            driving.MainControllerPosition = static_cast<std::uint8_t>(p);
            PlotPoint(canvas, mapping, driving, curve, v);
        }
    }

    curve.ColourPosition = mainPositions;
    curve.Kind = PlotSample::CurveKind::Secondary;
    for (int s = 1; s <= secondaryPositions; ++s) {
        curve.NewSegment = true;
        curve.Position = s;
        for (std::int64_t v = 40; v <= n; ++v) {
            driving.SecondaryPositionReached = static_cast<std::uint8_t>(s);
            driving.SecondaryControllerPosition = static_cast<std::uint8_t>(s);
            PlotPoint(canvas, mapping, driving, curve, v);
        }
    }
}

// A point of the resistance or adhesion curve: to the sink, then its row.
std::optional<std::int32_t> ComputedRow(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving,
                                        std::span<TMoverParameters* const> further, PlotSampleSink* sink,
                                        PlotSample::CurveKind kind, std::int64_t v, double force) {
    const PlotSample point{kind, 0, v, force, false};
    if (sink) sink->Add(point);
    return PointRow(canvas, mapping, point, driving, further);
}

// The running resistance of the whole train, driving vehicle first.
void DrawResistanceCurve(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving,
                         std::span<TMoverParameters* const> further, PlotSampleSink* sink, std::int32_t n) {
    std::vector<TMoverParameters*> train;
    train.reserve(further.size() + 1);
    train.push_back(&driving);
    for (TMoverParameters* vehicle : further) {
        if (vehicle) train.push_back(vehicle);
    }
    canvas.SetPenColor(Red);
    canvas.SetPenStyle(PenStyle::Solid);
    double sum = 0.0;
    for (TMoverParameters* vehicle : train) {
        vehicle->Velocity = 0.0;
        sum += ComputeResistance(*vehicle, 0, 0.0);
    }
    constexpr auto Kind = PlotSample::CurveKind::Resistance;
    if (const auto y = ComputedRow(canvas, mapping, driving, further, sink, Kind, 0, sum)) {
        canvas.MoveTo(mapping.SpeedToX(0), *y);
    }
    for (std::int64_t v = 1; v <= n; ++v) {
        sum = 0.0;
        for (TMoverParameters* vehicle : train) {
            SetSpeed(*vehicle, v);
            sum += ComputeResistance(*vehicle, 0, 0.0);
        }
        if (const auto y = ComputedRow(canvas, mapping, driving, further, sink, Kind, v, sum)) {
            canvas.LineTo(mapping.SpeedToX(static_cast<double>(v)), *y);
        }
    }
}

// The adhesion limit of the driving vehicle (its own mass, without cargo).
void DrawAdhesionCurve(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving,
                       std::span<TMoverParameters* const> further, PlotSampleSink* sink, std::int32_t n,
                       double plotFriction) {
    canvas.SetPenColor(Blue);
    constexpr auto Kind = PlotSample::CurveKind::Adhesion;
    driving.SpeedKmh = 0.0;
    double adhesion = AdhesionCoefficient(driving, plotFriction) * driving.Mass * Gravity;
    if (const auto y = ComputedRow(canvas, mapping, driving, further, sink, Kind, 0, adhesion)) {
        canvas.MoveTo(mapping.SpeedToX(0), *y);
    }
    for (std::int64_t v = 1; v <= n; ++v) {
        SetSpeed(driving, v);
        adhesion = AdhesionCoefficient(driving, plotFriction) * driving.Mass * Gravity;
        if (const auto y = ComputedRow(canvas, mapping, driving, further, sink, Kind, v, adhesion)) {
            canvas.LineTo(mapping.SpeedToX(static_cast<double>(v)), *y);
        }
    }
}

void DrawAxes(Canvas& canvas, const PlotMapping& mapping) {
    canvas.SetPenColor(Black);
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.MoveTo(mapping.Width, mapping.Height - 2);
    canvas.LineTo(2, mapping.Height - 2);
    canvas.LineTo(2, 1);
}

}  // namespace

void DrawTractionPlot(Canvas& canvas, const PlotMapping& mapping, TMoverParameters& driving,
                      std::span<TMoverParameters* const> further, const PlotDefaults& defaults,
                      double plotFriction, PlotSampleSink* sink) {
    const std::int32_t n = SweepBound(driving);
    PrepareDriving(driving, defaults);

    if (sink) sink->BeginPart(PlotPart::Grid);
    DrawGrid(canvas, mapping);
    if (sink) sink->BeginPart(PlotPart::Ticks);
    DrawSpeedTicks(canvas, mapping, n);
    if (sink) sink->BeginPart(PlotPart::Curves);
    DrawControllerCurves(canvas, mapping, driving, further, sink, n);
    DrawResistanceCurve(canvas, mapping, driving, further, sink, n);
    DrawAdhesionCurve(canvas, mapping, driving, further, sink, n, plotFriction);
    if (sink) sink->BeginPart(PlotPart::Axes);
    DrawAxes(canvas, mapping);
}
