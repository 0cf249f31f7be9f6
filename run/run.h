// Train runs: the loaded vehicles coupled into a train and driven along a
// route while time runs, built only on the operations of the vehicle model.
//
// Pieces, one file each: route (route.cpp), train assembly (train.cpp), the
// integration of one time step (integration.cpp), the driver (driver.cpp),
// the run that ties them together (run.cpp) and its outputs: time series,
// summary and balance speeds (results.cpp, balance.cpp).
//
// Conventions: distances in m along the route from its start, positive in the
// direction of travel; the distance of the train is the position of its
// front, the rear is the front minus the train's length and coupler gaps; speeds of the train in km/h where a member says so,
// otherwise m/s; forces in N; coupler forces positive in tension. No Qt, no
// threads: a run is advanced in slices by its caller.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mover/mover.h"

// ---------------------------------------------------------------------------
// Route
// ---------------------------------------------------------------------------

/// One stretch of the route, from StartM to the next stretch's start.
struct RouteStretch {
    double StartM = 0.0;            ///< m from the route start
    double GradientPermille = 0.0;  ///< ‰, positive climbs in the direction of travel
    double SpeedLimitKmh = 0.0;     ///< km/h, above 0
    double LineVoltageV = 0.0;      ///< V, supply voltage along the stretch
};

inline constexpr double DefaultRouteLengthM = 10000.0;   ///< m, the flat default route
inline constexpr double DefaultSpeedLimitKmh = 160.0;    ///< km/h, where the route gives no limit
inline constexpr double DefaultLineVoltageV = 3000.0;    ///< V, where the route gives no voltage
inline constexpr double MaxGradientPermille = 100.0;     ///< ‰, steeper routes are refused
inline constexpr double MinSpeedLimitKmh = 1.0;          ///< km/h, a route's lower limits are refused
inline constexpr double MaxLineVoltageV = 100000.0;      ///< V, higher voltages are refused
inline constexpr double DefaultDwellS = 30.0;            ///< s, a stop's dwell where none is given
inline constexpr double MaxDwellS = 86400.0;             ///< s, longer dwells are refused

/// A stop: the train's front comes to a stand at PositionM and stands DwellS.
struct RouteStop {
    double PositionM = 0.0;  ///< m from the route start
    double DwellS = DefaultDwellS;
};

/// A route: stretches whose starts rise from 0; it ends at the last row's
/// distance (a route of one row has no end), and the last row's values hold
/// beyond it.
struct Route {
    std::string Name;                     ///< the file name, or a description of the default
    std::vector<RouteStretch> Stretches;  ///< at least one, the first at 0 m
    double LengthM = 0.0;                 ///< m, the last row's distance; 0 for a route without end
    std::vector<RouteStop> Stops;         ///< rising positions, from the stop_dwell_s column

    /// The stretch under a distance (m); distances before 0 lie on the first.
    const RouteStretch& At(double distanceM) const;
    /// The same, searched from hint (the index of the stretch found last for
    /// something that moves forwards), which it updates: a step along a dense
    /// route costs no search.
    const RouteStretch& At(double distanceM, std::size_t& hint) const;
    /// The lowest speed limit over rearM..frontM, km/h: a train keeps a limit
    /// until its rear has left the stretch.
    double LimitOver(double rearM, double frontM) const;
    /// Height above the start at a distance, m: the gradients integrated.
    ///   h(x) = Σ over stretches before x of gradient/1000 · (length of the stretch within 0..x)
    double HeightAt(double distanceM) const;
};

/// What the driver looks ahead at along a route, worked out once per route
/// (look_ahead.cpp) so that a step costs the same whatever the number of the
/// route's rows: the places where the limit falls, and the steepest gradient
/// over any run of stretches.
class RouteLookAhead {
public:
    RouteLookAhead() = default;
    explicit RouteLookAhead(const Route& route);
    /// Indices of the stretches whose limit is lower than the one before,
    /// with their start within fromM..toM (m), in rising order.
    std::span<const std::size_t> LimitDropsWithin(const Route& route, double fromM, double toM) const;
    /// The lowest gradient (‰; a descent is negative) of stretches first..last,
    /// both included; the first's own when last is before it.
    double SteepestOver(std::size_t first, std::size_t last) const { return gradients_.Lowest(first, last); }
    /// The lowest speed limit over rearM..frontM, km/h, as Route::LimitOver.
    double LimitOver(const Route& route, double rearM, double frontM) const;
    /// Whether it was made for a route (an empty one answers nothing).
    bool Made() const { return !limits_.Empty(); }

private:
    /// The lowest of any run of values: each block of Block values has its
    /// minimum, and a table of minima over 1, 2, 4, … blocks answers a run of
    /// whole blocks with two lookups; the ends are scanned, at most Block − 1
    /// values each.
    class RangeMin {
    public:
        RangeMin() = default;
        explicit RangeMin(std::vector<double> values);
        double Lowest(std::size_t first, std::size_t last) const;
        bool Empty() const { return values_.empty(); }

    private:
        static constexpr std::size_t Block = 64;
        std::vector<double> values_;
        std::vector<std::vector<double>> levels_;  ///< levels_[k][b]: the lowest of blocks b .. b + 2^k − 1
    };
    std::vector<std::size_t> drops_;
    RangeMin gradients_;
    RangeMin limits_;
};

/// 10 km flat at DefaultSpeedLimitKmh and DefaultLineVoltageV.
Route DefaultRoute();

/// Parses route CSV: the header "distance_m,gradient_permille,speed_limit_kmh"
/// with an optional ",line_voltage_v" and an optional ",stop_dwell_s" (a
/// row with a dwell is a stop at its distance; empty: no stop), then one row
/// per stretch start, distances rising from 0 up to MaxRunDistanceM. Blank
/// lines and lines starting with '#' are skipped; a UTF-8 byte-order mark
/// before the header is passed over. False with "FILE:LINE: message" in
/// error, where characters that print as nothing are written out (\uFEFF).
bool ParseRoute(const std::string& text, const std::string& fileName, Route& route, std::string& error);
/// A stop as a user writes it: "DISTANCE_M" or "DISTANCE_M:DWELL_S" (a
/// distance above 0, a dwell of 0 to MaxDwellS; DefaultDwellS when none is
/// given); nothing for any other text.
std::optional<RouteStop> ParseStop(std::string_view text);

/// The route name that means standard input.
inline constexpr const char* RouteFromStandardInput = "-";
/// Reads a regular file (or standard input for "-") of at most 256 MB
/// (MaxTextFileSize, as a characteristics file) through the one input
/// opener and parses it as above; the reason a file cannot be read is the
/// system's ("FILE: cannot open the route: Permission denied").
bool LoadRouteFile(const std::string& fileName, Route& route, std::string& error);

// ---------------------------------------------------------------------------
// Train assembly
// ---------------------------------------------------------------------------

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
/// Total laden mass, kg.
double TrainMass(const Train& train);
/// Length over buffers at the start, m.
double TrainLength(const Train& train);

// ---------------------------------------------------------------------------
// Integration
// ---------------------------------------------------------------------------

/// The state a run keeps beside the records.
struct MotionState {
    std::vector<double> StartX;        ///< m, each vehicle's reference point at the start
    std::vector<double> Speed;         ///< m/s, each vehicle's speed at TimeS (Velocity is half a step older)
    std::vector<double> Acceleration;  ///< m/s², each vehicle's acceleration in the last step
    std::vector<double> Traction;      ///< N, each vehicle's tractive force in the last step (adhesion-limited)
    std::vector<std::size_t> StretchHint;  ///< each vehicle's route stretch in the last step, where the next search starts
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
};

/// The fixed track data of a run beside the route.
struct TrackSettings {
    double RailFriction = 0.15;  ///< rail friction coefficient, the model's default track
};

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
///    LadenMass, with the rule of rest below.
///
/// Leapfrog: Velocity holds the speed half a step back, v(n−½); the kick
///   v(n+½) = v(n−½) + a·dt,  a = NetForce / LadenMass,
/// then the drift x(n+1) = x(n) + v(n+½)·dt. It is symplectic, so the
/// coupler springs neither gain nor lose energy from the scheme, stable for
/// ω·dt < 2 (ω the stiffest coupler's angular frequency, ~30 rad/s for the
/// sample vehicles, so 0.3 at 0.01 s), and exact for a constant force.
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

/// Kinetic plus potential energy of the train, J (heights from the route).
double TrainMechanicalEnergy(const Train& train, const MotionState& motion, const Route& route);
/// Force in the coupler behind vehicle i, N, positive in tension.
double CouplerForce(const Train& train, std::size_t i);

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

/// How the driver drives: carefully (the default: one notch a second, cruise
/// on a running position) or for the minimum running time.
enum class DrivingStyle : std::uint8_t {
    Careful,  ///< one notch per NotchDelayS, cruise within HoldBandKmh below the target
    Fastest,  ///< notch as fast as current and adhesion allow, hold the limit, brake at the last moment
};

/// What the driver does; every value the model leaves open is here with its
/// default and its reason. The driver works the driving vehicle's controls
/// only through the model's control operations and commands, so they reach
/// the other powered vehicles through the relay.
struct DriverSettings {
    DrivingStyle Style = DrivingStyle::Careful;
    /// km/h the driver holds; 0: the lowest Vmax of the train's vehicles.
    double TargetSpeedKmh = 0.0;
    /// km/h below the target within which the careful driver cruises: below
    /// it he notches up, within it he holds a running position.
    double HoldBandKmh = 1.0;
    /// km/h: the fastest driver holds the limit this close below it (within
    /// half a km/h with the step's overshoot).
    double FastestBandKmh = 0.4;
    /// A: notch up only while the next position's motor current stays below
    /// this; 0: the vehicle's selected low threshold (IminSelected). When the
    /// train needs more force, the driver selects the high threshold
    /// (SelectMinCurrent), then notches on up to the relay margin.
    double NotchCurrentA = 0.0;
    /// Share of the overload relay's current (ImaxSelected, after selecting
    /// ImaxHi where the vehicle has one) kept in hand: the driver never takes
    /// a position whose current would pass (1 − share) × the relay's, and
    /// notches back when the current rises past it, so the relay never trips.
    double RelayMarginShare = 0.05;
    /// Share of the lowest scattered adhesion (0.9 of its mean) the driver
    /// asks of the wheels: a position whose force would pass it is not taken.
    double AdhesionUseShare = 1.0;
    /// s at least between two notches of the careful driver; the first notch
    /// also waits the driving vehicle's SCDelay after the main switch closed.
    double NotchDelayS = 1.0;
    /// s between notches of the fastest driver: as fast as the switchgear follows.
    double FastNotchDelayS = 0.2;
    /// s between two notches back while wheels slip.
    double SlipNotchBackS = 0.5;
    /// s after all wheels grip again before the driver notches up again.
    double AfterSlipS = 5.0;
    /// s the sand keeps running after the last slip.
    double SandAfterSlipS = 5.0;
    /// m/s²: an acceleration below this while notching is blocked counts as
    /// the train needing more force (the driver then selects the higher current).
    double NeedAccelerationMs2 = 0.02;
    /// m: at this distance the driver shuts off and applies the full brake,
    /// and the run ends when the train stands; negative: no stop.
    double BrakeAtM = -1.0;
    /// Stops, rising positions: the front comes to a stand within
    /// StopToleranceM of each, stands its dwell and goes on.
    std::vector<RouteStop> Stops;
    /// s for a brake cylinder to fill from 0 to MaxBP.
    double BrakeFillTimeS = 6.0;
    /// s for a brake cylinder to release from MaxBP to 0.
    double BrakeReleaseTimeS = 20.0;
    /// Share of MaxBP at or below which the brakes count as released: the
    /// model's blocks bear only above 5 % of MaxBP.
    double ReleasedShare = 0.05;
    /// Share of the train's full braking the careful driver plans with,
    /// keeping the rest in hand; the fastest driver plans with all of it.
    double ServiceBrakeShare = 0.7;
    /// Sanding on every powered vehicle while wheels slip and while the
    /// driver needs more than the dry rail gives.
    bool SandOnSlip = true;
};

/// m: a stop is made when the front stands within this of its position.
inline constexpr double StopToleranceM = 2.0;
/// km/h above the limit in force that counts as an overspeed.
inline constexpr double OverspeedToleranceKmh = 1.0;

/// The train's full-brake deceleration by speed, level track, worked out on
/// copies before the run: Σ brake force at full cylinder pressure plus Σ
/// running resistance, over Σ laden mass, every StepKmh from 0.
struct BrakingTable {
    double StepKmh = 2.0;
    std::vector<double> DecelerationMs2;  ///< m/s² at 0, StepKmh, 2·StepKmh, …
    std::vector<double> ResistanceMs2;    ///< m/s², the running resistance's part of it
    /// m/s² at a speed, linear between entries, the last beyond.
    double At(double speedKmh) const;
    /// m/s², the running resistance's part at a speed (as At).
    double ResistanceAt(double speedKmh) const;
};
/// The table up to topKmh (at least one entry).
BrakingTable MakeBrakingTable(const Train& train, double topKmh);
/// m a train needs to come from fromKmh down to toKmh on a gradient
/// (‰, the steepest descent ahead) with the full brake, counting the
/// build-up: the cylinders fill for fillS, taken as fillS/2 at the present
/// speed, then   s = ∫ v dv / (a(v) + g·gradient/1000)  from toKmh to fromKmh.
/// Infinite when the brakes cannot slow the train there.
double BrakingDistanceM(const BrakingTable& table, double fromKmh, double toKmh, double gradientPermille,
                        double fillS);

enum class DriverPhase : std::uint8_t {
    Prepare,  ///< waiting for the main switch to be allowed to close
    Power,    ///< notching up, holding the speed, braking for limits and stops
    Dwell,    ///< standing at a stop, brakes applied
    Brake,    ///< full brake to a stop at the brake point
    Stopped,  ///< standing after the brake
};

/// The driver's state.
/// What the driver is doing: the behaviours an engineer recognises.
enum class Behaviour : std::uint8_t {
    ReleaseAndStart,  ///< brakes off (or held on a climb until the motors pull enough), then power
    Accelerate,       ///< notching up to the current the motors allow
    Cruise,           ///< holding the target on a position
    BrakeForLimit,    ///< following the braking curve into a lower limit
    BrakeForStop,     ///< following the braking curve into a stop
    Dwell,            ///< standing at a stop
    HoldOnDescent,    ///< power off, the train brake holding the limit
    AntiSlip,         ///< notching back with sand until all wheels grip
    Stalled,          ///< the locomotives cannot move the train here
};

/// The driver's state.
struct Driver {
    DriverSettings Settings;
    DriverPhase Phase = DriverPhase::Prepare;
    Behaviour Doing = Behaviour::ReleaseAndStart;
    double RailFriction = 0.15;  ///< the track's, for the adhesion the driver counts on
    double LastNotchS = -1e9;    ///< s, time of the last controller change
    double TrainVmaxKmh = 0.0;   ///< km/h, the lowest Vmax of the train (found on the first step)
    double BrakeDemand = 0.0;    ///< 0..1, fraction of MaxBP the brake pipe asks of every cylinder
    bool StartHold = true;       ///< standing: brakes held or released before power is taken
    bool HillStart = false;      ///< released on a climb with the motors pulling: power stays on against the releasing brakes
    bool BrakingAhead = false;   ///< following the braking curve to the point below
    double AheadM = 0.0;         ///< m, the point: a lower limit or a stop (aimed a little short)
    double AheadKmh = 0.0;       ///< km/h, the speed to have come down to there
    bool AheadIsStop = false;
    bool MovedSinceHold = false; ///< moved since the brakes were last released
    bool Stalled = false;        ///< the locomotives cannot move the train here; the brakes hold it
    /// 0: notching to NotchCurrentA; 1: the high low-threshold selected;
    /// 2: notching up to the relay margin (ImaxHi selected where there is one).
    int CurrentLevel = 0;
    double LevelSinceS = 0.0;    ///< s, when the notching current last changed
    double NeedSinceS = -1.0;    ///< s, since when notching is blocked while the train needs more; negative: not
    double NextBlockCheckS = 0.0;  ///< s, when a blocked next position is looked at again
    double LastSlipS = -1e9;     ///< s, the last step on which a powered vehicle's wheels slipped
    bool SandForForce = false;   ///< sanding because the driver needs more than the dry rail gives
    double HoldIntegral = 0.0;   ///< the integral part of the brake demand holding a descent
    bool StartChecked = false;   ///< whether the locomotives can move the train was looked at for this start
    int RestartsHere = 0;        ///< restarts from a stand within RestartPlaceM of RestartAtM
    double RestartAtM = -1e9;
    std::size_t NextStop = 0;    ///< index into Settings.Stops of the next stop
    double DwellUntilS = 0.0;    ///< s, end of the present dwell
    BrakingTable Braking;        ///< made on the first step
    RouteLookAhead LookAhead;    ///< made on the first step
    double TrainMassKg = 0.0;    ///< made on the first step
    std::string StallReason;     ///< why the train cannot move, in figures, once Stalled
};

/// The lowest adhesion the model's scatter gives, as a share of its mean:
/// ScatteredAdhesion never gives less than 0.9 of the base.
inline constexpr double LowestAdhesionShare = 0.9;
/// A copy of a record whose couplers reach no other vehicle.
TMoverParameters LooseVehicleCopy(const TMoverParameters& v);
/// Force (N, its size) and motor current (A, one branch) a vehicle gives at
/// controller positions, worked out on copy in its present state (wheel
/// speed) through the model's ComputeTractiveForce at lineVoltage, with the
/// main switch on, the direction forward and the relay reset; random faults
/// are kept out.
struct PositionPull {
    double ForceN = 0.0;
    double CurrentA = 0.0;
};
PositionPull PullAtPositions(TMoverParameters& copy, int main, int secondary, double lineVoltage);
/// The adhesion the driver counts on for a vehicle at a speed, N: the lowest
/// of the model's scatter, on the dry rail or sanded,
///   A = AdhesionUseShare · 0.9 · AdhesionBase(v, f, no slip, sanding) · m · g.
double UsableAdhesionN(const TMoverParameters& v, const DriverSettings& settings, double railFriction,
                       double speedKmh, bool sanding);
/// The largest current the driver takes below a relay threshold, A:
/// (1 − RelayMarginShare) · relayCurrent; infinite without a threshold.
double RelayMarginA(const DriverSettings& settings, double relayCurrent);

/// The target speed in effect, km/h: the setting (clamped to the train's
/// lowest Vmax) and the lowest speed limit under the train, rearM..frontM.
double TargetSpeedKmh(const Driver& driver, const Train& train, const Route& route, double rearM, double frontM);
/// The lowest Vmax of the train's vehicles, km/h.
double LowestVmaxKmh(const Train& train);
/// What the train needs to move on where it stands, N: the gradient force
/// (m·g·gradient/1000 under each vehicle) plus the running resistance of the
/// last step (the starting resistance at a stand).
double ForceNeededToMoveN(const Train& train, const Route& route);
/// Acts once before a step: the main switch and direction, the brakes held
/// at the start, notching, holding the limit (shutting off, then braking),
/// braking in time for a lower limit or a stop ahead, the dwell, the brake
/// point; then moves every brake cylinder toward BrakeDemand × MaxBP at the
/// fill or release rate.
void DriveStep(Driver& driver, Train& train, const MotionState& motion, const Route& route, double dt);
/// A braking curve the driver plans with: the speeds from which the train
/// comes down in time to a lower limit or a stop, with ServiceBrakeShare of
/// its full braking (the table of the driver's first step), the build-up from
/// released cylinders and the reaction time counted, and the steepest descent
/// before the point.
struct BrakingCurve {
    std::vector<std::pair<double, double>> Points;  ///< (m, km/h): distance rising, speed falling to the aim
    bool ToStop = false;
};
/// km/h between the points of a braking curve.
inline constexpr double BrakingCurveStepKmh = 2.0;
/// The curves into every lower limit of the route and every stop of the
/// driver up to endM, from the limit before the point (at most topKmh); none
/// before the driver's first step.
std::vector<BrakingCurve> PlannedBrakingCurves(const Driver& driver, const Route& route, double endM, double topKmh);
/// The driving vehicle's controls through its command interpreter: the
/// command runs on the driving vehicle and relays itself along the train.
bool SendCommand(TMoverParameters& driving, const std::string& name, double value);

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

/// How a run ends: at the first of UntilSpeedKmh and the end of the
/// distance; DistanceM replaces the route's end (DefaultRouteLengthM on a
/// route without end) and TimeS, given alone, lets the run go on past it (the
/// last stretch holds beyond). Every run has an end: there is no other limit.
struct RunLimits {
    double UntilSpeedKmh = 0.0;  ///< km/h, end on reaching it; 0: not used
    double DistanceM = 0.0;      ///< m, end after it; 0: not used
    double TimeS = 0.0;          ///< s, end after it; 0: not used
    double StallTimeS = 120.0;   ///< s standing while the driver switches on or powers before the run gives up
};

inline constexpr double MaxRunDistanceM = 1.0e7;  ///< m, the longest distance or route a run takes: 10,000 km
inline constexpr double MaxRunTimeS = 7.0 * 86400.0;  ///< s, the longest --time: a week
inline constexpr double DefaultSampleIntervalS = 0.1;  ///< s between rows of the time series
inline constexpr double MaxSampleIntervalS = 3600.0;   ///< s, the longest interval between rows

inline constexpr double DefaultTimeStep = 0.01;  ///< s

struct RunSettings {
    double Dt = DefaultTimeStep;       ///< s, time step (AutomaticTimeStep chooses one for a train)
    double SampleIntervalS = DefaultSampleIntervalS;  ///< s between rows, rounded to whole steps (at least one)
    std::uint64_t Seed = 20240917u;    ///< seed of the run's random source (adhesion scatter)
    /// Speeds whose time and distance the summary gives; empty: every 10 km/h
    /// up to the end speed (--until-speed, else the target at the start).
    /// The summary lists the marks reached and the first one not reached.
    std::vector<double> SpeedMarksKmh;
    RunLimits Limits;
    TrackSettings Track;
    DriverSettings Driving;
};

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
/// A value of a vehicle that a run cannot use (a mass, wheel diameter,
/// length, coupler stiffness or spring range that is not positive; a
/// negative air drag, force limit, damping, resistance or motor-table value),
/// as "FILE (vehicle N): KEY=VALUE: why"; or a coupled pair whose springs
/// no step of MinTimeStep or more can follow; empty when the train can run.
std::string TrainRunProblem(const Train& train);

/// m where a run with these limits ends by distance: DistanceM, else the
/// route's end (DefaultRouteLengthM on a route without one); infinite when
/// it ends by time alone.
double RunEndDistanceM(const RunLimits& limits, const Route& route);
/// The stops a run serves: those asked for and the route's own, in rising order.
std::vector<RouteStop> StopsOfRun(const DriverSettings& driving, const Route& route);
/// Checks settings against the train and the route: the time step lies in
/// [MinTimeStep, MaxTimeStep] and within CouplerStepLimit, every number is
/// finite and in range, every stop can be served (more than StopToleranceM
/// ahead of the front at the start, within the run's end, no two within
/// StopToleranceM), the brake point lies within the end, and an end speed can be reached (it is at most the
/// target, the train's lowest Vmax and the highest limit of the route up to
/// the run's end). Empty when all is well, else the message.
std::string CheckRunSettings(const RunSettings& settings, const Train& train, const Route& route);

enum class RunEnd : std::uint8_t {
    Running,
    ReachedSpeed,
    ReachedDistance,
    ReachedTime,
    Stopped,          ///< stood after the brake application
    CannotStart,      ///< stood for StallTimeS from the start while the driver tried to go
    Stalled,          ///< came to a stand under power and was braked there
    NoControl,        ///< the driving vehicle cannot be switched on
    NotFinite,        ///< the model gave a force, speed or position that is not a number
    SpeedNotReached,  ///< came to the end of the distance before the end speed
    Overspeed,        ///< ran more than RunawayKmh above the limit for more than RunawayS
};

/// km/h above the limit in force, and s, past which a run is not completed
/// whatever the cause (the brakes cannot hold a descent, say).
inline constexpr double RunawayKmh = 5.0;
inline constexpr double RunawayS = 10.0;

/// The run went as asked: it ended at the route's end, a distance, a time, a
/// speed or a stand at the brake point.
bool RunCompleted(RunEnd end);

/// One row of the time series.
struct RunSample {
    double TimeS = 0.0;
    double DistanceM = 0.0;              ///< m, the front
    double SpeedKmh = 0.0;
    double AccelerationMs2 = 0.0;
    std::int32_t MainPosition = 0;       ///< the driving vehicle's main controller
    std::int32_t SecondaryPosition = 0;  ///< the driving vehicle's secondary controller
    double MotorCurrentA = 0.0;          ///< the driving vehicle's motor current
    double TractiveForceN = 0.0;         ///< the whole train's
    double BrakingForceN = 0.0;          ///< the whole train's
    std::vector<double> CouplerForceN;   ///< per coupler, front to rear, tension positive
    std::vector<double> CouplerGapM;     ///< per coupler, m, negative: buffers compressed
    bool WheelSlip = false;              ///< the driving vehicle's wheels slip
    std::int32_t SlippingVehicles = 0;   ///< powered vehicles whose wheels slip under traction
    std::int32_t LockedVehicles = 0;     ///< vehicles whose wheels are locked by their brakes
};

/// The first moment a speed was reached.
struct SpeedMark {
    double SpeedKmh = 0.0;
    std::optional<double> TimeS;
    std::optional<double> DistanceM;
};

/// The largest coupler force of one sign and where it was.
struct CouplerPeak {
    double ForceN = 0.0;       ///< N, tension positive, compression negative
    std::size_t Coupler = 0;   ///< 1-based: the coupler behind vehicle Coupler
    double TimeS = 0.0;
    double DistanceM = 0.0;
};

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

/// The rows of a run kept for its charts, in bounded memory: every row while
/// there are fewer than 2 × Budget, then every second, fourth … row (the
/// interval doubles whenever the kept rows reach 2 × Budget), and always the
/// run's last row. Each kept row is a row of the run, unchanged.
class ReducedSeries {
public:
    static constexpr std::size_t Budget = 4096;
    void Add(const RunSample& sample);
    /// The kept rows in order; the last is the last row added.
    const std::vector<RunSample>& Rows() const { return rows_; }
    /// Rows of the run per kept row.
    std::int64_t Stride() const { return stride_; }

private:
    std::vector<RunSample> rows_;
    std::int64_t stride_ = 1;
    std::int64_t added_ = 0;
    bool lastIsExtra_ = false;  ///< the last row is kept only because it is the last
};

/// Receives every row of the time series as the run makes it.
using SampleSink = std::function<void(const RunSample&)>;

/// A stretch of running above the limit in force.
struct Overspeed {
    double StartM = 0.0;       ///< m, the front when it began
    double EndM = 0.0;
    double StartS = 0.0;
    double DurationS = 0.0;
    double LimitKmh = 0.0;
    double TopSpeedKmh = 0.0;  ///< the highest speed within it
};

/// A stop made: arrival and departure.
struct StopRecord {
    double PositionM = 0.0;    ///< m, where it was asked
    double StoodAtM = 0.0;     ///< m, where the front stood
    double ArrivalS = 0.0;
    std::optional<double> DepartureS;  ///< none when the run ended there
};

/// A section of the timetable: from the start or a stop to the next stop or
/// the run's end.
struct TimetableSection {
    double FromM = 0.0;
    double ToM = 0.0;
    double RunningTimeS = 0.0;  ///< s from departure to arrival
    double EnergyKWh = 0.0;     ///< drawn on the way
};

struct StopResult {
    double FromSpeedKmh = 0.0;
    double DistanceM = 0.0;
    double TimeS = 0.0;
    bool Stopped = false;  ///< false: did not stand within the time allowed
};

struct RunSummary {
    RunEnd End = RunEnd::Running;
    std::string EndMessage;             ///< in plain words
    double TimeS = 0.0;
    double DistanceM = 0.0;
    double TopSpeedKmh = 0.0;
    std::string TrainName;              ///< type names in order, repeats counted: "loco + 10 × wagon"
    std::string RouteName;
    double TrainMassKg = 0.0;
    double TrainLengthM = 0.0;
    std::size_t VehicleCount = 0;
    double TargetSpeedKmh = 0.0;
    DrivingStyle Style = DrivingStyle::Careful;
    /// s from the driver's first action to the train's first motion; the
    /// speed marks and the running time over the route count from that motion.
    std::optional<double> DepartureS;
    double TrainVmaxKmh = 0.0;           ///< the lowest Vmax of the train
    double TimeStepS = 0.0;              ///< s, the step the run took
    std::string TimeStepLimit;           ///< what the couplers allow, in words; empty for one vehicle
    std::vector<SpeedMark> Marks;
    std::optional<double> RouteTimeS;   ///< s to run the route's length
    double RouteLengthM = 0.0;
    std::optional<CouplerPeak> MaxTension;
    std::optional<CouplerPeak> MaxCompression;
    /// The level and the steepest gradients run on (at most MaxBalanceGradients
    /// besides the level), in rising order.
    std::vector<BalanceResult> Balance;
    std::size_t GradientsRunOn = 0;      ///< distinct gradients but the level under the front during the run
    std::vector<Overspeed> Overspeeds;   ///< where the train ran above the limit in force
    std::vector<StopRecord> Stops;       ///< stops made
    std::vector<TimetableSection> Sections;  ///< start → stops → end
    std::vector<std::string> Notes;      ///< what the run changed of what was asked, in words
    double BrakeWorkKWh = 0.0;
    double ResistanceWorkKWh = 0.0;      ///< work against running resistance
    double KineticEnergyKWh = 0.0;       ///< at the end
    double PotentialEnergyKWh = 0.0;     ///< at the end, above the start
    std::optional<StopResult> BrakeStop; ///< the run's own brake application
    std::optional<StopResult> StopTest;  ///< a full brake from the run's last speed, on a copy
    double LineEnergyKWh = 0.0;
    double TractionWorkKWh = 0.0;
};

/// A run in progress. Advance it in slices; it installs its own random source
/// (seeded from the settings, the model's kind of generator) only while it
/// steps, so the process-wide source is left as it was.
class TrainRun {
public:
    /// settings must have passed CheckRunSettings. sink, when given, receives
    /// every row of the time series as it is made, the first one here.
    TrainRun(Train train, Route route, const RunSettings& settings, SampleSink sink = {});

    /// Runs up to steps time steps; false once the run has ended.
    bool Advance(std::int64_t steps);
    bool Finished() const { return end_ != RunEnd::Running; }
    /// 0..1, the larger of the time, distance and speed fractions reached.
    double Progress() const;
    /// m where the run ends by distance; infinite when it ends only by time.
    double EndDistanceM() const { return endDistance_; }
    /// The summary after the run has ended: balance speeds (each gradient
    /// worked out once, then kept) and the stop test run on copies.
    RunSummary Summarise() const;

    /// The rows kept for charts (see ReducedSeries): every row of a short run.
    const std::vector<RunSample>& Samples() const { return series_.Rows(); }
    const Train& CurrentTrain() const { return train_; }
    const MotionState& Motion() const { return motion_; }
    const Route& RunRoute() const { return route_; }
    const Driver& RunDriver() const { return driver_; }

private:
    void Step();
    void Record();
    RunSample Sample() const;
    void EndRun(RunEnd end, std::string message);
    void TrackStops(DriverPhase before);
    /// Where a section of the timetable began: the start or a departure.
    struct SectionStart {
        double FromM = 0.0;
        double TimeS = 0.0;
        double LineEnergyJ = 0.0;
    };
    /// The section from start to the train's present state.
    TimetableSection SectionToHere(const SectionStart& start) const;
    void TrackOverspeed(double limitKmh, double speedKmh, double dt);
    void TrackTraction(double time);
    std::string WhereOnTheRoute(double frontM) const;
    std::string NeedAndHave() const;
    std::string WhyOverspeed(double limitKmh, double speedKmh) const;

    /// s over which a stall names the largest tractive force the train gave.
    static constexpr double TractionWindowS = 60.0;
    /// km/h between the speed marks made when none are asked for.
    static constexpr double MarkStepKmh = 10.0;
    /// The speed of mark k (0-based) and how many there are.
    double MarkSpeed(std::size_t k) const;
    std::size_t MarkCount() const;
    void TrackMarks(double speedKmh, double time, double distance);
    void TrackGradients();

    Train train_;
    Route route_;
    RunSettings settings_;
    MotionState motion_;
    Driver driver_;
    std::mt19937_64 random_;
    SampleSink sink_;
    ReducedSeries series_;
    std::vector<SpeedMark> marks_;        ///< the marks reached, in rising order
    std::vector<double> markSpeeds_;      ///< the marks asked for; empty: every MarkStepKmh up to markTopKmh_
    double markTopKmh_ = 0.0;
    std::size_t gradientStretch_ = 0;     ///< the stretch under the front
    std::map<double, double> gradientsRun_;  ///< gradient ‰ run on → line voltage of its first stretch
    mutable std::map<double, BalanceResult> balanceCache_;
    std::optional<CouplerPeak> maxTension_;
    std::optional<CouplerPeak> maxCompression_;
    std::optional<double> routeTime_;
    std::optional<StopResult> brakeStop_;
    std::vector<Overspeed> overspeeds_;
    bool overspeeding_ = false;
    double runawayS_ = 0.0;  ///< s of the present overspeed spent more than RunawayKmh above the limit
    std::optional<double> departure_;  ///< s, the first motion
    double frontStoodS_ = 0.0;         ///< s, the last step at which the front stood, until the departure
    /// m the front moves before the train counts as departed.
    static constexpr double DepartureMovedM = 0.05;
    std::vector<StopRecord> stops_;
    std::vector<TimetableSection> sections_;  ///< the sections ended at a stop
    std::optional<SectionStart> sectionStart_ = SectionStart{};  ///< none while standing at a stop
    std::vector<std::string> notes_;
    std::deque<std::pair<double, double>> recentTraction_;  ///< (s, N), falling values
    double brakeStartDistance_ = 0.0;
    double brakeStartTime_ = 0.0;
    double topSpeedKmh_ = 0.0;
    double standingSince_ = -1.0;  ///< s, since when the train stands with power on; negative: it does not
    bool hasMoved_ = false;
    std::int64_t steps_ = 0;
    std::int64_t sampleEvery_ = 1;
    double endDistance_ = 0.0;
    RunEnd end_ = RunEnd::Running;
    std::string endMessage_;
};

/// km/h below the target within which its speed mark counts as reached.
inline constexpr double TargetMarkToleranceKmh = 0.5;

/// Stands-still speed of a train, km/h: below it the train counts as standing.
inline constexpr double StandingSpeedKmh = 0.1;

/// Gradients besides the level whose balance speed a summary gives: the
/// steepest run on.
inline constexpr std::size_t MaxBalanceGradients = 6;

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
/// The driver's notching current, A (the setting or the driving vehicle's IminSelected).
double NotchCurrentOf(const DriverSettings& settings, const TMoverParameters& driving);
/// A full brake application from the train's present state, on a copy: the
/// controllers to 0, every cylinder filled at the driver's rate, until it
/// stands (at most maxTimeS).
StopResult StopTest(const Train& train, const MotionState& motion, const Route& route, const RunSettings& settings,
                    double maxTimeS);

// ---------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------

/// CSV: time_s,distance_m,speed_kmh,acceleration_ms2,main_position,
/// secondary_position,motor_current_a,tractive_force_n,braking_force_n, then
/// coupler_N_force_n,coupler_N_gap_m per coupler, then wheel_slip. Numbers
/// are the shortest text that reads back as the same double; time_s is
/// rounded to the microsecond first, so steps of 0.01 s read 503.9, not
/// 503.90000000000003.
std::string SeriesCsvHeader(std::size_t couplers);
/// One row, with its line end, appended to out.
void AppendSeriesCsvRow(std::string& out, const RunSample& sample, std::size_t couplers);
/// The header and every row.
std::string SeriesCsv(const std::vector<RunSample>& samples, std::size_t couplers);
/// The summary in readable lines, one fact per line.
std::string SummaryText(const RunSummary& summary);
/// The summary as a JSON object.
std::string SummaryJson(const RunSummary& summary);
/// A run in progress in words: "0:12:05 simulated, 14.3 km, 23 % done, 1,350
/// simulated s per s" (the last part only when wallSeconds is above 0).
std::string ProgressText(const TrainRun& run, double wallSeconds);
/// "reached 80 km/h", "cannot start", ... for an end.
const char* RunEndWord(RunEnd end);
/// "careful", "fastest".
const char* DrivingStyleWord(DrivingStyle style);
