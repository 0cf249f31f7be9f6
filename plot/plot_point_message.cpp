/*
 * Builds the sentence that explains why a computed plot point could not be placed. The point's
 * curve kind decides which vehicle values are gathered as candidates, each paired with an
 * order-of-magnitude norm. The candidates are then ranked by how many powers of ten they lie from
 * that norm, and the furthest is named if it is at least six away. The records are only read, and
 * the candidates point back into them, so the vehicles must outlive the call.
 */
#include "plot/plot_point_message.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "mover/chk_keywords.h"
#include "mover/load_diagnostics.h"

namespace {

std::string Key(std::string_view key) { return std::string(key); }

// Six significant digits with an exponent where needed, so 1e308 prints as 1e+308 instead of 309
// digits. That form is short enough for the 40-character buffer whatever the double holds.
std::string Number(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// A value of a vehicle that goes into a curve, with the size such a value
// usually has.
struct Input {
    // Ends in "=" or a space because the value is appended to it directly.
    std::string Name;  // as the file writes it: "Cx=", or a table's column ("TorqueCoef ")
    double Value = 0.0;
    double Usual = 1.0;
    const TMoverParameters* Vehicle = nullptr;
    // Starts with its own space when set and stays empty for values that are not from a table, so
    // it can be appended without a check.
    std::string Where;  // the table row of a table's value
};

// How many powers of ten the value lies from its usual size; 0 for a value
// of 0, which makes nothing large (every division by it is guarded).
double Distance(const Input& input) {
    if (input.Value == 0.0) return 0.0;
    // Infinity and NaN rank above every finite value, since a logarithm could not order them.
    if (!std::isfinite(input.Value)) return INFINITY;
    // The absolute value lets tiny numbers count like huge ones, as a tiny divisor also makes a
    // force large: against a norm of 1, 1e308 gives 308 and 1e-300 gives 300.
    return std::fabs(std::log10(std::fabs(input.Value) / input.Usual));
}

// Resistance: R = (V²·c/10 + b)·m·g/1000 + V²·Cx·Width·Height.
void AddResistanceInputs(const TMoverParameters& v, std::vector<Input>& inputs) {
    inputs.push_back({Key(chk_key::M), v.Mass, 1e5, &v, ""});
    inputs.push_back({Key(chk_key::Cx), v.Cx, 1.0, &v, ""});
    inputs.push_back({Key(chk_key::W), v.Dimensions.Width, 1.0, &v, ""});
    inputs.push_back({Key(chk_key::H), v.Dimensions.Height, 1.0, &v, ""});
}

// The tractive force at the controller positions reached, by engine kind.
void AddTractionInputs(const TMoverParameters& v, std::vector<Input>& inputs) {
    switch (v.EngineType) {
        case EngineDumb:
        case EngineWheelsDriven:
            inputs.push_back({Key(chk_key::Ftmax), v.Ftmax, 1e5, &v, ""});
            inputs.push_back({Key(chk_key::PWR), v.Power, 1e3, &v, ""});
            break;
        case EngineElectricSeriesMotor: {
            inputs.push_back({Key(chk_key::D), v.WheelDia, 1.0, &v, ""});
            inputs.push_back({Key(chk_key::WindingRes), v.WindingRes, 0.1, &v, ""});
            inputs.push_back({Key(chk_key::CircuitRes), v.CircuitRes, 0.1, &v, ""});
            // A position beyond the last row adds no candidate, which keeps the index from running
            // past the end of the table; the motor table below is guarded likewise.
            if (v.MainPositionReached <= RListLastRow) {
                inputs.push_back({"the resistance ", v.RList[v.MainPositionReached].Resistance, 1.0, &v,
                                  " of resistor-list step " + std::to_string(v.MainPositionReached)});
            }
            if (v.SecondaryPositionReached <= MotorParamLastRow) {
                const MotorParamRow& m = v.MotorParamTable[v.SecondaryPositionReached];
                const std::string row =
                    " in row " + std::to_string(v.SecondaryPositionReached) + " of the traction-motor table";
                inputs.push_back({"TorqueCoef ", m.TorqueCoef, 10.0, &v, row});
                inputs.push_back({"TorqueSatCurrent ", m.TorqueSatCurrent, 100.0, &v, row});
                inputs.push_back({"EmfCoef ", m.EmfCoef, 100.0, &v, row});
                inputs.push_back({"EmfSatCurrent ", m.EmfSatCurrent, 100.0, &v, row});
            }
            break;
        }
        // Other engine kinds offer no candidates, so their message names no cause.
        default:
            break;
    }
}

std::string CurveName(const PlotSample& point) {
    switch (point.Curve) {
        case PlotSample::CurveKind::Main:
            return "The curve of main-controller position " + std::to_string(point.Position);
        case PlotSample::CurveKind::Secondary:
            return "The curve of field-shunting position " + std::to_string(point.Position);
        case PlotSample::CurveKind::Resistance: return "The resistance curve of the train";
        case PlotSample::CurveKind::Adhesion: return "The adhesion limit";
    }
    // Reached only if Curve holds a value outside the enumeration; the switch has no default.
    return "A curve";
}

}  // namespace

std::string UnplaceablePointMessage(const PlotSample& point, const PlotMapping& mapping,
                                    const TMoverParameters& driving, std::span<TMoverParameters* const> further) {
    std::vector<Input> inputs;
    switch (point.Curve) {
        case PlotSample::CurveKind::Main:
        case PlotSample::CurveKind::Secondary:
            AddTractionInputs(driving, inputs);
            break;
        case PlotSample::CurveKind::Resistance:
            AddResistanceInputs(driving, inputs);
            for (const TMoverParameters* vehicle : further) {
                if (vehicle) AddResistanceInputs(*vehicle, inputs);
            }
            break;
        case PlotSample::CurveKind::Adhesion:
            inputs.push_back({Key(chk_key::M), driving.Mass, 1e5, &driving, ""});
            break;
    }
    const Input* furthest = nullptr;
    for (const Input& input : inputs) {
        // The strict comparison keeps the earlier candidate on a tie, so the driving vehicle wins
        // over further ones. With a norm of 1e5, a mass of 1e11 is just far enough to be named.
        if (Distance(input) >= 6.0 && (!furthest || Distance(input) > Distance(*furthest))) furthest = &input;
    }

    // The scale is held in N and shown in kN, so 300000 reads as 300.
    std::string message = CurveName(point) + " at " + std::to_string(point.SpeedKmh) + " km/h has the force " +
                          Number(point.Force) + " N, " +
                          (std::isfinite(point.Force) ? "too large for the plot" : "which cannot be plotted") +
                          " (force scale " + Number(mapping.ForceScale / 1000.0) + " kN)";
    if (furthest) {
        message += "; " + furthest->Name + Number(furthest->Value) + furthest->Where + " of " +
                   QuotedText(furthest->Vehicle->TypeName) + " makes it so";
    }
    return message + ".";
}
