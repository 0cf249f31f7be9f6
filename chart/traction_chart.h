// The traction characteristic as a chart that stands on its own: the plot
// run recorded curve by curve, its points drawn where their values lie
// (never rounded to the bare picture's pixels), the adhesion limit as the
// model's formula without its random scatter in a band of that scatter, the
// words that name each curve (in the legend, the SVG, the window's tooltip),
// round numbers on both axes with the chart's own grid, and the scales that
// fit the whole characteristic.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "mover/mover.h"
#include "plot/plot.h"

/// One curve of a plot run.
struct TractionCurve {
    PlotSample::CurveKind Kind = PlotSample::CurveKind::Main;
    std::int32_t Position = 0;        ///< main position or field-shunting step; 0 for resistance and adhesion
    bool StartingResistance = false;  ///< a main position whose resistor-list row has a resistance (drawn gray)
    Rgb Colour;                       ///< as the plot run draws it
    std::vector<PlotSample> Samples;  ///< every point computed, tripped ones included, in order
};

/// What the adhesion limit of a plot run is made of: the driving vehicle's
/// state while the run sweeps it (the run changes none of it there).
struct AdhesionModel {
    double Friction = 0.0;   ///< the rail friction of the run
    double Mass = 0.0;       ///< kg, of the driving vehicle without cargo (as the run takes it)
    bool WheelSlip = false;  ///< its wheels slip
    bool Sanding = false;    ///< it sands
};

/// The model's adhesion limit at a speed for one draw r ∈ [0, 1) of its
/// random scatter, N: ScatteredAdhesion(AdhesionBase(v, …), r) · Mass · Gravity,
/// as the plot run computes it with AdhesionCoefficient.
double AdhesionLimit(const AdhesionModel& model, double speedKmh, double draw);
/// The draw at the mean of the model's uniform draws: its scatter factor
/// (11 − 2r) / 10 is then 1, so the limit is the formula without scatter.
inline constexpr double NominalAdhesionDraw = 0.5;
/// The nominal adhesion limit, N: AdhesionLimit at NominalAdhesionDraw. The
/// chart draws it in a band from AdhesionLimit at r = 1 to r = 0 (0.9 to 1.1
/// × nominal, ±10 %), the range every draw of the model falls in.
double NominalAdhesion(const AdhesionModel& model, double speedKmh);

/// What a plot run computed, curve by curve, in the order computed.
struct TractionRun {
    PlotMapping Mapping;
    std::int32_t SweepBound = 0;       ///< km/h
    std::int32_t MainPositionOfShunting = 0;  ///< the main position the field-shunting curves are drawn at
    std::vector<TractionCurve> Curves; ///< main, field shunting, resistance, adhesion
    AdhesionModel Adhesion;            ///< what its adhesion limit is made of
};

/// Appends a point of a run to its curve; a point of another kind or
/// position than the last curve's starts a new curve.
void AddSampleToCurves(std::vector<TractionCurve>& curves, const PlotSample& sample);
/// Sets StartingResistance of the main curves from the driving vehicle's
/// resistor list; returns the main position the field-shunting curves are
/// drawn at (the top one, whose row gives their colour).
std::int32_t MarkStartingResistance(std::vector<TractionCurve>& curves, const TMoverParameters& driving);

/// Runs the plot of the train exactly as DrawTractionPlot does and records
/// it; draws onto target when one is given. The records change as in any
/// plot run. Throws PlotArithmeticError as the run does when it draws, so a
/// point the bare picture cannot place is not charted either.
TractionRun RecordTractionRun(const PlotMapping& mapping, TMoverParameters& driving,
                              std::span<TMoverParameters* const> further, const PlotDefaults& defaults,
                              double plotFriction, Canvas* target = nullptr);

/// Completes a run whose Mapping and Curves were recorded from the points of
/// a plot run (AddSampleToCurves) once that run has ended on the driving
/// vehicle: the sweep bound, the curves' starting resistance and colours,
/// and what its adhesion limit is made of. RecordTractionRun ends with it; a
/// plot run drawn elsewhere (the window's) is charted with it.
void CompleteTractionRun(TractionRun& run, const TMoverParameters& driving, double plotFriction);

/// The train a chart is of: read before the run.
struct TrainSummary {
    std::string TypeName;          ///< of the driving vehicle
    std::int32_t Vehicles = 0;     ///< the driving vehicle included
    double Mass = 0.0;             ///< kg, every vehicle with its cargo
    std::int32_t MainPositions = 0;       ///< MCPN of the driving vehicle
    std::int32_t ShuntingSteps = 0;       ///< SCPN of the driving vehicle
    std::uint8_t EngineType = EngineNone; ///< of the driving vehicle
};
TrainSummary SummariseTrain(const TMoverParameters& driving, std::span<TMoverParameters* const> further);

/// "main-23", "field-shunting-2", "resistance", "adhesion".
std::string CurveId(const TractionCurve& curve);
/// The curve's kind as the curves CSV writes it: "main", "secondary", "resistance", "adhesion".
std::string CurveKindWord(PlotSample::CurveKind kind);
/// "main position 23, with starting resistance", "main position 36, without
/// starting resistance", "field-shunting step 2 at main position 36",
/// "running resistance of the train", "adhesion limit".
std::string CurveName(const TractionCurve& curve, std::int32_t mainPositionOfShunting);
/// "<name>: 182.4 kN at 51 km/h".
std::string CurveValueWords(const TractionCurve& curve, std::int32_t mainPositionOfShunting, const PlotSample& at);

/// Where the chart draws a speed, plot-area px from the left, exactly: 0 km/h
/// on the middle of the first column, the speed scale on that of the last,
/// x = v / SpeedScale · (Width − 1).
double ChartSpeedX(const PlotMapping& mapping, double speedKmh);
/// Where the chart draws a force, plot-area px from the top, exactly: 0 N on
/// the middle of the bottom row, the force scale on that of the top row,
/// y = (Height − 1) − F / ForceScale · (Height − 1).
double ChartForceY(const PlotMapping& mapping, double force);

/// The numbers of the speed axis in km/h: the multiples of a round step (1,
/// 2 or 5 × 10^n) from 0 to the speed scale, at least 60 px apart and with
/// room for the widest number, at their ChartSpeedX.
std::vector<ChartTick> SpeedAxisTicks(const PlotMapping& mapping);
/// The numbers of the force axis in kN: the multiples of a round step from
/// 0 to the force scale, about 40 px apart, at their ChartForceY.
std::vector<ChartTick> ForceAxisTicks(const PlotMapping& mapping);

/// The name of the adhesion limit in the legend.
inline constexpr const char* AdhesionLegendName = "adhesion limit (nominal, band \u00b110 %)";

/// The legend: main positions without and with starting resistance, the
/// field-shunting steps, the running resistance and the adhesion limit, as
/// far as their curves show inside the scales.
std::vector<ChartLegendEntry> TractionLegend(const TractionRun& run);

/// What the chart must say about the train beyond its curves: a driving
/// vehicle that gives no tractive force (a wagon loaded first).
std::vector<std::string> TractionNotes(const TractionRun& run, const TrainSummary& train);

/// The note that lists the positions whose labels found no room.
inline constexpr const char* UnlabelledNote = "Positions without room for a label: ";
/// The note that lists the positions whose curves do not show inside the scales.
inline constexpr const char* NotShownNote = "Positions with nothing drawn inside the scales: ";

/// The whole chart of a recorded run: TractionNotes as its notes, and as
/// its remarks (in the text colour: they warn of nothing) one that lists
/// the positions whose curves show but whose labels found no room
/// (UnlabelledNote, as "2\u201321, 24\u201335, F2") and one that lists those
/// whose curves do not show (NotShownNote).
ChartPlan TractionChart(const TractionRun& run, const TrainSummary& train);

/// Scales that show the whole traction characteristic.
struct FittedScales {
    std::int32_t ForceKn = 0;   ///< kN
    std::int32_t SpeedKmh = 0;  ///< km/h
};
/// The room Fit leaves above the highest force it keeps in view, as a share of it.
inline constexpr double FitMargin = 0.05;
/// The speed scale is Vmax of the driving vehicle rounded up to whole km/h
/// (125 when it is not above 0). The force scale keeps in view the highest
/// tractive force drawn up to that speed and the nominal adhesion limit
/// there (or, with neither above 0, the highest resistance), with FitMargin
/// above the higher of them, in kN rounded up to two significant digits and
/// at least 1 kN: 294.5 kN gives 310, 69.9 kN gives 74.
FittedScales FitScales(const TractionRun& run, double vmax);
