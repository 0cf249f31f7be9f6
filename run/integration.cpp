// One time step of a whole train: track data from the route, the switchgear,
// the model's movement step for every vehicle, and the leapfrog integration
// of speed and position (see StepTrain in run.h for the scheme).
#include <cmath>
#include <algorithm>
#include <cstddef>

#include "run/integration.h"

namespace {

// s, the longest piece of a step near a wheel lock or slip.
constexpr double WheelPieceS = 0.001;
// Share of the lowest adhesion from which a lock or slip counts as near.
constexpr double LockNearShare = 0.8;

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

// Where a series-motor vehicle's power goes in the step, W, from the
// model's currents and resistances: one branch of SeriesMotors motors
// carries I through the starting resistance R (the resistor row reached),
// the windings SeriesMotors·WindingRes and CircuitRes, and the motors' back
// EMF E; U = (R + SeriesMotors·WindingRes + CircuitRes)·I + E is the
// branch's equation, E = SeriesMotors·EmfCoef·n·I/(I + a) with n the motor
// revolutions and a the signed EMF saturation current:
//   drawn = |U·I_total|, resistors = B·I²·R, copper = B·I²·(Nₛ·R_w + R_c),
//   EMF = B·E·I
// (B branches). Without a motor connected or current, all are 0.
struct SeriesMotorPower {
    double DrawnW = 0.0;
    double ResistorW = 0.0;
    double CopperW = 0.0;
    double EmfW = 0.0;
};

SeriesMotorPower SeriesMotorPowerOf(const TMoverParameters& v) {
    SeriesMotorPower p;
    p.DrawnW = std::fabs(v.MotorVoltage * v.TotalCurrent);
    if (v.MainPositionReached > RListLastRow || v.SecondaryPositionReached > MotorParamLastRow) return p;
    const RListEntry& row = v.RList[v.MainPositionReached];
    const MotorParamRow& motor = v.MotorParamTable[v.SecondaryPositionReached];
    const double i = v.MotorCurrentNow;
    if (row.Branches == 0 || i == 0.0) return p;
    const double branches = row.Branches;
    p.ResistorW = branches * i * i * row.Resistance;
    p.CopperW = branches * i * i * (row.SeriesMotors * v.WindingRes + v.CircuitRes);
    const double a = (v.MotorVoltage > 0.0 ? 1.0 : v.MotorVoltage < 0.0 ? -1.0 : 0.0) * motor.EmfSatCurrent;
    const double emf = i + a != 0.0 ? row.SeriesMotors * motor.EmfCoef * v.MotorRevs * i / (i + a) : 0.0;
    p.EmfW = branches * std::fabs(emf * i);
    return p;
}

// The gradient force the movement step added, N (same expression).
double GradientForce(const TMoverParameters& v, double ladenMass) {
    if (v.TrackGeometry.GeometryLength == 0.0) return 0.0;
    return ladenMass * Gravity * v.TrackGeometry.GeometryRise / v.TrackGeometry.GeometryLength;
}

// Whether a vehicle's wheels slip or are locked, or could begin to in the
// next step: its block force or its motor force within LockNearShare of the
// lowest adhesion the model's scatter can draw (the model tests a lock
// against 0.9 to 1.1 of the adhesion's mean on every step).
bool NearWheelLock(const TMoverParameters& v, double massKg, const TrackSettings& track) {
    // A standing vehicle's lock (its couplers' play moves it a little
    // under full brakes) does not move it: no pieces for it.
    if (std::fabs(v.Velocity) < WheelsStandingMs) return false;
    if (v.WheelSlip) return true;
    if (v.AxleCount == 0 || (v.BrakingForce <= 0.0 && v.TractiveForce == 0.0)) return false;
    const double adhesion = massKg * Gravity * 0.9 * AdhesionBase(v.SpeedKmh, track.RailFriction, false, v.SandingOn);
    if (v.BrakingForce > 0.0 && v.NBpA * v.ShoeForce > LockNearShare * adhesion / v.AxleCount) return true;
    return std::fabs(v.TractiveForce) > LockNearShare * adhesion;
}

// The per-vehicle masses a step uses, worked out once: the laden mass and
// the wheelsets' rotating mass do not change during a run.
void KnowMasses(const Train& train, MotionState& motion) {
    const std::size_t n = train.Vehicles.size();
    if (motion.MassKg.size() == n) return;
    motion.MassKg.clear();
    motion.RotatingKg.clear();
    for (const VehicleSlot& slot : train.Vehicles) {
        motion.MassKg.push_back(LadenMass(*slot));
        motion.RotatingKg.push_back(RotatingMassKg(*slot));
    }
}

// One piece of a step (see StepTrain): forces, kick and drift.
void AdvanceTrain(Train& train, MotionState& motion, const Route& route, const TrackSettings& track, double dt) {
    const std::size_t n = train.Vehicles.size();
    if (motion.StretchHint.size() != n) motion.StretchHint.assign(n, 0);
    if (motion.WheelsetsCoupled.size() != n) motion.WheelsetsCoupled.assign(n, 1);
    if (motion.VehicleTractionWorkJ.size() != n) motion.VehicleTractionWorkJ.assign(n, 0.0);
    if (motion.VehicleLineEnergyJ.size() != n) motion.VehicleLineEnergyJ.assign(n, 0.0);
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
    motion.PowerDrawnW = 0.0;
    motion.GradientPullN = 0.0;
    motion.WheelSlipCount = 0;
    motion.NearWheelLock = false;
    for (std::size_t i = 0; i < n; ++i) {
        TMoverParameters& v = *train.Vehicles[i];
        const double mass = motion.MassKg[i];
        const double gradientForce = GradientForce(v, mass);
        motion.GradientPullN -= gradientForce;
        // The wheelsets turn with the train unless they slip or are locked;
        // when they part from it, their turning energy goes to the blocks
        // (locked) or the rail (slipping), and comes back when they grip.
        const bool coupled = !v.WheelSlip;
        if (v.WheelSlip) ++motion.WheelSlipCount;
        const double rotating = track.RotatingMasses ? motion.RotatingKg[i] : 0.0;
        if (coupled != (motion.WheelsetsCoupled[i] != 0)) {
            const double turning = 0.5 * rotating * motion.Speed[i] * motion.Speed[i];
            const double given = coupled ? -turning : turning;
            motion.RetardingWorkJ += given;
            if (v.BrakingForce > 0.0 && v.TractiveForce == 0.0) motion.BrakeWorkJ += given;
            motion.WheelsetsCoupled[i] = coupled ? 1 : 0;
        }
        const double inertia = mass + (coupled ? rotating : 0.0);
        const double traction = v.DrivingForce - v.CouplerPair[0].LinkForce - v.CouplerPair[1].LinkForce -
                                gradientForce;
        const double before = v.Velocity;
        // Without the running resistance, the brakes alone retard.
        const double retarding = track.RunningResistance ? v.RetardingForce : v.BrakingForce;
        const double net = track.RunningResistance ? v.NetForce
                                                   : v.DrivingForce - (before > 0.0 ? retarding : -retarding);
        double acceleration = 0.0;
        double after = 0.0;
        if (before == 0.0) {
            // At rest: resistance and brakes hold up to their full value, and
            // a vehicle starts forwards only.
            if (v.DrivingForce > retarding) {
                acceleration = (v.DrivingForce - retarding) / inertia;
                after = acceleration * dt / 2.0;  // half kick: the motion starts at this step's time
            }
        } else {
            acceleration = net / inertia;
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
        motion.VehicleTractionWorkJ[i] += traction * dx;
        motion.RetardingWorkJ += retarding * std::fabs(dx);
        motion.BrakeWorkJ += v.BrakingForce * std::fabs(dx);
        // Energy drawn: series motors from the line, U·I of all branches;
        // other engines as the model counts their power.
        double drawnW = 0.0;
        if (v.EngineType == EngineElectricSeriesMotor) {
            const SeriesMotorPower p = SeriesMotorPowerOf(v);
            drawnW = p.DrawnW;
            motion.ResistorEnergyJ += p.ResistorW * dt;
            motion.CopperEnergyJ += p.CopperW * dt;
            motion.EmfEnergyJ += p.EmfW * dt;
        } else if (v.Power > 0.0 && v.MainSwitchOn && v.DirectionLever != 0) {
            drawnW = v.PowerDrawn;
        }
        motion.PowerDrawnW += drawnW;
        motion.VehicleLineEnergyJ[i] += drawnW * dt;
        // Whether the next step goes in pieces (see StepTrain), from the state it starts from.
        if (!motion.NearWheelLock && NearWheelLock(v, mass, track)) motion.NearWheelLock = true;
    }
    motion.LineEnergyJ += motion.PowerDrawnW * dt;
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
    motion.WheelsetsCoupled.assign(n, 1);
    motion.VehicleTractionWorkJ.assign(n, 0.0);
    motion.VehicleLineEnergyJ.assign(n, 0.0);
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
    // Near a wheel lock or slip the model ends one only where the wheels have
    // come within 0.1 rev/s of the rail's at the start of a step, which a long
    // step skips past: the step is taken in pieces of at most WheelPieceS, so
    // that when wheels lock or grip again does not depend on the step.
    KnowMasses(train, motion);
    const int pieces =
        motion.NearWheelLock ? std::max(1, TruncateToInt<int>(std::ceil(dt / WheelPieceS - 1e-9))) : 1;
    for (int k = 0; k < pieces; ++k) AdvanceTrain(train, motion, route, track, dt / pieces);
    // Whole steps times dt: no rounding drift over a long run.
    ++motion.Steps;
    motion.TimeS = static_cast<double>(motion.Steps) * dt;
}

EnergyCounters EnergyCountersOf(const MotionState& motion) {
    return EnergyCounters{motion.LineEnergyJ, motion.TractionWorkJ, motion.ResistorEnergyJ, motion.CopperEnergyJ};
}

EnergyParts EnergyPartsBetween(const EnergyCounters& from, const EnergyCounters& to) {
    EnergyParts p;
    p.DrawnKWh = (to.DrawnJ - from.DrawnJ) / 3.6e6;
    p.TractionKWh = (to.TractionJ - from.TractionJ) / 3.6e6;
    p.ResistorsKWh = (to.ResistorJ - from.ResistorJ) / 3.6e6;
    p.CopperKWh = (to.CopperJ - from.CopperJ) / 3.6e6;
    p.RestKWh = p.DrawnKWh - p.TractionKWh - p.ResistorsKWh - p.CopperKWh;
    return p;
}

EnergyParts EnergyPartsOf(const MotionState& motion, const MotionState* since) {
    return EnergyPartsBetween(since ? EnergyCountersOf(*since) : EnergyCounters{}, EnergyCountersOf(motion));
}

void WheelLocks::Note(const Train& train, const MotionState& motion) {
    if (FromKmh.size() != train.Vehicles.size()) FromKmh.assign(train.Vehicles.size(), 0.0);
    if (motion.WheelSlipCount == 0 && motion.Steps > 0) return;  // no wheel slips or is locked
    for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
        const TMoverParameters& v = *train.Vehicles[i];
        if (WheelsLocked(v)) {
            FromKmh[i] = std::max(FromKmh[i], std::fabs(motion.Speed[i]) * 3.6);
        }
    }
}

int WheelLocks::Vehicles() const {
    return static_cast<int>(std::count_if(FromKmh.begin(), FromKmh.end(), [](double v) { return v > 0.0; }));
}

double WheelLocks::BelowKmh() const { return FromKmh.empty() ? 0.0 : *std::max_element(FromKmh.begin(), FromKmh.end()); }

double RotatingMassKg(const TMoverParameters& v) {
    if (!(v.WheelDia > 0.0) || !(v.AIM > 0.0)) return 0.0;
    const double perRadius = 2.0 / v.WheelDia;
    return v.AxleCount * v.AIM * perRadius * perRadius;
}

double MassFactor(const TMoverParameters& v) {
    const double m = LadenMass(v);
    return m > 0.0 ? (m + RotatingMassKg(v)) / m : 1.0;
}

double TrainMassFactor(const Train& train) {
    double mass = 0.0;
    double rotating = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) {
        mass += LadenMass(*slot);
        rotating += RotatingMassKg(*slot);
    }
    return mass > 0.0 ? (mass + rotating) / mass : 1.0;
}

namespace {

// The vehicle's inertia as the translation feels it, kg: its laden mass and,
// while its wheelsets turn with it, their rotating mass.
double InertiaKg(const TMoverParameters& v, std::size_t i, const MotionState& motion, const TrackSettings& track) {
    const bool coupled = i >= motion.WheelsetsCoupled.size() || motion.WheelsetsCoupled[i] != 0;
    return LadenMass(v) + (coupled && track.RotatingMasses ? RotatingMassKg(v) : 0.0);
}

//   E = Σ ½·(m + m_rot, while the wheelsets turn with it)·v² + m·g·h(x)
template <class Height>
double MechanicalEnergyJ(const Train& train, const MotionState& motion, const TrackSettings& track, Height height) {
    double energy = 0.0;
    for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
        const TMoverParameters& v = *train.Vehicles[i];
        energy += 0.5 * InertiaKg(v, i, motion, track) * motion.Speed[i] * motion.Speed[i] +
                  LadenMass(v) * Gravity * height(v.Position.X);
    }
    return energy;
}

}  // namespace

//   kinetic   = Σ ½·(m + m_rot, while the wheelsets turn with it)·v²
//   potential = Σ m·g·(h(x) − h(x₀))
WorkBalance WorkBalanceOf(const Train& train, const MotionState& motion, const Route& route,
                          const TrackSettings& track) {
    WorkBalance w;
    w.TractionJ = motion.TractionWorkJ;
    w.BrakeJ = motion.BrakeWorkJ;
    w.ResistanceJ = motion.RetardingWorkJ - motion.BrakeWorkJ;
    for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
        const TMoverParameters& v = *train.Vehicles[i];
        w.KineticJ += 0.5 * InertiaKg(v, i, motion, track) * motion.Speed[i] * motion.Speed[i];
        w.PotentialJ += LadenMass(v) * Gravity * (route.HeightAt(v.Position.X) - route.HeightAt(motion.StartX[i]));
    }
    return w;
}

double TrainMechanicalEnergy(const Train& train, const MotionState& motion, const Route& route,
                             const RouteLookAhead& heights, const TrackSettings& track) {
    return MechanicalEnergyJ(train, motion, track, [&](double x) { return heights.HeightAt(route, x); });
}

double TrainMechanicalEnergy(const Train& train, const MotionState& motion, const Route& route,
                             const TrackSettings& track) {
    return MechanicalEnergyJ(train, motion, track, [&route](double x) { return route.HeightAt(x); });
}

// The rear coupler of vehicle i pulls it backwards in tension (negative
// LinkForce), so the tension is the negated force.
double CouplerForce(const Train& train, std::size_t i) {
    return 0.0 - train.Vehicles[i]->CouplerPair[1].LinkForce;  // 0 − x: no negative zero
}
