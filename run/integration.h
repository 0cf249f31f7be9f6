// The integration of one time step of a whole train (integration.cpp).
// Forces in N, positive forwards; coupler forces positive in tension.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "run/look_ahead.h"
#include "run/route.h"
#include "run/train.h"

/// The state a run keeps beside the records.
struct MotionState {
    std::vector<double> StartX;        ///< m, each vehicle's reference point at the start
    std::vector<double> Speed;         ///< m/s, each vehicle's speed at TimeS (Velocity is half a step older)
    std::vector<double> Acceleration;  ///< m/s², each vehicle's acceleration in the last step
    std::vector<double> Traction;      ///< N, each vehicle's tractive force in the last step (adhesion-limited)
    std::vector<std::size_t> StretchHint;  ///< each vehicle's route stretch in the last step, where the next search starts
    std::vector<double> MassKg;        ///< kg, each vehicle's laden mass (worked out on the first step)
    std::vector<double> RotatingKg;    ///< kg, each vehicle's RotatingMassKg (worked out on the first step)
    std::int64_t Steps = 0;            ///< steps taken
    double TimeS = 0.0;                ///< s of simulated time: Steps · dt
    // The train as a whole, kept up to date by StepTrain.
    double DistanceM = 0.0;            ///< m, the position of the train's front (0 at the start)
    double RearM = 0.0;                ///< m, the position of its rear: the front minus length and gaps
    double SpeedMs = 0.0;              ///< m/s: mass-weighted mean speed
    double AccelerationMs2 = 0.0;      ///< m/s²: mean acceleration in the last step
    double TractionWorkJ = 0.0;        ///< J, work of the tractive forces
    double RetardingWorkJ = 0.0;       ///< J, work against running resistance and brakes
    double BrakeWorkJ = 0.0;           ///< J, the part of it done by the brakes
    double LineEnergyJ = 0.0;          ///< J, energy drawn by the powered vehicles
    double PowerDrawnW = 0.0;          ///< W, drawn by the powered vehicles in the last step
    double GradientPullN = 0.0;        ///< N, the gradients' pull on the train in the last step, positive on a climb
    int WheelSlipCount = 0;            ///< vehicles whose wheels slipped or were locked in the last step
    bool NearWheelLock = false;        ///< a vehicle's wheels lock or slip, or are near it: the next step goes in pieces
    /// J, where the energy drawn by series motors went: the starting
    /// resistors, the motors' windings and the rest of the circuit (copper),
    /// and the motors' back-EMF power (what they turn into motion; what of
    /// it is not tractive work is the rest of their losses).
    double ResistorEnergyJ = 0.0;
    double CopperEnergyJ = 0.0;
    double EmfEnergyJ = 0.0;
    /// Each vehicle's wheelsets turn with the train (no slip, no locked
    /// wheels): their inertia then counts in its translation.
    std::vector<char> WheelsetsCoupled;
    std::vector<double> VehicleTractionWorkJ;  ///< J, each vehicle's share of TractionWorkJ
    std::vector<double> VehicleLineEnergyJ;    ///< J, each vehicle's share of LineEnergyJ
};

/// Where the energy drawn went, kWh: the tractive work, the starting
/// resistors, the motors' and the circuit's copper, and the rest of the
/// motors' losses (what is drawn and not given as one of the others); the
/// four add up to Drawn.
struct EnergyParts {
    double DrawnKWh = 0.0;
    double TractionKWh = 0.0;
    double ResistorsKWh = 0.0;
    double CopperKWh = 0.0;
    double RestKWh = 0.0;
};
/// The parts from the state's counters: since the start, or since an
/// earlier state of the same run (since).
EnergyParts EnergyPartsOf(const MotionState& motion, const MotionState* since = nullptr);
/// The counters of EnergyPartsOf alone, to take a later difference from.
struct EnergyCounters {
    double DrawnJ = 0.0;
    double TractionJ = 0.0;
    double ResistorJ = 0.0;
    double CopperJ = 0.0;
};
EnergyCounters EnergyCountersOf(const MotionState& motion);
EnergyParts EnergyPartsBetween(const EnergyCounters& from, const EnergyCounters& to);

/// The fixed data of a run's integration beside the route.
struct TrackSettings {
    double RailFriction = 0.15;  ///< rail friction coefficient, the model's default track
    /// The wheelsets' inertia counts in each vehicle's translation (RotatingMassKg).
    bool RotatingMasses = true;
    /// The model's running resistance acts; false takes it off every force
    /// of the integration (the brakes stay), for cases whose closed form has
    /// no resistance. No command line sets it.
    bool RunningResistance = true;
};

/// The wheelsets' moment of inertia as a mass at the rail, kg:
///   m_rot = AxleCount · AIM · (2 / WheelDia)²
/// (AIM the moment of one wheelset, kg·m²; a turning wheel of radius r
/// stores ½·AIM·(v/r)², as a mass AIM/r² moving at v). The motors'
/// armatures, which the file does not give, are left out. 0 without a wheel.
double RotatingMassKg(const TMoverParameters& v);
/// The vehicle's mass factor: (LadenMass + RotatingMassKg) / LadenMass.
double MassFactor(const TMoverParameters& v);
/// The train's: (Σ LadenMass + Σ RotatingMassKg) / Σ LadenMass.
double TrainMassFactor(const Train& train);

/// The start of a run's motion state for a freshly assembled train.
MotionState StartMotion(const Train& train);

/// One step of dt seconds for the whole train:
/// 1. every vehicle gets the track data of the stretch under its reference
///    point (gradient as TrackGeometry, line voltage, rail friction);
/// 2. the switchgear of every vehicle reaches the positions its controllers
///    ask for (the model leaves the switchgear to its caller);
/// 3. AdvanceStep for every vehicle, front to rear, so every force is taken
///    from the same positions and speeds;
/// 4. leapfrog (kick-drift) integration of every vehicle from NetForce and
///    its effective mass, with the rule of rest below: LadenMass plus, with
///    track.RotatingMasses, RotatingMassKg while its wheelsets turn with the
///    train (while they slip or are locked they turn on their own, by the
///    model's slip equation, and add nothing).
///
/// Leapfrog: Velocity holds the speed half a step back, v(n−½); the kick
///   v(n+½) = v(n−½) + a·dt,  a = NetForce / m_eff,
/// then the drift x(n+1) = x(n) + v(n+½)·dt. It is symplectic, so the
/// coupler springs neither gain nor lose energy from the scheme, and exact
/// for a constant force; the couplers' dampers take v(n−½), and the step
/// that keeps springs and dampers together stable is CouplerStepLimit's
/// (time_step.h; ω ≈ 30 rad/s for the sample vehicles, ω·dt 0.3 at 0.01 s).
/// The speed reported at the step's end is v(n+1) = v(n+½) + a·dt/2.
///
/// Rest: the model's NetForce leaves out resistance and brakes at
/// standstill (their sign follows Velocity), so a vehicle at rest starts only
/// when |DrivingForce| exceeds RetardingForce (starting resistance plus
/// brakes) and then with a = (DrivingForce − sign·RetardingForce)/m and a half
/// kick; a kick that would reverse a moving vehicle stops it at 0 instead.
///
/// Forward only: a run drives forwards, and the driver holds a train that
/// would roll back with its brakes, so a vehicle at rest starts only
/// forwards and a kick never reverses a vehicle; it stands at 0.
void StepTrain(Train& train, MotionState& motion, const Route& route, const TrackSettings& track, double dt);

/// m/s below which a vehicle stands as far as its wheels go: a braked
/// vehicle's "lock" then (its couplers' play moves it a little under full
/// brakes) moves nothing, is no locked wheel and asks for no pieces of a step.
inline constexpr double WheelsStandingMs = 0.01;
/// The vehicle's wheels slip under traction.
inline bool WheelsSlipping(const TMoverParameters& v) { return v.WheelSlip && v.TractiveForce != 0.0; }
/// Its brakes lock the vehicle's wheels: they slip under a brake force and no
/// tractive force while it moves.
inline bool WheelsLocked(const TMoverParameters& v) {
    return v.WheelSlip && v.BrakingForce > 0.0 && v.TractiveForce == 0.0 && !(std::fabs(v.Velocity) < WheelsStandingMs);
}

/// Which vehicles' wheels their brakes have locked, and from what speed:
/// each vehicle's highest speed (km/h) at which they were locked, 0 where
/// they never were.
struct WheelLocks {
    std::vector<double> FromKmh;
    /// Notes the present state: locked wheels are slipping ones under a
    /// brake force and no tractive force.
    void Note(const Train& train, const MotionState& motion);
    /// Vehicles whose wheels locked.
    int Vehicles() const;
    /// km/h, the highest speed any locked at.
    double BelowKmh() const;
};

/// The work of the tractive force and where it went, J: the train's kinetic
/// energy (its translation, and the turning of the wheelsets that turn with
/// it), its potential energy above the start, and the work against running
/// resistance and brakes. A wheelset that locks gives its turning energy to
/// its blocks, one that slips to the rail: both are counted with the brakes
/// and the resistance, so that
///   Traction = Kinetic + Potential + Resistance + Brakes
/// up to the integration's rounding.
struct WorkBalance {
    double TractionJ = 0.0;
    double KineticJ = 0.0;
    double PotentialJ = 0.0;
    double ResistanceJ = 0.0;
    double BrakeJ = 0.0;
};
WorkBalance WorkBalanceOf(const Train& train, const MotionState& motion, const Route& route,
                          const TrackSettings& track);
/// Kinetic plus potential energy of the train, J, its heights from the
/// route's look-ahead (RouteLookAhead::HeightAt: a route of many rows costs
/// no more).
double TrainMechanicalEnergy(const Train& train, const MotionState& motion, const Route& route,
                             const RouteLookAhead& heights, const TrackSettings& track);
/// Kinetic plus potential energy of the train, J (heights from the route).
double TrainMechanicalEnergy(const Train& train, const MotionState& motion, const Route& route,
                             const TrackSettings& track = TrackSettings{});
/// Force in the coupler behind vehicle i, N, positive in tension.
double CouplerForce(const Train& train, std::size_t i);
