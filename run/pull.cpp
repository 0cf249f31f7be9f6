// What the locomotives of a train can give, worked out on copies of their
// records through the model's own traction.
#include "run/pull.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

double RelayMarginA(const Driver& driver, double relayCurrent) { return RelayMarginA(driver.Settings, relayCurrent); }

// What the locomotives can give standing where the train stands, and what
// limits it: on each powered vehicle, on a copy at rest, the driver's
// positions in order up to the first whose current passes the relay margin
// (ImaxHi where the vehicle has one) or whose force passes the adhesion he
// counts on (sanded where the vehicle has sand).
struct StandingPull {
    double ForceN = 0.0;
    double AdhesionN = 0.0;    ///< the adhesion the driver counts on
    double RelayMarginA = 0.0; ///< the largest current the driver takes
    bool AdhesionLimits = false;
};

StandingPull MostPullAtStand(const Driver& driver, const Train& train, const Route& route) {
    StandingPull total;
    for (const VehicleSlot& slot : train.Vehicles) {
        const TMoverParameters& v = *slot;
        if (!IsPowered(v)) continue;
        TMoverParameters copy = LooseVehicleCopy(v);
        copy.Velocity = 0.0;
        copy.SpeedKmh = 0.0;
        copy.WheelRps = 0.0;
        copy.WheelSlip = false;
        const double relay = FullPowerRelayMarginA(driver.Settings, v);
        const double adhesion = UsableAdhesionN(v, driver, 0.0, CanSand(v, driver));
        const double voltage = route.At(v.Position.X).LineVoltageV;
        double best = 0.0;
        bool adhesionLimits = false;
        for (int step = 1; step <= v.MCPN + v.SCPN; ++step) {
            const auto [main, secondary] = PositionsOfStep(v, step);
            const PositionPull pull = PullAtPositions(copy, main, secondary, voltage);
            if (v.EngineType == EngineElectricSeriesMotor && pull.CurrentA > relay) break;
            if (pull.ForceN > adhesion) {
                adhesionLimits = true;
                break;
            }
            best = std::max(best, pull.ForceN);
        }
        total.ForceN += best;
        total.AdhesionN += adhesion;
        if (std::isfinite(relay)) total.RelayMarginA = std::max(total.RelayMarginA, relay);
        total.AdhesionLimits = total.AdhesionLimits || adhesionLimits;
    }
    return total;
}


}  // namespace

// Why the train cannot move where it stands, in figures; empty when the
// locomotives can give what it needs.
std::string WhyItCannotMove(const Driver& driver, const Train& train, const Route& route) {
    const double need = ForceNeededToMoveN(train, route);
    const StandingPull most = MostPullAtStand(driver, train, route);
    if (most.ForceN >= need) return std::string();
    // Where the need comes from when it is not the gradient: the running
    // resistance of the last step (starting resistance at a stand, air drag
    // at the speed the train had).
    double resistance = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) resistance += slot->ResistanceForce;
    const std::string needs =
        FormatNumbers("the train needs %.0f kN", need / 1000.0) +
        (resistance > need / 2.0 ? FormatNumbers(" (%.0f kN of it running resistance)", resistance / 1000.0) : std::string());
    if (most.AdhesionLimits) {
        return FormatNumbers("the locomotives' adhesion gives at most %.0f kN, ", most.ForceN / 1000.0) + needs;
    }
    if (most.RelayMarginA > 0.0) {
        return FormatNumbers("the locomotives give at most %.0f kN within the overload relay's margin (%.0f A), ",
                      most.ForceN / 1000.0, most.RelayMarginA) +
               needs;
    }
    return FormatNumbers("the locomotives give at most %.0f kN, ", most.ForceN / 1000.0) + needs;
}

PositionPull PullAtPositions(TMoverParameters& copy, int main, int secondary, double lineVoltage) {
    copy.MainControllerPosition = static_cast<std::uint8_t>(std::clamp(main, 0, static_cast<int>(copy.MCPN)));
    copy.SecondaryControllerPosition =
        static_cast<std::uint8_t>(std::clamp(secondary, 0, static_cast<int>(copy.SCPN)));
    copy.MainPositionReached = copy.MainControllerPosition;
    copy.SecondaryPositionReached = copy.SecondaryControllerPosition;
    copy.OverloadTripped = false;
    copy.MainSwitchOn = true;
    if (copy.DirectionLever == 0) copy.DirectionLever = 1;
    copy.LineVoltage = lineVoltage;
    // As the movement step applies the line voltage to the motors.
    copy.MotorVoltage = copy.CabSide != 0 ? copy.DirectionLever * lineVoltage * copy.CabSide
                                          : copy.DirectionLever * lineVoltage;
    const bool randomBefore = RandomEventsDisabled;
    RandomEventsDisabled = true;
    PositionPull pull;
    pull.ForceN = std::fabs(ComputeTractiveForce(copy, 0.01));
    pull.CurrentA = std::fabs(copy.MotorCurrentNow);
    RandomEventsDisabled = randomBefore;
    return pull;
}

double UsableAdhesionN(const TMoverParameters& v, const DriverSettings& settings, double railFriction,
                       double speedKmh, bool sanding) {
    return settings.AdhesionUseShare * LowestAdhesionShare * AdhesionBase(speedKmh, railFriction, false, sanding) *
           LadenMass(v) * Gravity;
}

double RelayMarginA(const DriverSettings& settings, double relayCurrent) {
    if (!(relayCurrent > 0.0)) return std::numeric_limits<double>::infinity();
    return (1.0 - settings.RelayMarginShare) * relayCurrent;
}

double UsableAdhesionN(const TMoverParameters& v, const Driver& driver, double speedKmh, bool sanding) {
    return UsableAdhesionN(v, driver.Settings, driver.RailFriction, speedKmh, sanding);
}

bool CanSand(const TMoverParameters& v, const DriverSettings& settings) {
    return settings.SandOnSlip && v.SandCap > 0 && v.SandLeft > 0.0;
}

bool CanSand(const TMoverParameters& v, const Driver& driver) { return CanSand(v, driver.Settings); }

double FullPowerRelayMarginA(const DriverSettings& settings, const TMoverParameters& v) {
    const std::int32_t highest = std::max(v.ImaxLo, v.ImaxHi);
    return RelayMarginA(settings, highest > 0 ? highest : v.ImaxSelected);
}

std::pair<int, int> PositionsOfStep(const TMoverParameters& v, int step) {
    return {std::min<int>(step, v.MCPN), std::max(0, step - v.MCPN)};
}

// The current the driver notches to at his present level, A; infinite where
// the vehicle has no current to watch (a Dumb engine) and no threshold.
double NotchLimitA(const Driver& driver, const TMoverParameters& v) {
    const double relay = RelayMarginA(driver, v.ImaxSelected);
    if (v.EngineType != EngineElectricSeriesMotor) return std::numeric_limits<double>::infinity();
    if (driver.CurrentLevel >= 2) return relay;
    const double notch = NotchCurrentOf(driver.Settings, v);
    if (!(notch > 0.0)) return relay;
    return std::min(notch, relay);
}

// The next position in the driver's order (main 1..MCPN, then secondary
// 1..SCPN); false at the last.
bool NextPosition(const TMoverParameters& driving, int& main, int& secondary) {
    main = driving.MainControllerPosition;
    secondary = driving.SecondaryControllerPosition;
    if (main < driving.MCPN) {
        ++main;
        return true;
    }
    if (secondary < driving.SCPN) {
        ++secondary;
        return true;
    }
    return false;
}

// Whether the next position may be taken: on every powered vehicle its
// current stays within the notching current and its force within the
// adhesion the driver counts on.
NotchBlock NextPositionBlock(const Driver& driver, const Train& train, const Route& route, double speedKmh) {
    const TMoverParameters& driving = *train.Vehicles.front();
    int main = 0;
    int secondary = 0;
    if (!NextPosition(driving, main, secondary)) return NotchBlock::Last;
    for (const VehicleSlot& slot : train.Vehicles) {
        const TMoverParameters& v = *slot;
        if (!IsPowered(v)) continue;
        TMoverParameters copy = LooseVehicleCopy(v);
        const PositionPull pull = PullAtPositions(copy, main, secondary, route.At(v.Position.X).LineVoltageV);
        if (pull.CurrentA > NotchLimitA(driver, v)) return NotchBlock::Current;
        const bool sanding = v.SandingOn || (driver.SandForForce && CanSand(v, driver));
        // The dry rail limits: sand would lift it; sanded (or without sand) nothing more can.
        if (pull.ForceN > UsableAdhesionN(v, driver, speedKmh, sanding)) {
            return CanSand(v, driver) && !sanding ? NotchBlock::Adhesion : NotchBlock::Last;
        }
    }
    return NotchBlock::None;
}

// The largest motor current of the powered vehicles now, over each one's
// relay margin: above 1 the driver notches back.
bool AboveRelayMargin(const Driver& driver, const Train& train) {
    for (const std::size_t i : driver.Powered) {
        const TMoverParameters& v = *train.Vehicles[i];
        if (v.EngineType != EngineElectricSeriesMotor) continue;
        if (std::fabs(v.MotorCurrentNow) > RelayMarginA(driver, v.ImaxSelected)) return true;
    }
    return false;
}
