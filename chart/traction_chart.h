// The traction characteristic as a chart that stands on its own: the plot
// run recorded curve by curve, the words that name each curve (in the legend,
// the SVG, the window's tooltip), the numbers of both axes at the plot's own
// pixel positions, and the scales that fit the whole characteristic.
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
    Rgb Colour;
    std::vector<PlotSample> Samples;  ///< every point computed, tripped ones included, in order
    std::vector<ChartPoint> Points;   ///< the moves and lines drawn, plot px
};

/// What a plot run drew, part by part, in the order drawn.
struct TractionRun {
    PlotMapping Mapping;
    std::int32_t SweepBound = 0;       ///< km/h
    std::int32_t MainPositionOfShunting = 0;  ///< the main position the field-shunting curves are drawn at
    ChartCurve Grid;                   ///< dotted grid lines
    ChartCurve Ticks;                  ///< speed ticks
    std::vector<TractionCurve> Curves; ///< main, field shunting, resistance, adhesion
    ChartCurve Axes;
};

/// Appends a point of a run to its curve; a point of another kind or
/// position than the last curve's starts a new curve.
void AddSampleToCurves(std::vector<TractionCurve>& curves, const PlotSample& sample);
/// Sets StartingResistance of the main curves from the driving vehicle's
/// resistor list; returns the main position the field-shunting curves are
/// drawn at (the top one, whose row gives their colour).
std::int32_t MarkStartingResistance(std::vector<TractionCurve>& curves, const TMoverParameters& driving);

/// Runs the plot of the train exactly as DrawTractionPlot does and records
/// it; draws onto target as well when one is given. The records change as in
/// any plot run. Throws PlotArithmeticError as the run does.
TractionRun RecordTractionRun(const PlotMapping& mapping, TMoverParameters& driving,
                              std::span<TMoverParameters* const> further, const PlotDefaults& defaults,
                              double plotFriction, Canvas* target = nullptr);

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

/// The numbers of the speed axis in km/h: 0 and the speed scale, the two
/// vertical grid lines, and the ticks every 10 km/h (thinned to a round
/// step that leaves room), each at the column the plot maps it to.
std::vector<ChartTick> SpeedAxisTicks(const PlotMapping& mapping, std::int32_t sweepBound);
/// The numbers of the force axis in kN: 0, the three horizontal grid lines
/// and the force scale, each at the row the plot maps it to.
std::vector<ChartTick> ForceAxisTicks(const PlotMapping& mapping);

/// The legend: main positions without and with starting resistance, the
/// field-shunting steps, the running resistance and the adhesion limit, as
/// far as the run has them.
std::vector<ChartLegendEntry> TractionLegend(const TractionRun& run);

/// What the chart must say about the train beyond its curves: a driving
/// vehicle that gives no tractive force (a wagon loaded first).
std::vector<std::string> TractionNotes(const TractionRun& run, const TrainSummary& train);

/// The whole chart of a recorded run.
ChartPlan TractionChart(const TractionRun& run, const TrainSummary& train);

/// Scales that show the whole traction characteristic.
struct FittedScales {
    std::int32_t ForceKn = 0;   ///< kN
    std::int32_t SpeedKmh = 0;  ///< km/h
};
/// The speed scale is Vmax of the driving vehicle rounded up to whole km/h
/// (125 when it is not above 0). The force scale is the highest tractive
/// force drawn up to that speed (or, with none above 0, the highest
/// resistance or adhesion) in kN, rounded up to two significant digits and
/// at least 1 kN: 294.5 kN gives 300, 69.9 kN gives 70.
FittedScales FitScales(const TractionRun& run, double vmax);
