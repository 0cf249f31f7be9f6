// The time step of a run (time_step.cpp): the longest the couplers allow,
// and the one a run takes when none is given.
#pragma once

#include <cstddef>
#include <string>
#include "run/train.h"

inline constexpr double DefaultTimeStep = 0.01;  ///< s

inline constexpr double MaxTimeStep = 0.1;  ///< s, the longest step a run takes
inline constexpr double MinTimeStep = 1.0e-4;  ///< s, the shortest

/// The longest time step the couplers allow, and the pair that sets it.
struct StepLimit {
    double LimitS = MaxTimeStep;   ///< s; NaN when a stiffness or damping is not a number
    std::size_t FrontVehicle = 0;  ///< index of the front vehicle of the limiting pair
};
/// Pair by pair: ω·dt ≤ 1 with ω² = 2·k·(1/m₁ + 1/m₂) of each coupled pair
/// (k the stiffer of its coupler and buffer springs), and 2·c·(1/m₁ + 1/m₂)·dt
/// ≤ 2 for its damping c; MaxTimeStep for a single vehicle.
StepLimit CouplerStepLimit(const Train& train);
/// The step of a run for which none is given: DefaultTimeStep when the
/// couplers allow it, else the largest 0.1 s / n they allow (so the rows of
/// the time series fall on whole steps).
double AutomaticTimeStep(const Train& train);
/// "the couplers between vehicle 2 (a) and vehicle 3 (b)".
std::string PairName(const Train& train, std::size_t frontVehicle);
