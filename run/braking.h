// What the train's brakes can do, worked out on copies before a run
// (braking.cpp): the full-brake deceleration by speed and the distance it
// needs. The driver, its planned braking curves and the stop test all plan
// with it.
#pragma once

#include <vector>
#include "run/train.h"

/// The train's full-brake deceleration by speed, level track, worked out on
/// copies before the run: Σ brake force at full cylinder pressure plus Σ
/// running resistance, over the train's inertial mass (Σ laden mass, and
/// the wheelsets' rotating mass where it counts), every StepKmh from 0.
struct BrakingTable {
    double StepKmh = 2.0;
    double MassKg = 0.0;        ///< kg, the inertial mass the forces are divided by
    double LadenMassKg = 0.0;   ///< kg, Σ laden mass: what the gradient pulls on
    std::vector<double> DecelerationMs2;  ///< m/s² at 0, StepKmh, 2·StepKmh, …
    std::vector<double> ResistanceMs2;    ///< m/s², the running resistance's part of it
    /// m/s² at a speed, linear between entries, the last beyond.
    double At(double speedKmh) const;
    /// m/s², the running resistance's part at a speed (as At).
    double ResistanceAt(double speedKmh) const;
};
/// The table up to topKmh (at least one entry); rotatingMasses: the
/// wheelsets' rotating mass counts in the inertia (RotatingMassKg).
BrakingTable MakeBrakingTable(const Train& train, double topKmh, bool rotatingMasses);
/// m a train needs to come from fromKmh down to toKmh on a gradient
/// (‰, the steepest descent ahead) with the full brake, counting the
/// build-up: the cylinders fill for fillS, taken as fillS/2 at the present
/// speed, then   s = ∫ v dv / (a(v) + g·gradient/1000 · m/m_inertial)  from
/// toKmh to fromKmh.
/// Infinite when the brakes cannot slow the train there.
double BrakingDistanceM(const BrakingTable& table, double fromKmh, double toKmh, double gradientPermille,
                        double fillS);
