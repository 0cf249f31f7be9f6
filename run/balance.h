// What a train can do, worked out on copies (balance.cpp): the balance
// speed on a gradient at the driver's full power, and a full brake
// application from the present state.
#pragma once

#include <cstdint>
#include <optional>
#include "run/driver.h"
#include "run/integration.h"
#include "run/route.h"
#include "run/train.h"

/// The speed a train settles at on one gradient with the driver notching up
/// (bisection on the model's traction and resistance).
struct BalanceResult {
    enum class Kind : std::uint8_t { Balanced, CannotMove, AboveVmax } Outcome = Kind::Balanced;
    double GradientPermille = 0.0;
    double SpeedKmh = 0.0;               ///< the balance speed; for AboveVmax the train's lowest Vmax
    std::int32_t MainPosition = 0;       ///< the controller positions it settles at
    std::int32_t SecondaryPosition = 0;
    double MotorCurrentA = 0.0;          ///< the driving vehicle's motor current there (at 1 km/h when it cannot move; none above Vmax)
    /// km/h where a train gathering speed on the gradient settles, when that
    /// is lower: the next position's current would pass the relay margin there.
    std::optional<double> FromBelowKmh;
};


struct StopResult {
    double FromSpeedKmh = 0.0;
    double DistanceM = 0.0;
    double TimeS = 0.0;
    bool Stopped = false;  ///< false: did not stand within the time allowed
    int LockedVehicles = 0;     ///< vehicles whose wheels locked on the way
    double LockedBelowKmh = 0.0;  ///< km/h, the highest speed any of them locked at
};


/// The balance speed on a gradient: the highest speed the train can hold
/// there with the driver's rule at full power (at each speed the last
/// position every powered vehicle allows: its current within the relay
/// margin, ImaxHi where the vehicle has one, and its force within the
/// adhesion the driver counts on, sanded where the vehicle has sand), found
/// scanning down from the lowest Vmax of the train (held there: AboveVmax)
/// and bisecting; whatever speed the train entered the gradient with. Works
/// on copies of the records.
BalanceResult BalanceSpeed(const Train& train, double gradientPermille, double lineVoltage,
                           const DriverSettings& settings, double railFriction);

/// A full brake application from the train's present state, on a copy: the
/// controllers to 0, every cylinder filled at the driver's rate, until it
/// stands (at most maxTimeS).
StopResult StopTest(const Train& train, const MotionState& motion, const Route& route, const DriverSettings& driving,
                    const TrackSettings& track, double dt, double maxTimeS);
