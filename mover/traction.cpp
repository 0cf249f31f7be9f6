// Engine models: the tractive force of one time step for the "Dumb",
// "WheelsDriven" and "ElectricSeriesMotor" engine kinds, with the series
// motor's circuit, relays, supply protection, random faults and resistor
// ventilation.
#include <cmath>

#include "mover/mover.h"

namespace {

constexpr double TwoPi = 6.283185307179586477;
constexpr double FanRate = 0.8;  ///< 1/s, run-up and run-down rate of the resistor fan

/// The row that stands for a main position beyond the resistor list, and a
/// secondary position beyond the motor table: no branch, no motor, no
/// resistance, so such a position carries no current and gives no torque.
constexpr RListEntry NoMotorRow{};
constexpr MotorParamRow NoMotorParams{};

/// The resistor-list row of the main position reached; rows past 64 read as a
/// row with no motor connected.
const RListEntry& ResistorRow(const TMoverParameters& v) {
    return v.MainPositionReached <= RListLastRow ? v.RList[v.MainPositionReached] : NoMotorRow;
}

/// The motor-table row of the secondary position reached; rows past 8 read as
/// a motor with all coefficients 0.
const MotorParamRow& MotorRow(const TMoverParameters& v) {
    return v.SecondaryPositionReached <= MotorParamLastRow ? v.MotorParamTable[v.SecondaryPositionReached]
                                                           : NoMotorParams;
}

/// Opens the main switch as a protection; a switch that actually opened
/// raises ProtectionEvent.
void ProtectiveSwitchOff(TMoverParameters& v) {
    if (SetMainSwitch(v, false)) v.ProtectionEvent = true;
}

/// Dumb engine: the controller levers scale a force/power characteristic.
///   ratio = (main + secondary lever) / (MCPN + SCPN + 0.01)
///   F     = Ftmax·ratio at standstill (SpeedKmh <= 0.1),
///           ratio·min(1000·Power/|Velocity|, Ftmax) above it
void DumbEngine(TMoverParameters& v) {
    const double ratio = static_cast<double>(v.MainControllerPosition + v.SecondaryControllerPosition) /
                         (v.MCPN + v.SCPN + 0.01);
    if (v.MainSwitchOn && v.CabSide != 0) {
        double f;
        if (v.SpeedKmh <= 0.1) {
            f = v.Ftmax * ratio;
        } else {
            const double speed = std::fabs(v.Velocity);
            // A caller may set SpeedKmh without Velocity: at no speed the power
            // curve lies above any force, so Ftmax limits (no division by 0).
            f = speed != 0.0 ? ratio * MinOf(1000.0 * v.Power / speed, v.Ftmax) : ratio * v.Ftmax;
        }
        v.TractiveForce = v.DirectionLever * f * v.CabSide;
    } else {
        v.TractiveForce = 0.0;
    }
    v.PowerDrawn = 1000.0 * v.Power * ratio;
}

/// WheelsDriven engine: an internal bio-power source pushes with DrivenForce
/// through the transmission, changing direction with each half turn of the
/// drive phase; the force runs out once DrivenTimer passes SCDelay.
void WheelsDrivenEngine(TMoverParameters& v, double dt) {
    if (v.EngineSupply.SupplyKind == SourceInternal && v.EngineSupply.PowerType == PowerBio) {
        v.TractiveForce = SignOf(std::sin(v.PhaseAngle)) * v.DrivenForce * v.TransmissionRatio;
    }
    v.DrivenTimer = v.DrivenTimer + dt;
    if (v.DrivenTimer > v.SCDelay) {
        v.DrivenForce = 0.0;
        if (v.DrivenCount > 0) v.DrivenCount = v.DrivenCount - 1;
    }
}

/// Resistor ventilation: the fan runs up towards its target at 0.8 per second.
void VentilateResistors(TMoverParameters& v, const RListEntry& row, double dt) {
    switch (v.RVent) {
    case RVentYes:
        v.FanRevs = v.FanRevs + (v.RVentnmax - v.FanRevs) * FanRate * dt;
        break;
    case RVentAutomatic:
        if (std::fabs(v.TotalCurrent) > 50.0 && row.Resistance > v.RVentCutOff) {
            // Integer product of branches and threshold, taken in 64 bits so it cannot overflow.
            const double divisor = static_cast<double>(static_cast<std::int64_t>(row.Branches) * v.ImaxLo);
            // Without an overcurrent threshold every current counts as full load: the fan aims at its maximum.
            const double target =
                divisor != 0.0 ? std::fabs(v.TotalCurrent) * v.RVentnmax / divisor : v.RVentnmax;
            v.FanRevs = v.FanRevs + (target - v.FanRevs) * FanRate * dt;
        } else {
            v.FanRevs = v.FanRevs * (1.0 - FanRate * dt);
            if (v.FanRevs < 0.1) v.FanRevs = 0.0;
        }
        break;
    default:
        break;
    }
}

/// Current of one branch while the main switch is on: the root of
///   U = Rt·I + k·n·I/(I + a),  a = sign(U)·EmfSatCurrent, k = SeriesMotors·EmfCoef,
/// that is Rt·I² + (a·Rt + k·n − U)·I − U·a = 0, taking the root on the side of U.
double SupplyCurrent(double rt, double k, double a, double n, double u) {
    // A branch of no resistance has no finite solution: it carries no current.
    if (rt == 0.0) return 0.0;
    const double b = a * rt + k * n - u;
    const double d = b * b + 4.0 * u * a * rt;
    // No real root (a negative saturation current or resistance): no current.
    if (d < 0.0) return 0.0;
    if (u > 0.0) return (u - a * rt - k * n + std::sqrt(d)) / (2.0 * rt);
    return (u - a * rt - k * n - std::sqrt(d)) / (2.0 * rt);
}

/// RandomFailure with its threshold test taken here: at or below the
/// threshold it neither fires nor draws, so the call is spared on quiet steps.
inline bool Fails(double value, double threshold, double probability) {
    return value > threshold && RandomFailure(value, threshold, probability);
}

/// The random fault checks of a motor carrying current, in their order; each
/// draws a random number only when its value is over its threshold.
void MotorFaultChecks(TMoverParameters& v, const RListEntry& row, double n, double u, double i) {
    const double revs = std::fabs(n);
    const double current = std::fabs(i);
    // Overspeed opens the main switch.
    if (Fails(revs, 1.1 * v.nmax, 0.01)) ProtectiveSwitchOff(v);
    // A damaged motor carrying current may open the main switch.
    if ((v.DamageBits & DamageMotor) != 0 && Fails(current, v.ImaxLo / 10.0, 0.01)) ProtectiveSwitchOff(v);
    // Overcurrent, overspeed or overvoltage may damage the motors. A row with
    // no motors in series has no motor voltage to exceed: that test is skipped.
    if (Fails(current, 2.0 * v.ImaxSelected, 0.01) || Fails(revs, 1.11 * v.nmax, 0.01) ||
        (row.SeriesMotors != 0 && Fails(std::fabs(u / row.SeriesMotors), 2.0 * v.Volt, 1.0))) {
        if (ChangeFlags(v.DamageBits, DamageMotor)) v.ProtectionEvent = true;
    }
}

/// Branch current of the rows reached (see ComputeMotorCurrent).
double MotorCurrent(TMoverParameters& v, const RListEntry& row, const MotorParamRow& m, double n, double u) {
    v.ResistorsActive = row.Resistance > 0.01 && !v.CurrentBlocked;
    const double series = row.SeriesMotors;
    const double rt = series * v.WindingRes + row.Resistance + v.CircuitRes;  // one branch
    double i = 0.0;
    if (row.Branches == 0 || v.OverloadTripped || v.CurrentBlocked) {
        i = 0.0;
    } else if (v.DynamicBrakeOn) {
        // The motors generate into the resistors; a branch of no resistance
        // has no finite current, so it carries none.
        if (v.DynamicBrakeType != DynamicBrakeNone && rt != 0.0) i = -m.EmfCoef * n / rt;
    } else if (v.MainSwitchOn) {
        const double sign = u > 0.0 ? 1.0 : (u < 0.0 ? -1.0 : 0.0);  // SignOf(u)
        const double a = sign * m.EmfSatCurrent;
        const double k = series * m.EmfCoef;
        i = SupplyCurrent(rt, k, a, n, u);
    }
    v.MotorCurrentNow = i;
    // TotalCurrent still holds the previous step's value here.
    v.PowerDrawn = std::fabs(v.TotalCurrent) * series * std::fabs(u);
    if (std::fabs(i) > 0.0) MotorFaultChecks(v, row, n, u, i);
    return i;
}

/// Torque of one motor of the motor row reached (see ComputeMotorTorque).
///   torque = TorqueCoef·I·|I|/(|I| + TorqueSatCurrent), written as below.
double MotorTorque(const MotorParamRow& m, double i) {
    // Without a saturation scale the torque is linear, the formula's limit
    // (and 0 at I = 0 instead of 0/0).
    if (m.TorqueSatCurrent == 0.0) return m.TorqueCoef * i;
    const double q = std::fabs(i) / m.TorqueSatCurrent + 1.0;
    // A negative saturation current equal to -|I| would divide by 0: no torque there.
    if (q == 0.0) return 0.0;
    return m.TorqueCoef * i * (1.0 - 1.0 / q);
}

/// Series-motor engine: current, torque, relays, protection and the force of
/// all powered axles.
///   AxleTorque = torque·TransmissionRatio
///   WheelForce = AxleTorque·2/WheelDia   (one powered axle, at the rim)
///   F          = PoweredAxles·WheelForce
void SeriesMotorEngine(TMoverParameters& v, double dt) {
    const RListEntry& row = ResistorRow(v);
    const MotorParamRow& m = MotorRow(v);
    v.MotorCurrentNow = MotorCurrent(v, row, m, v.MotorRevs, v.MotorVoltage);
    v.MotorTorqueNow = MotorTorque(m, v.MotorCurrentNow);
    // The overload relay trips strictly above the selected threshold; the
    // current stops from the next step on.
    if (std::fabs(v.MotorCurrentNow) > v.ImaxSelected) TripOverloadRelay(v);
    // Supply-voltage protection: the exact limits (half and twice the
    // source's maximal voltage) are still within range.
    const double voltage = std::fabs(v.MotorVoltage);
    if (voltage < v.EngineSupply.MaxVoltage / 2.0 || voltage > 2.0 * v.EngineSupply.MaxVoltage) {
        ProtectiveSwitchOff(v);
    }
    v.TotalCurrent = row.Branches * v.MotorCurrentNow;
    v.AxleTorque = v.MotorTorqueNow * v.TransmissionRatio;
    // A wheel of no diameter has no rim to carry a force: no force rather than a division by 0.
    v.WheelForce = v.WheelDia != 0.0 ? v.AxleTorque * 2.0 / v.WheelDia : 0.0;
    v.TractiveForce = v.PoweredAxles * v.WheelForce;
    VentilateResistors(v, row, dt);
}

}  // namespace

double ComputeTractiveForce(TMoverParameters& vehicle, double dt) {
    TMoverParameters& v = vehicle;
    v.TractiveForce = 0.0;
    v.MotorRevs = v.TransmissionRatio * v.WheelRps;
    // The phase stays within one turn without changing its sine.
    v.PhaseAngle = v.PhaseAngle + v.MotorRevs * dt;
    if (v.PhaseAngle > TwoPi) v.PhaseAngle = v.PhaseAngle - TwoPi;
    // Neutral: no force, and current, torque and power keep their values.
    if (v.DirectionLever == 0) return 0.0;
    switch (v.EngineType) {
    case EngineDumb:
        DumbEngine(v);
        break;
    case EngineWheelsDriven:
        WheelsDrivenEngine(v, dt);
        break;
    case EngineElectricSeriesMotor:
        SeriesMotorEngine(v, dt);
        break;
    default:
        break;  // no engine, or one this model does not drive: no force
    }
    return v.TractiveForce;
}

double ComputeMotorCurrent(TMoverParameters& vehicle, double n, double u) {
    return MotorCurrent(vehicle, ResistorRow(vehicle), MotorRow(vehicle), n, u);
}

double ComputeMotorTorque(TMoverParameters& vehicle, double i) {
    return MotorTorque(MotorRow(vehicle), i);
}

void TripOverloadRelay(TMoverParameters& vehicle) {
    if (vehicle.OverloadTripped) return;
    vehicle.OverloadTripped = true;
    vehicle.ProtectionEvent = true;
    ChangeFlags(vehicle.CueBits, CueMainSwitchOff);
    ChangeFlags(vehicle.CueBits, CueHard);
}
