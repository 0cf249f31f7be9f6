// Train assembly (train.cpp): copies of the loaded records coupled into a
// train, front first, and what a run cannot use of them.
#pragma once

#include <span>
#include <string>
#include <vector>
#include "mover/mover.h"

/// The vehicles of a run, front first, each a copy of a loaded record. The
/// couplers link slots of Vehicles, so the vector is never resized after
/// assembly (moving a Train keeps the slots where they are).
struct Train {
    std::vector<VehicleSlot> Vehicles;
};

/// Copies the records (front first), faces them all the same way with the
/// driving cab at the front (CabSide 1 on the first), stands them at rest
/// with the front of the first at 0 m and every coupler just closed (gap 0),
/// and couples each to the next with CoupleVehicles (coupled, commands pass).
/// Links the copies carried are dropped first.
Train AssembleTrain(std::span<const TMoverParameters* const> records);
/// A copy of a train in its current state, its couplers linked to the copies
/// with the link bits they had (a dropped link stays dropped).
Train CopyTrain(const Train& train);
/// The type names in order, a run of equal ones counted: "a + 10 × b".
std::string TrainName(const Train& train);
/// A copy of a record whose couplers reach no other vehicle.
TMoverParameters LooseVehicleCopy(const TMoverParameters& v);
/// Total laden mass, kg.
double TrainMass(const Train& train);
/// Length over buffers at the start, m.
double TrainLength(const Train& train);


/// kg, the least mass a vehicle of a run has.
inline constexpr double MinRunMassKg = 1.0;
/// A value of a vehicle that a run cannot use (a mass, wheel diameter,
/// length, coupler stiffness or spring range that is not positive, a mass
/// below MinRunMassKg, a driving vehicle's Vmax that is not positive; a
/// negative air drag, force limit, damping, resistance or motor-table value),
/// as "FILE (vehicle N): KEY=VALUE: why"; or a coupled pair whose springs
/// no step of MinTimeStep or more can follow; empty when the train can run.
std::string TrainRunProblem(const Train& train);
