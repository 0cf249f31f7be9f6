// What the train's brakes can do, worked out on unlinked copies of its
// records: the full-brake deceleration by speed and the distance it needs.
#include "run/braking.h"

#include "run/integration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Linear between entries, the last beyond.
double Interpolated(const std::vector<double>& values, double stepKmh, double speedKmh) {
    if (values.empty()) return 0.0;
    const double place = std::max(speedKmh, 0.0) / stepKmh;
    const std::size_t below = TruncateToInt<std::size_t>(std::floor(place));
    // Covers the last entry, anything beyond it and a one-entry table, so the read of below + 1
    // stays in range.
    if (below + 1 >= values.size()) return values.back();
    // With a step of 5 km/h, 12 km/h gives place 2.4: entry 2 plus 0.4 of the way to entry 3.
    const double share = place - static_cast<double>(below);
    return values[below] + share * (values[below + 1] - values[below]);
}

}  // namespace

double BrakingTable::At(double speedKmh) const { return Interpolated(DecelerationMs2, StepKmh, speedKmh); }

double BrakingTable::ResistanceAt(double speedKmh) const { return Interpolated(ResistanceMs2, StepKmh, speedKmh); }

// Entry i of both columns belongs to the speed i · StepKmh, the spacing the lookups rely on. Both
// are divided by the same mass, which includes the rotating part only on request; a train without
// mass gets zeros.
BrakingTable MakeBrakingTable(const Train& train, double topKmh, bool rotatingMasses) {
    BrakingTable table;
    std::vector<TMoverParameters> vehicles;
    vehicles.reserve(train.Vehicles.size());
    for (const VehicleSlot& slot : train.Vehicles) vehicles.push_back(LooseVehicleCopy(*slot));
    double mass = 0.0;
    for (const TMoverParameters& v : vehicles) {
        table.LadenMassKg += LadenMass(v);
        mass += LadenMass(v) + (rotatingMasses ? RotatingMassKg(v) : 0.0);
    }
    table.MassKg = mass;
    // A top speed that is not finite counts as 0, which also keeps the loop below bounded.
    const double top = std::isfinite(topKmh) ? std::clamp(topKmh, 0.0, 2000.0) : 0.0;
    // Runs one step past the top so that a lookup there still has a right-hand neighbour: for 120
    // km/h in steps of 5 the last entry is 125.
    for (double speed = 0.0; table.DecelerationMs2.empty() || speed <= top + table.StepKmh; speed += table.StepKmh) {
        double brake = 0.0;
        double resistance = 0.0;
        for (TMoverParameters& v : vehicles) {
            v.Velocity = speed / 3.6;
            v.SpeedKmh = speed;
            v.WheelSlip = false;
            // A vehicle whose MaxBP is not positive keeps the pressure already in its copy.
            if (v.MaxBP > 0.0) v.CylinderPressure = v.MaxBP;
            brake += ComputeBrakeForce(v, v.TrackData);
            resistance += ComputeResistance(v, 0, 0.0);
        }
        table.DecelerationMs2.push_back(mass > 0.0 ? (brake + resistance) / mass : 0.0);
        table.ResistanceMs2.push_back(mass > 0.0 ? resistance / mass : 0.0);
    }
    return table;
}

double BrakingDistanceM(const BrakingTable& table, double fromKmh, double toKmh, double gradientPermille,
                        double fillS) {
    // Written as a negation so that a NaN speed also gives 0.
    if (!(fromKmh > toKmh)) return 0.0;
    // A climb helps, a descent works against; the gradient pulls on the
    // laden mass, the inertial one follows.
    const double share = table.MassKg > 0.0 ? table.LadenMassKg / table.MassKg : 1.0;
    // At 10 per mille with 100 t laden and 110 t inertial mass, this is about 0.098 · 0.909 =
    // 0.089 m/s².
    const double pull = Gravity * gradientPermille / 1000.0 * share;
    // Half the fill time is counted as run at the initial speed: 72 km/h with 4 s adds 20 · 4 / 2
    // = 40 m.
    double distance = fromKmh / 3.6 * fillS / 2.0;
    // Midpoint rule in steps of at most the table's step.
    const int pieces = std::max(1, TruncateToInt<int>(std::ceil((fromKmh - toKmh) / table.StepKmh)));
    const double piece = (fromKmh - toKmh) / pieces;
    for (int i = 0; i < pieces; ++i) {
        const double speed = toKmh + (i + 0.5) * piece;
        const double deceleration = table.At(speed) + pull;
        // Where the descent cancels the brakes the train never gets below this speed, so no finite
        // distance exists.
        if (!(deceleration > 0.0)) return std::numeric_limits<double>::infinity();
        // Distance is v · dv / a with both speeds in m/s: a 3.6 km/h piece around 36 km/h at 1
        // m/s² adds 10 m.
        distance += speed / 3.6 * (piece / 3.6) / deceleration;
    }
    return distance;
}

