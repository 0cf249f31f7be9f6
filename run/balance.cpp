// What a train can do, worked out on copies: the balance speed at full power
// on a gradient (bisection on the model's own traction and resistance), and a
// full brake application from the present state.
#include <algorithm>
#include <cmath>
#include <limits>

#include "run/run.h"

namespace {

constexpr double BalanceStepKmh = 1.0;   // scan step before the bisection, km/h
constexpr int BisectionRounds = 40;      // halvings of a 1 km/h bracket: far below 0.001 km/h
constexpr double FineScanTopKmh = 1000.0;  // km/h up to which the scan takes 1 km/h steps

// 1 km/h steps as far as trains run; beyond, steps of a tenth of the speed,
// so a Vmax of any size is scanned in a few hundred steps.
double ScanStepKmh(double speedKmh) { return speedKmh < FineScanTopKmh ? BalanceStepKmh : speedKmh / 10.0; }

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
        high = std::min(top, low + ScanStepKmh(low));
        if (SurplusForce(vehicles, high, gradientPermille, lineVoltage, main, secondary) <= 0.0) {
            bracketed = true;
            break;
        }
        low = high;
    }
    if (!bracketed) {
        result.Outcome = BalanceResult::Kind::AboveVmax;
        result.SpeedKmh = top;
        return result;
    }
    // A wider bracket gets the halvings that bring it to 1 km/h first.
    const double width = high - low;
    const int rounds =
        BisectionRounds + (width > BalanceStepKmh ? TruncateToInt<int>(std::ceil(std::log2(width / BalanceStepKmh))) : 0);
    for (int round = 0; round < rounds; ++round) {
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
    // A balance above the train's Vmax is never run: the driver holds Vmax.
    const double top = std::max(LowestVmaxKmh(train), 2.0 * BalanceStepKmh);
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
        // Faster than Vmax here: notching on only adds force.
        if (result.Outcome == BalanceResult::Kind::AboveVmax) continue;
        // Settles here, or (cannot move) stands with too much current to notch on.
        if (result.MotorCurrentA >= notchCurrentA) return result;
    }
    return result;
}

double BrakingTable::At(double speedKmh) const {
    if (DecelerationMs2.empty()) return 0.0;
    const double place = std::max(speedKmh, 0.0) / StepKmh;
    const std::size_t below = TruncateToInt<std::size_t>(std::floor(place));
    if (below + 1 >= DecelerationMs2.size()) return DecelerationMs2.back();
    const double share = place - static_cast<double>(below);
    return DecelerationMs2[below] + share * (DecelerationMs2[below + 1] - DecelerationMs2[below]);
}

BrakingTable MakeBrakingTable(const Train& train, double topKmh) {
    BrakingTable table;
    std::vector<TMoverParameters> vehicles = LooseCopies(train);
    double mass = 0.0;
    for (const TMoverParameters& v : vehicles) mass += LadenMass(v);
    const double top = std::isfinite(topKmh) ? std::clamp(topKmh, 0.0, 2000.0) : 0.0;
    for (double speed = 0.0; table.DecelerationMs2.empty() || speed <= top + table.StepKmh; speed += table.StepKmh) {
        double force = 0.0;
        for (TMoverParameters& v : vehicles) {
            v.Velocity = speed / 3.6;
            v.SpeedKmh = speed;
            v.WheelSlip = false;
            if (v.MaxBP > 0.0) v.CylinderPressure = v.MaxBP;
            force += ComputeBrakeForce(v, v.TrackData) + ComputeResistance(v, 0, 0.0);
        }
        table.DecelerationMs2.push_back(mass > 0.0 ? force / mass : 0.0);
    }
    return table;
}

double BrakingDistanceM(const BrakingTable& table, double fromKmh, double toKmh, double gradientPermille,
                        double fillS) {
    if (!(fromKmh > toKmh)) return 0.0;
    const double pull = Gravity * gradientPermille / 1000.0;  // a climb helps, a descent works against
    double distance = fromKmh / 3.6 * fillS / 2.0;
    // Midpoint rule in steps of at most the table's step.
    const int pieces = std::max(1, TruncateToInt<int>(std::ceil((fromKmh - toKmh) / table.StepKmh)));
    const double piece = (fromKmh - toKmh) / pieces;
    for (int i = 0; i < pieces; ++i) {
        const double speed = toKmh + (i + 0.5) * piece;
        const double deceleration = table.At(speed) + pull;
        if (!(deceleration > 0.0)) return std::numeric_limits<double>::infinity();
        distance += speed / 3.6 * (piece / 3.6) / deceleration;
    }
    return distance;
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
    driver.StartHold = false;  // moving: the brakes are off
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
