// What a train can do, worked out on copies: the balance speed at full power
// on a gradient (bisection on the model's own traction and resistance), and a
// full brake application from the present state.
#include <algorithm>
#include <cmath>

#include "run/run.h"

namespace {

constexpr double BalanceStepKmh = 1.0;   // scan step before the bisection, km/h
constexpr int BisectionRounds = 40;      // halvings of a 1 km/h bracket: far below 0.001 km/h

// Copies of the records, unlinked, so no command or coupler reaches the train.
std::vector<TMoverParameters> LooseCopies(const Train& train) {
    std::vector<TMoverParameters> copies;
    copies.reserve(train.Vehicles.size());
    for (const VehicleSlot& slot : train.Vehicles) {
        TMoverParameters copy = *slot;
        for (CouplerParams& coupler : copy.CouplerPair) {
            coupler.Neighbour = nullptr;
            coupler.LinkBits = 0;
        }
        copies.push_back(copy);
    }
    return copies;
}

// Tractive force minus resistance and gradient force of the whole train at
// speed v (km/h), every powered vehicle at the given controller positions, N:
//   F(v) = Σ ComputeTractiveForce − Σ ComputeResistance − Σ m·g·gradient/1000
// current receives the first powered vehicle's motor current.
double SurplusForce(std::vector<TMoverParameters>& vehicles, double speedKmh, double gradientPermille,
                    double lineVoltage, std::uint8_t main, std::uint8_t secondary, double* current = nullptr) {
    double surplus = 0.0;
    bool first = true;
    for (TMoverParameters& v : vehicles) {
        v.Velocity = speedKmh / 3.6;
        v.SpeedKmh = speedKmh;
        v.WheelSlip = false;
        if (v.Power > 0.0 && v.MCPN > 0) {
            v.MainSwitchOn = true;
            v.DirectionLever = 1;
            v.MainControllerPosition = std::min(main, v.MCPN);
            v.SecondaryControllerPosition = std::min(secondary, v.SCPN);
            v.MainPositionReached = v.MainControllerPosition;
            v.SecondaryPositionReached = v.SecondaryControllerPosition;
            v.OverloadTripped = false;
            v.LineVoltage = lineVoltage;
            // As the movement step applies the line voltage to the motors.
            v.MotorVoltage = v.CabSide != 0 ? v.DirectionLever * lineVoltage * v.CabSide : v.DirectionLever * lineVoltage;
            v.WheelRps = WheelRevolutions(v);
            surplus += ComputeTractiveForce(v, 0.01);
            if (first && current != nullptr) *current = std::fabs(v.MotorCurrentNow);
            first = false;
        }
        surplus -= ComputeResistance(v, 0, 0.0);
        surplus -= LadenMass(v) * Gravity * gradientPermille / 1000.0;
    }
    return surplus;
}

// The balance speed at fixed positions (see BalanceSpeed).
BalanceResult BalanceAt(std::vector<TMoverParameters>& vehicles, double gradientPermille, double lineVoltage,
                        std::uint8_t main, std::uint8_t secondary, double top) {
    BalanceResult result;
    result.GradientPermille = gradientPermille;
    result.MainPosition = main;
    result.SecondaryPosition = secondary;
    double low = BalanceStepKmh;
    if (SurplusForce(vehicles, low, gradientPermille, lineVoltage, main, secondary, &result.MotorCurrentA) <= 0.0) {
        result.Outcome = BalanceResult::Kind::CannotMove;
        return result;
    }
    // The first 1 km/h step at which the surplus turns negative brackets the balance.
    double high = low;
    bool bracketed = false;
    while (high < top) {
        high = std::min(top, low + BalanceStepKmh);
        if (SurplusForce(vehicles, high, gradientPermille, lineVoltage, main, secondary) <= 0.0) {
            bracketed = true;
            break;
        }
        low = high;
    }
    if (!bracketed) {
        result.Outcome = BalanceResult::Kind::AboveRange;
        result.SpeedKmh = top;
        return result;
    }
    for (int round = 0; round < BisectionRounds; ++round) {
        const double mid = (low + high) / 2.0;
        if (SurplusForce(vehicles, mid, gradientPermille, lineVoltage, main, secondary) > 0.0) {
            low = mid;
        } else {
            high = mid;
        }
    }
    result.SpeedKmh = (low + high) / 2.0;
    SurplusForce(vehicles, result.SpeedKmh, gradientPermille, lineVoltage, main, secondary, &result.MotorCurrentA);
    return result;
}

}  // namespace

BalanceResult BalanceSpeed(const Train& train, double gradientPermille, double lineVoltage, double notchCurrentA) {
    std::vector<TMoverParameters> vehicles = LooseCopies(train);
    double top = 0.0;
    for (const TMoverParameters& v : vehicles) top = std::max(top, v.Vmax);
    top = std::max(1.5 * top, 2.0 * BalanceStepKmh);
    const TMoverParameters& driving = *train.Vehicles.front();
    const std::uint8_t mcpn = driving.MCPN;
    const std::uint8_t scpn = driving.SCPN;
    if (!(notchCurrentA > 0.0)) return BalanceAt(vehicles, gradientPermille, lineVoltage, mcpn, scpn, top);
    // The driver's order of positions: main 1..MCPN, then secondary 1..SCPN.
    // He notches on while the current at a position's balance speed is below
    // the notching current; where it is not, the train settles.
    BalanceResult result;
    for (int step = 1; step <= mcpn + scpn; ++step) {
        const auto main = static_cast<std::uint8_t>(std::min<int>(step, mcpn));
        const auto secondary = static_cast<std::uint8_t>(std::max(0, step - mcpn));
        result = BalanceAt(vehicles, gradientPermille, lineVoltage, main, secondary, top);
        // Faster than the top here: notching on only adds force.
        if (result.Outcome == BalanceResult::Kind::AboveRange) continue;
        // Settles here, or (cannot move) stands with too much current to notch on.
        if (result.MotorCurrentA >= notchCurrentA) return result;
    }
    return result;
}

StopResult StopTest(const Train& train, const MotionState& motion, const Route& route, const RunSettings& settings,
                    double maxTimeS) {
    Train copy = CopyTrain(train);
    MotionState state = motion;
    StopResult result;
    result.FromSpeedKmh = state.SpeedMs * 3.6;
    const double startDistance = state.DistanceM;
    const double startTime = state.TimeS;
    Driver driver;
    driver.Settings = settings.Driving;
    driver.Settings.BrakeAtM = 0.0;  // brake at once
    driver.Phase = DriverPhase::Power;
    const double dt = settings.Dt;
    while (state.TimeS - startTime < maxTimeS) {
        DriveStep(driver, copy, state, route, dt);
        if (driver.Phase == DriverPhase::Stopped) {
            result.Stopped = true;
            break;
        }
        StepTrain(copy, state, route, settings.Track, dt);
    }
    result.DistanceM = state.DistanceM - startDistance;
    result.TimeS = state.TimeS - startTime;
    return result;
}
