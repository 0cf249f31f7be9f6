// The time step of a run (time_step.cpp): the longest the couplers allow,
// and the one a run takes when none is given.
#pragma once

#include <cstddef>
#include <string>
#include "run/train.h"

inline constexpr double DefaultTimeStep = 0.01;  ///< s

inline constexpr double MaxTimeStep = 0.1;  ///< s, the longest step a run takes
inline constexpr double MinTimeStep = 1.0e-4;  ///< s, the shortest

/// The share of the leapfrog's step energy the couplers may take: the limit
/// keeps λmax(h·C/2 + h²·K/4) at or below it (see CouplerStepLimit).
inline constexpr double StepEnergyShare = 0.8;

/// The longest time step the couplers allow, and the pair that sets it.
struct StepLimit {
    double LimitS = MaxTimeStep;   ///< s; NaN when a stiffness or damping is not a number
    std::size_t FrontVehicle = 0;  ///< index of the front vehicle of the limiting pair
};
/// The longest step (at most MaxTimeStep) under which the leapfrog keeps the
/// train's coupler springs and dampers together stable: λmax(h·C/2 + h²·K/4)
/// ≤ StepEnergyShare for the chain's mass-weighted damping C and stiffness K,
/// for a single pair h²·k·s/4 + h·c·s/2 ≤ StepEnergyShare (s = 1/m₁ + 1/m₂);
/// the pair named is the one whose own limit is the shortest. MaxTimeStep for
/// a single vehicle.
StepLimit CouplerStepLimit(const Train& train);
/// The step of a run for which none is given: DefaultTimeStep when the
/// couplers allow it, else the largest 0.1 s / n they allow (so the rows of
/// the time series fall on whole steps).
double AutomaticTimeStep(const Train& train);
/// "the couplers between vehicle 2 (a) and vehicle 3 (b)".
std::string PairName(const Train& train, std::size_t frontVehicle);
