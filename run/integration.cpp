// One time step of a whole train: track data from the route, the switchgear,
// the model's movement step for every vehicle, and the leapfrog integration
// of speed and position (see StepTrain in run.h for the scheme).
#include <cmath>
#include <cstddef>

#include "run/integration.h"

namespace {

// Every vehicle's gradient is given over a piece of this length, m.
constexpr double GeometryPieceM = 1000.0;

// The model adds LadenMass·g·GeometryRise/GeometryLength to the driving
// force: GeometryRise is the drop in the direction of travel, so a climb of
// g ‰ is a rise of −g m per 1000 m.
void SetTrack(TMoverParameters& v, const RouteStretch& stretch, const TrackSettings& track) {
    v.TrackGeometry.GeometryLength = GeometryPieceM;
    v.TrackGeometry.GeometryRise = -stretch.GradientPermille * GeometryPieceM / 1000.0;
    v.TrackData.Friction = track.RailFriction;
    v.LineVoltage = stretch.LineVoltageV;
}

// The gradient force the movement step added, N (same expression).
double GradientForce(const TMoverParameters& v, double ladenMass) {
    if (v.TrackGeometry.GeometryLength == 0.0) return 0.0;
    return ladenMass * Gravity * v.TrackGeometry.GeometryRise / v.TrackGeometry.GeometryLength;
}

}  // namespace

MotionState StartMotion(const Train& train) {
    MotionState motion;
    const std::size_t n = train.Vehicles.size();
    motion.StartX.reserve(n);
    for (const VehicleSlot& slot : train.Vehicles) motion.StartX.push_back(slot->Position.X);
    motion.Speed.assign(n, 0.0);
    motion.Acceleration.assign(n, 0.0);
    motion.Traction.assign(n, 0.0);
    motion.StretchHint.assign(n, 0);
    double mass = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = LadenMass(*train.Vehicles[i]);
        motion.Speed[i] = train.Vehicles[i]->Velocity;
        motion.SpeedMs += m * motion.Speed[i];
        mass += m;
    }
    if (mass > 0.0) motion.SpeedMs /= mass;
    motion.RearM = -TrainLength(train);
    return motion;
}

void StepTrain(Train& train, MotionState& motion, const Route& route, const TrackSettings& track, double dt) {
    const std::size_t n = train.Vehicles.size();
    if (motion.StretchHint.size() != n) motion.StretchHint.assign(n, 0);
    // 1., 2. Track under each vehicle; the switchgear follows the controllers.
    for (std::size_t i = 0; i < n; ++i) {
        TMoverParameters& v = *train.Vehicles[i];
        SetTrack(v, route.At(v.Position.X, motion.StretchHint[i]), track);
        v.MainPositionReached = v.MainControllerPosition;
        v.SecondaryPositionReached = v.SecondaryControllerPosition;
    }
    // 3. Forces of all vehicles from the same state.
    for (std::size_t i = 0; i < n; ++i) AdvanceStep(*train.Vehicles[i], dt);
    // 4. Kick and drift; the train's means on the way.
    double massSum = 0.0;
    double speedSum = 0.0;
    double accelerationSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        TMoverParameters& v = *train.Vehicles[i];
        const double mass = LadenMass(v);
        const double traction = v.DrivingForce - v.CouplerPair[0].LinkForce - v.CouplerPair[1].LinkForce -
                                GradientForce(v, mass);
        const double before = v.Velocity;
        double acceleration = 0.0;
        double after = 0.0;
        if (before == 0.0) {
            // At rest: resistance and brakes hold up to their full value, and
            // a vehicle starts forwards only.
            if (v.DrivingForce > v.RetardingForce) {
                acceleration = (v.DrivingForce - v.RetardingForce) / mass;
                after = acceleration * dt / 2.0;  // half kick: the motion starts at this step's time
            }
        } else {
            acceleration = v.NetForce / mass;
            after = before + acceleration * dt;
            // A kick never reverses a vehicle: it stands at 0.
            if (after * before <= 0.0) {
                after = 0.0;
                acceleration = -before / dt;
            }
        }
        // The speed at the end of the step, half a step after Velocity.
        double speedNow = after + acceleration * dt / 2.0;
        if (speedNow * after <= 0.0) speedNow = 0.0;
        const double dx = after * dt;
        v.Velocity = after;
        v.Position.X += dx;
        motion.Speed[i] = speedNow;
        motion.Acceleration[i] = acceleration;
        motion.Traction[i] = traction;
        massSum += mass;
        speedSum += mass * speedNow;
        accelerationSum += mass * acceleration;
        motion.TractionWorkJ += traction * dx;
        motion.RetardingWorkJ += v.RetardingForce * std::fabs(dx);
        motion.BrakeWorkJ += v.BrakingForce * std::fabs(dx);
        // Energy drawn: series motors from the line, U·I of all branches;
        // other engines as the model counts their power.
        if (v.EngineType == EngineElectricSeriesMotor) {
            motion.LineEnergyJ += std::fabs(v.MotorVoltage * v.TotalCurrent) * dt;
        } else if (v.Power > 0.0 && v.MainSwitchOn && v.DirectionLever != 0) {
            motion.LineEnergyJ += v.PowerDrawn * dt;
        }
    }
    if (n > 0) {
        // The front of the first vehicle and the rear of the last.
        const TMoverParameters& first = *train.Vehicles.front();
        const TMoverParameters& last = *train.Vehicles.back();
        motion.DistanceM = first.Position.X - motion.StartX.front();
        motion.RearM = last.Position.X - last.Dimensions.Length / 2.0 -
                       (motion.StartX.front() + first.Dimensions.Length / 2.0);
    }
    if (massSum > 0.0) {
        motion.SpeedMs = speedSum / massSum;
        motion.AccelerationMs2 = accelerationSum / massSum;
    }
    // Whole steps times dt: no rounding drift over a long run.
    ++motion.Steps;
    motion.TimeS = static_cast<double>(motion.Steps) * dt;
}

//   E = Σ ½·m·v² + m·g·h(x)
double TrainMechanicalEnergy(const Train& train, const MotionState& motion, const Route& route) {
    double energy = 0.0;
    for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
        const TMoverParameters& v = *train.Vehicles[i];
        const double m = LadenMass(v);
        energy += 0.5 * m * motion.Speed[i] * motion.Speed[i] + m * Gravity * route.HeightAt(v.Position.X);
    }
    return energy;
}

// The rear coupler of vehicle i pulls it backwards in tension (negative
// LinkForce), so the tension is the negated force.
double CouplerForce(const Train& train, std::size_t i) {
    return 0.0 - train.Vehicles[i]->CouplerPair[1].LinkForce;  // 0 − x: no negative zero
}
