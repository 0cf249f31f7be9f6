// The driver of a run (driver.cpp): his settings, his state, and the
// operations through which he works the driving vehicle's controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "mover/mover.h"
#include "run/braking.h"
#include "run/integration.h"
#include "run/look_ahead.h"
#include "run/route.h"
#include "run/train.h"

/// Stands-still speed of a train, km/h: below it the train counts as standing.
inline constexpr double StandingSpeedKmh = 0.1;


/// How the driver drives: carefully (the default: one notch a second, cruise
/// on a running position), for the minimum running time, or to a planned
/// time per section (economical or linear: as the fastest driver, with each
/// section's SectionDriving).
enum class DrivingStyle : std::uint8_t {
    Careful,     ///< one notch per NotchDelayS, cruise within HoldBandKmh below the target
    Fastest,     ///< notch as fast as current and adhesion allow, hold the limit, brake at the last moment
    Economical,  ///< to the plan: a cruise cap and coasting ahead of braking points, descents and the end
    Linear,      ///< to the plan: every speed the fastest driver holds scaled by one share
};

/// The styles that notch, hold and brake as the fastest driver does.
inline bool DrivesAsFastest(DrivingStyle style) { return style != DrivingStyle::Careful; }

/// How the driver drives one section of the timetable (from the start or a
/// stop to the next stop or the run's end) to meet its planned time; the
/// defaults drive it as the fastest driver does.
struct SectionDriving {
    /// Share of the target in effect (the limit, the train's Vmax) that the
    /// driver holds, under power and with the brakes on a descent alike.
    double SpeedShare = 1.0;
    /// km/h the driver takes power up to at most; above it he takes no power
    /// but lets a descent run on up to the target in effect. 0: none.
    double CapKmh = 0.0;
    /// 0..1: the driver coasts (power off, no brakes) where coasting from
    /// here reaches the braking curve of the next lower limit or stop, or,
    /// over a descent, the present speed again, before the speed falls
    /// below (1 − CoastShare) of the present speed. 0: never.
    double CoastShare = 0.0;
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
    /// Economical and linear driving: each section's driving, by its index
    /// (the section before stop k is k, the one after the last stop
    /// Stops.size()); a section beyond the list is driven as the fastest driver.
    std::vector<SectionDriving> Sections;
    // Coasting.
    /// s between the driver's looks at whether to coast: he works out the
    /// coasting ahead from the braking table and the route, and where the
    /// answer will change before his next look, he starts coasting at the
    /// step it changes (found from the trend of the last two looks).
    double CoastCheckS = 0.5;
    /// s per step of his reckoning of the coasting ahead.
    double CoastReckonStepS = 1.0;
    /// s: the longest coasting he reckons ahead.
    double CoastReckonMostS = 900.0;

    // Braking ahead.
    /// km/h the driver aims below a lower limit ahead, so that the front enters it at or below the limit.
    double LimitMarginKmh = 1.0;
    /// s of reaction: a point ahead is braked for this much earlier.
    double ReactionS = 1.0;
    /// m/s², the weakest braking the look-ahead considers: points beyond what it needs are not looked at.
    double LookAheadBrakingMs2 = 0.05;
    /// m/s²: below this the brake is taken as still building up, and the driver asks for all of it.
    double MinFollowedBrakingMs2 = 0.05;
    /// m: the driver aims this far short of a stop, within its tolerance.
    double StopAimShortM = 0.5;
    // Drawing up to a stop.
    /// m before a stop from which the driver draws up slowly.
    double CreepFromM = 200.0;
    /// km/h per m left to the stop while drawing up (10 km/h at 100 m) ...
    double CreepKmhPerM = 0.1;
    /// ... at most this, km/h ...
    double CreepSpeedKmh = 10.0;
    /// ... and at least this, km/h, so the train gets there.
    double CreepLowestKmh = 3.0;
    // Holding the target.
    /// km/h above the aim at which power goes off at once, within the overspeed tolerance.
    double ShutOffAboveKmh = 0.8;
    /// s the driver looks ahead at the present acceleration when nearing the aim.
    double AnticipationS = 2.0;
    // Holding a descent with the brakes.
    /// km/h below the aim at which the brakes holding a descent are let go ...
    double DescentReleaseBelowKmh = 2.0;
    /// ... while the train gains less than this, m/s².
    double DescentReleaseGainMs2 = 0.1;
    /// km/h below the aim that the brakes holding a descent aim at.
    double DescentAimBelowKmh = 0.5;
    /// Brake demand per km/h of speed error: the proportional part.
    double DescentGainPerKmh = 0.3;
    /// Brake demand per km/h·s of speed error: the integral part, which finds the pressure that holds ...
    double DescentIntegralPerKmhS = 0.05;
    /// ... and at most this much of the demand, either way.
    double DescentIntegralMost = 0.5;
    // Notching and stalls.
    /// s after a blocked notch before the next position is looked at again.
    double NotchRecheckS = 0.2;
    /// m: restarts from a stand within this distance of each other count as one place.
    double RestartPlaceM = 5.0;
    /// Restarts at one place after which the train counts as stalled there.
    int MaxRestartsHere = 3;
};

/// m: a stop is made when the front stands within this of its position.
inline constexpr double StopToleranceM = 2.0;
/// km/h above the limit in force that counts as an overspeed.
inline constexpr double OverspeedToleranceKmh = 1.0;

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
    Coast,            ///< power off and no brakes, ahead of a braking point or a descent
};

/// The driver's state.
struct Driver {
    DriverSettings Settings;
    DriverPhase Phase = DriverPhase::Prepare;
    Behaviour Doing = Behaviour::ReleaseAndStart;
    double RailFriction = 0.15;  ///< the track's, for the adhesion the driver counts on
    bool RotatingMasses = true;  ///< the wheelsets' inertia counts (TrackSettings::RotatingMasses)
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
    bool Sanding = false;        ///< the sanding he last asked of every powered vehicle
    bool BrakesOff = false;      ///< every cylinder released, and no brake asked since
    std::vector<std::size_t> Powered;  ///< the train's powered vehicles (made on the first step)
    double HoldIntegral = 0.0;   ///< the integral part of the brake demand holding a descent
    bool StartChecked = false;   ///< whether the locomotives can move the train was looked at for this start
    int RestartsHere = 0;        ///< restarts from a stand within RestartPlaceM of RestartAtM
    double RestartAtM = -1e9;
    std::size_t NextStop = 0;    ///< index into Settings.Stops of the next stop
    double DwellUntilS = 0.0;    ///< s, end of the present dwell
    BrakingTable Braking;        ///< made on the first step
    RouteLookAhead LookAhead;    ///< made on the first step
    std::string StallReason;     ///< why the train cannot move, in figures, once Stalled
    // Coasting (economical driving).
    bool Coasting = false;       ///< coasting since CoastFromKmh
    double CoastFromKmh = 0.0;   ///< km/h, the speed coasting began at
    double NextCoastCheckS = 0.0;  ///< s, the next look at whether to coast
    double CoastAtS = -1.0;      ///< s, when coasting is to begin between two looks; negative: not foreseen
    double LastMarginMs = 0.0;   ///< m/s, the coasting margin of the last look
    double LastMarginS = -1.0;   ///< s, when it was worked out; negative: none since coasting was last ruled out
    double EndM = 0.0;           ///< m where the run ends by distance (infinite: by time alone)
};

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

/// The section of the timetable the driver is in (the index into
/// Settings.Sections) and how he drives it.
SectionDriving SectionDrivingOf(const Driver& driver);
/// m/s: how far coasting from (frontM, speedKmh) stays above the floor
/// (1 − share) × refKmh before it reaches the braking curve of the next lower
/// limit or stop, or refKmh again over a descent: the lowest speed on the
/// way less the floor (minus the floor when it reaches neither before the
/// run's end, a stand or CoastReckonMostS). Coasting is chosen where it is 0
/// or more. The coasting is reckoned from the braking table's running
/// resistance and the gradient under the front.
double CoastingMarginMs(const Driver& driver, const Route& route, double frontM, double speedKmh, double refKmh,
                        double share);

/// The driver's notching current, A (the setting or the driving vehicle's IminSelected).
double NotchCurrentOf(const DriverSettings& settings, const TMoverParameters& driving);
