// The movement step: the force balance of one vehicle for one time step, and
// the force models it combines (wheel revolutions, adhesion, wheel slip,
// brakes, running resistance, laden mass). Forces only: the step never
// integrates speed or position.
#include <cmath>
#include <cstdint>

#include "mover/mover.h"

namespace {

/// Rolling-stock adhesion with sanding never drops below this coefficient.
constexpr double SandedAdhesion = 0.48;

/// Cargo mass per unit of CargoAmount, kg. The comparisons are exact and
/// case-sensitive; a "tonns" unit wins over the kind.
double CargoUnitMass(const TMoverParameters& v) {
    if (v.LoadQ == "tonns") return 1000.0;
    if (v.CargoKind == "Passengers") return 80.0;
    if (v.CargoKind == "Luggage") return 100.0;
    if (v.CargoKind == "Cars") return 800.0;
    if (v.CargoKind == "Containers") return 8000.0;
    if (v.CargoKind == "Transformers") return 50000.0;
    return 1000.0;
}

/// Braking force for a vehicle whose laden mass is already known.
///   k      = PoweredAxles, or AxleCount when none is powered (braked axles)
///   L      = local brake force, kN; with cylinder pressure above 5 % of MaxBP
///            L = BCN·(L + p·CylinderForceFactor [·1.5 Oerlikon above 50 km/h])/(NBpA·k)
///   mu     = (0.16·L + 100)·60 / ((0.8·L + 100)·(3·SpeedKmh + 100))   block friction
///   Shoe   = mu·L·1000 N, one block
double BrakeForce(TMoverParameters& v, const TrackDataRecord& track, double ladenMass) {
    const std::int32_t k = v.PoweredAxles > 0 ? v.PoweredAxles : v.AxleCount;
    double l = 0.0;
    switch (v.LocalBrake) {
    case LocalBrakeManual:
        l = LocalBrakeRatio(v) * v.MBF;
        break;
    case LocalBrakePneumatic:
        l = v.LocalBrakePressure < v.MaxBP ? LocalBrakeRatio(v) * v.MBF / 2.0 : 0.0;
        break;
    default:
        break;  // none, hydraulic
    }
    if (v.CylinderPressure > 0.05 * v.MaxBP) {
        if (v.BrakeType == BrakeTypeOerlikon && v.SpeedKmh > 50.0) {
            l = l + v.CylinderPressure * v.CylinderForceFactor * 1.5;
        } else {
            l = l + v.CylinderPressure * v.CylinderForceFactor;
        }
        const std::int32_t blocks = v.NBpA * k;
        // No brake blocks (or no braked axle) to carry the cylinder force: block force 0.
        l = blocks != 0 ? v.BCN * l / blocks : 0.0;
    }
    const double denominator = (0.8 * l + 100.0) * (3.0 * v.SpeedKmh + 100.0);
    // A block force of -125 kN or a speed of -33.3 km/h (set by a caller) zeroes the denominator: no friction.
    const double mu = denominator != 0.0 ? (0.16 * l + 100.0) * 60.0 / denominator : 0.0;
    v.ShoeForce = mu * l * 1000.0;
    // Wheel lock: the blocks of one axle hold more than that axle's adhesion.
    // The adhesion is drawn on every call, whether or not the test can fire.
    const double adhesion = AdhesionCoefficient(v, track.Friction);
    // With no axles there is no wheel to lock (no division by 0).
    if (v.AxleCount != 0 && v.NBpA * v.ShoeForce > ladenMass * adhesion * Gravity / v.AxleCount &&
        std::fabs(v.Velocity) > 0.001) {
        v.WheelSlip = true;
    }
    if (v.LocalBrake == LocalBrakeManual && 0.05 * v.MaxBP > v.CylinderPressure) {
        return v.NBpA * v.ShoeForce;  // the hand brake acts on one axle
    }
    return k * v.ShoeForce * v.NBpA;
}

/// Rolling and air resistance for a vehicle whose laden mass is already known.
///   h = 8 with damage bit 4, else 0
///   c = (0.015 roller / 0.05 plain bearings + h/200), ·1.5 when powered
///   b = h/2 + 2.5 per mille at standstill (|V| < 0.01), else h/4 + 2
///   R = (V²·c/10 + b)·m·g/1000 + V²·Cx·Width·Height
double Resistance(TMoverParameters& v, double ladenMass) {
    const double h = HasFlags(v.DamageBits, DamageRollingResistance) ? 8.0 : 0.0;
    double c = v.BearingType == BearingRoll ? 0.015 : 0.05;
    c = c + h / 200.0;
    if (v.PoweredAxles > 0) c = c * 1.5;
    const double b = std::fabs(v.Velocity) < 0.01 ? h / 2.0 + 2.5 : h / 4.0 + 2.0;
    const double v2 = v.Velocity * v.Velocity;
    v.ResistanceForce = (v2 * c / 10.0 + b) * ladenMass * Gravity / 1000.0 +
                        v2 * v.Cx * v.Dimensions.Width * v.Dimensions.Height;
    return v.ResistanceForce;
}

/// The coupler on this side links a vehicle: a neighbour slot that holds a record.
bool HasNeighbour(const CouplerParams& coupler) {
    return coupler.Neighbour != nullptr && *coupler.Neighbour != nullptr;
}

}  // namespace

void AdvanceStep(TMoverParameters& vehicle, double dt) {
    TMoverParameters& v = vehicle;
    // The laden mass cannot change within a step (neither the engine model nor
    // the couplers touch the cargo), so it is taken once.
    const double ladenMass = LadenMass(v);

    // 1. Timers.
    v.SwitchingTimer = v.SwitchingTimer + dt;
    if (v.EngineType == EngineElectricSeriesMotor) v.MotorTimer = v.MotorTimer + dt;
    // 2., 3. Speeds.
    v.SpeedKmh = std::fabs(v.Velocity) * 3.6;
    v.WheelRps = WheelRevolutions(v);
    // 4. Line voltage to the motors, signed by direction and cab.
    if (v.MainSwitchOn && v.CabSide > -2 && v.CabSide < 2) {
        v.MotorVoltage = v.CabSide != 0 ? v.DirectionLever * v.LineVoltage * v.CabSide
                                        : v.DirectionLever * v.LineVoltage;
    } else {
        v.MotorVoltage = 0.0;
    }
    // 5. Engine; a vehicle without power never runs the engine model.
    v.DrivingForce = v.Power > 0.0 ? ComputeTractiveForce(v, dt) : 0.0;
    // 6. Brakes.
    v.BrakingForce = BrakeForce(v, v.TrackData, ladenMass);
    // 7. Adhesion test; an earlier WheelSlip stays set.
    const double limit = ladenMass * AdhesionCoefficient(v, v.TrackData.Friction) * Gravity;
    if (MaxOf(std::fabs(v.DrivingForce), v.BrakingForce) > limit) v.WheelSlip = true;
    // 8. Slipping wheels: integrate their revolutions and limit the forces to
    // the adhesion force; a motor force below it stays as it is (slipping
    // wheels never pull harder than the motors). Every adhesion term is a
    // fresh draw.
    if (v.WheelSlip) {
        // With no axles no axle carries a torque.
        const double t =
            v.AxleCount != 0 ? (v.DrivingForce - SignOf(v.Velocity) * v.BrakingForce) / v.AxleCount : 0.0;
        const std::int32_t u = SignOf(Pi * v.WheelRps * v.WheelDia - v.Velocity);
        // The friction term is adhesion times mass, without gravity.
        v.WheelRps = SlipRevolutions(v, t - u * AdhesionCoefficient(v, v.TrackData.Friction) * ladenMass, dt,
                                     v.WheelRps);
        v.DrivingForce = SignOf(v.DrivingForce) *
                         MinOf(std::fabs(v.DrivingForce), AdhesionCoefficient(v, v.TrackData.Friction) * ladenMass * Gravity);
        v.BrakingForce = MinOf(v.BrakingForce, AdhesionCoefficient(v, v.TrackData.Friction) * ladenMass * Gravity);
    }
    // 9. Couplers, front then rear.
    for (std::int32_t side = 0; side < 2; ++side) {
        CouplerParams& coupler = v.CouplerPair[static_cast<std::size_t>(side)];
        if (HasNeighbour(coupler)) {
            // ComputeCouplerForce may drop the link; the force is stored through the same coupler.
            const double force = ComputeCouplerForce(v, side, dt);
            coupler.LinkForce = force;
            v.DrivingForce = v.DrivingForce + force;
        } else {
            coupler.LinkForce = 0.0;
        }
    }
    // 10. Running resistance and brakes retard.
    v.RetardingForce = Resistance(v, ladenMass) + v.BrakingForce;
    // 11. Gradient; a track piece of no length has no gradient.
    if (v.TrackGeometry.GeometryLength != 0.0) {
        v.DrivingForce = v.DrivingForce +
                         ladenMass * Gravity * v.TrackGeometry.GeometryRise / v.TrackGeometry.GeometryLength;
    }
    // 12. Resultant.
    v.NetForce = v.DrivingForce - SignOf(v.Velocity) * v.RetardingForce;
}

double WheelRevolutions(TMoverParameters& vehicle) {
    // Rolling value, signed like Velocity; a wheel of no diameter does not turn.
    const double r = vehicle.WheelDia != 0.0 ? vehicle.Velocity / (Pi * vehicle.WheelDia) : 0.0;
    // The wheels have caught up with the rail: the only place that ends a slip.
    if (vehicle.WheelSlip && std::fabs(r - vehicle.WheelRps) < 0.1) vehicle.WheelSlip = false;
    return vehicle.WheelSlip ? vehicle.WheelRps : r;
}

double AdhesionBase(double speedKmh, double friction, bool wheelSlip, bool sanding) {
    double base;
    if (!wheelSlip) {
        base = (100.0 + speedKmh) * friction / (50.0 + speedKmh);
        if (sanding) base = MaxOf(base * 1.1, SandedAdhesion);
    } else {
        base = sanding ? SandedAdhesion : 0.2 * friction;
    }
    return base;
}

double ScatteredAdhesion(double base, double draw) { return (11.0 - 2.0 * draw) * base / 10.0; }

double AdhesionCoefficient(TMoverParameters& vehicle, double friction) {
    const double base = AdhesionBase(vehicle.SpeedKmh, friction, vehicle.WheelSlip, vehicle.SandingOn);
    // Scatter by a factor between 0.9 and 1.1, on every call.
    return ScatteredAdhesion(base, RandomUniform());
}

double SlipRevolutions(TMoverParameters& vehicle, double force, double dt, double revs) {
    // Wheels at rest are not driven backwards against the motion.
    if (revs == 0.0 && SignOf(vehicle.Velocity) * force < 0.0) return 0.0;
    // Without an inertial moment the force cannot be integrated: the wheels keep their revolutions.
    if (vehicle.AIM == 0.0) return revs;
    const double e = force * vehicle.WheelDia / (2.0 * vehicle.AIM);
    const double next = revs + e * dt;
    if (next * revs > 0.0) return next;  // no change of direction
    if (e * revs >= 0.0) return next;    // the force does not oppose the rotation
    return 0.0;                          // an opposing force would reverse the wheels within the step
}

double ComputeBrakeForce(TMoverParameters& vehicle, const TrackDataRecord& track) {
    return BrakeForce(vehicle, track, LadenMass(vehicle));
}

double LocalBrakeRatio(const TMoverParameters& vehicle) {
    return vehicle.HandBrakeSetting / 10.0;
}

double ComputeResistance(TMoverParameters& vehicle, std::uint8_t /*trackCode*/, double /*geometryA*/) {
    return Resistance(vehicle, LadenMass(vehicle));
}

double LadenMass(const TMoverParameters& vehicle) {
    const double cargo = vehicle.CargoAmount > 0 ? vehicle.CargoAmount * CargoUnitMass(vehicle) : 0.0;
    return vehicle.Mass + cargo;
}
