// What a train can do, worked out on copies: the balance speed at the
// driver's full power on a gradient (on the model's own traction and
// resistance), and a full brake application from the present state.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "run/balance.h"
#include "run/pull.h"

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
    for (const VehicleSlot& slot : train.Vehicles) copies.push_back(LooseVehicleCopy(*slot));
    return copies;
}

// The driver's full power at a speed: positions in his order (main 1..MCPN,
// then secondary 1..SCPN) up to the last one that every powered vehicle
// allows, its current within the relay margin (ImaxHi selected where the
// vehicle has one) and its force within the adhesion he counts on (sanded
// where the vehicle has sand and he sands).
struct FullPower {
    int Main = 0;
    int Secondary = 0;
    double TractionN = 0.0;
    double CurrentA = 0.0;  ///< the first powered vehicle's motor current
};

FullPower FullPowerAt(std::vector<TMoverParameters>& vehicles, double speedKmh, double lineVoltage,
                      const DriverSettings& settings, double railFriction) {
    FullPower best;
    int steps = 0;
    for (TMoverParameters& v : vehicles) {
        v.Velocity = speedKmh / 3.6;
        v.SpeedKmh = speedKmh;
        v.WheelSlip = false;
        v.WheelRps = WheelRevolutions(v);
        if (IsPowered(v)) steps = std::max(steps, v.MCPN + v.SCPN);
    }
    for (int step = 1; step <= steps; ++step) {
        FullPower here;
        std::tie(here.Main, here.Secondary) = PositionsOfStep(vehicles.front(), step);
        bool first = true;
        bool allowed = true;
        for (TMoverParameters& v : vehicles) {
            if (!IsPowered(v)) continue;
            const auto [main, secondary] = PositionsOfStep(v, step);
            const PositionPull pull = PullAtPositions(v, main, secondary, lineVoltage);
            if ((v.EngineType == EngineElectricSeriesMotor && pull.CurrentA > FullPowerRelayMarginA(settings, v)) ||
                pull.ForceN > UsableAdhesionN(v, settings, railFriction, speedKmh, CanSand(v, settings))) {
                allowed = false;
                break;
            }
            here.TractionN += pull.ForceN;
            if (first) here.CurrentA = pull.CurrentA;
            first = false;
        }
        if (!allowed) break;
        best = here;
    }
    return best;
}

// Tractive force at full power minus resistance and gradient force of the
// whole train at speed v (km/h), N:
//   F(v) = Σ traction at full power − Σ ComputeResistance − Σ m·g·gradient/1000
double SurplusForce(std::vector<TMoverParameters>& vehicles, double speedKmh, double gradientPermille,
                    double lineVoltage, const DriverSettings& settings, double railFriction,
                    FullPower* power = nullptr) {
    const FullPower full = FullPowerAt(vehicles, speedKmh, lineVoltage, settings, railFriction);
    if (power != nullptr) *power = full;
    double surplus = full.TractionN;
    for (TMoverParameters& v : vehicles) {
        v.Velocity = speedKmh / 3.6;
        surplus -= ComputeResistance(v, 0, 0.0);
        surplus -= LadenMass(v) * Gravity * gradientPermille / 1000.0;
    }
    return surplus;
}

}  // namespace

BalanceResult BalanceSpeed(const Train& train, double gradientPermille, double lineVoltage,
                           const DriverSettings& settings, double railFriction) {
    std::vector<TMoverParameters> vehicles = LooseCopies(train);
    // A balance above the train's Vmax is never run: the driver holds Vmax.
    const double top = std::max(LowestVmaxKmh(train), 2.0 * BalanceStepKmh);
    BalanceResult result;
    result.GradientPermille = gradientPermille;
    FullPower power;
    auto surplus = [&](double speed, FullPower* at = nullptr) {
        return SurplusForce(vehicles, speed, gradientPermille, lineVoltage, settings, railFriction, at);
    };
    if (surplus(top, &power) > 0.0) {
        result.Outcome = BalanceResult::Kind::AboveVmax;
        result.SpeedKmh = top;
        result.MainPosition = power.Main;
        result.SecondaryPosition = power.Secondary;
        return result;
    }
    // The highest speed the train holds: scanned down from the top, whatever
    // speed it came on the gradient with.
    double high = top;
    double low = top;
    bool bracketed = false;
    while (low > BalanceStepKmh) {
        low = std::max(BalanceStepKmh, high - ScanStepKmh(high));
        if (surplus(low) > 0.0) {
            bracketed = true;
            break;
        }
        high = low;
    }
    if (!bracketed) {
        result.Outcome = BalanceResult::Kind::CannotMove;
        surplus(BalanceStepKmh, &power);
        result.MainPosition = power.Main;
        result.SecondaryPosition = power.Secondary;
        result.MotorCurrentA = power.CurrentA;
        return result;
    }
    const double width = high - low;
    const int rounds =
        BisectionRounds + (width > BalanceStepKmh ? TruncateToInt<int>(std::ceil(std::log2(width / BalanceStepKmh))) : 0);
    for (int round = 0; round < rounds; ++round) {
        const double mid = (low + high) / 2.0;
        if (surplus(mid) > 0.0) {
            low = mid;
        } else {
            high = mid;
        }
    }
    result.SpeedKmh = (low + high) / 2.0;
    surplus(result.SpeedKmh, &power);
    result.MainPosition = power.Main;
    result.SecondaryPosition = power.Secondary;
    result.MotorCurrentA = power.CurrentA;
    // From below: the first speed scanning up where the surplus ends, where a
    // train that gathers speed on the gradient settles; below the highest
    // balance where the next position's current would pass the relay margin
    // there.
    double lo = StandingSpeedKmh;
    double hi = BalanceStepKmh;
    if (surplus(lo) <= 0.0) return result;
    while (surplus(hi) > 0.0) {
        lo = hi;
        hi += BalanceStepKmh;
        if (hi >= result.SpeedKmh - BalanceStepKmh) return result;  // no lower balance
    }
    for (int round = 0; round < BisectionRounds; ++round) {
        const double mid = (lo + hi) / 2.0;
        if (surplus(mid) > 0.0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    result.FromBelowKmh = (lo + hi) / 2.0;
    return result;
}

StopResult StopTest(const Train& train, const MotionState& motion, const Route& route, const DriverSettings& driving,
                    const TrackSettings& track, double dt, double maxTimeS) {
    Train copy = CopyTrain(train);
    MotionState state = motion;
    StopResult result;
    result.FromSpeedKmh = state.SpeedMs * 3.6;
    const double startDistance = state.DistanceM;
    const double startTime = state.TimeS;
    Driver driver;
    driver.Settings = driving;
    driver.RailFriction = track.RailFriction;
    driver.RotatingMasses = track.RotatingMasses;
    driver.Settings.BrakeAtM = 0.0;  // brake at once
    driver.Phase = DriverPhase::Power;
    driver.StartHold = false;  // moving: the brakes are off
    WheelLocks locks;
    while (state.TimeS - startTime < maxTimeS) {
        DriveStep(driver, copy, state, route, dt);
        if (driver.Phase == DriverPhase::Stopped) {
            result.Stopped = true;
            break;
        }
        StepTrain(copy, state, route, track, dt);
        locks.Note(copy, state);
    }
    result.LockedVehicles = locks.Vehicles();
    result.LockedBelowKmh = locks.BelowKmh();
    result.DistanceM = state.DistanceM - startDistance;
    result.TimeS = state.TimeS - startTime;
    return result;
}
