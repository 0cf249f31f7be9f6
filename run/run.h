// A train run (run.cpp): the loaded vehicles coupled into a train and driven
// along a route while time runs, built only on the operations of the vehicle
// model; what it records and how it ends.
//
// Its pieces, a header each: the route (route.h), train assembly (train.h),
// the time step (time_step.h), the integration of one step (integration.h),
// the driver (driver.h) with his look-ahead (look_ahead.h) and braking
// (braking.h), what a train can do (balance.h), what the run observes
// (observer.h) and its outputs (results.h). This header includes them all.
//
// Conventions: distances in m along the route from its start, positive in the
// direction of travel; the distance of the train is the position of its
// front, the rear is the front minus the train's length and coupler gaps;
// speeds of the train in km/h where a member says so, otherwise m/s; forces
// in N; coupler forces positive in tension. No Qt, no threads: a run is
// advanced in slices by its caller.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mover/mover.h"
#include "run/balance.h"
#include "run/braking.h"
#include "run/driver.h"
#include "run/integration.h"
#include "run/look_ahead.h"
#include "run/observer.h"
#include "run/route.h"
#include "run/time_step.h"
#include "run/train.h"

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

inline constexpr double MaxRunTimeS = 7.0 * 86400.0;  ///< s, the longest --time: a week
inline constexpr double DefaultSampleIntervalS = 0.1;  ///< s between rows of the time series
inline constexpr double MaxSampleIntervalS = 3600.0;   ///< s, the longest interval between rows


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
    Unstable,         ///< the work balance drifted or stopped being finite: the step is too long for the train
    WorkAboveEnergy,  ///< a vehicle's tractive force did more work than the energy it drew
};

/// What the run's watchdog allows the work balance to drift, and a vehicle's
/// tractive work to pass the energy it drew: WatchShare of the work plus
/// WatchAllowanceJ, checked every WatchIntervalS of simulated time and at the end.
inline constexpr double WatchShare = 0.01;
inline constexpr double WatchAllowanceJ = 3.6e6;  ///< J, 1 kWh
inline constexpr double WatchIntervalS = 1.0;     ///< s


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
    double PowerDrawnW = 0.0;            ///< W, drawn by the powered vehicles
    Behaviour Doing = Behaviour::ReleaseAndStart;  ///< what the driver did before the step (not in the CSV)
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
    int LockedVehicles = 0;              ///< vehicles whose wheels their brakes locked during the run
    double LockedBelowKmh = 0.0;         ///< km/h, the highest speed any of them locked at
    double LineEnergyKWh = 0.0;
    double TractionWorkKWh = 0.0;
    EnergyParts Energy;                  ///< where the energy drawn went
    bool RotatingMasses = true;          ///< the wheelsets' inertia counted
    double MassFactor = 1.0;             ///< the train's: (Σ m + Σ m_rot) / Σ m
    /// Each vehicle type's mass factor, in the order of the train, once a type.
    std::vector<std::pair<std::string, double>> VehicleMassFactors;
    /// Driven to a plan: the energy the fastest driver draws over the run,
    /// and (an economical run) the linear driver to the same plan, kWh.
    std::optional<double> FastestEnergyKWh;
    std::optional<double> LinearEnergyKWh;
};

/// A run in progress. Advance it in slices; it installs its own random source
/// (seeded from the settings, the model's kind of generator) as the calling
/// thread's only while it steps, so the process-wide source is left as it
/// was and runs in several threads each draw from their own.
class TrainRun {
public:
    /// settings must have passed CheckRunSettings. sink, when given, receives
    /// every row of the time series as it is made, the first one here.
    TrainRun(Train train, Route route, const RunSettings& settings, SampleSink sink = {});

    /// Runs up to steps time steps; false once the run has ended.
    bool Advance(std::int64_t steps);
    bool Finished() const { return end_ != RunEnd::Running; }
    /// How the run ended; Running while it goes.
    RunEnd End() const { return end_; }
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

    /// A copy of the run in its present state, which runs on exactly as the
    /// run would (its generator's state copied too), without the sink.
    TrainRun Copy() const;
    /// Sets how the driver drives section index of the timetable (see
    /// DriverSettings::Sections), before it begins.
    void SetSectionDriving(std::size_t index, const SectionDriving& driving);
    /// The sections of the timetable ended so far (at a stop).
    std::size_t SectionsEnded() const { return observer_.SectionsEnded(); }
    /// The sections so far, the last up to the present state while the run goes.
    std::vector<TimetableSection> Sections() const { return observer_.Sections(motion_); }

private:
    struct CopyOf {};
    TrainRun(const TrainRun& run, CopyOf);
    void Step();
    void Record();
    RunSample Sample() const;
    void EndRun(RunEnd end, std::string message);
    void Watch();
    std::string LivelyCoupler() const;
    std::string WhereOnTheRoute(double frontM) const;
    std::string NeedAndHave() const;
    std::string WhyOverspeed(double limitKmh, double speedKmh) const;

    Train train_;
    Route route_;
    RunSettings settings_;
    MotionState motion_;
    Driver driver_;
    std::mt19937_64 random_;
    SampleSink sink_;
    ReducedSeries series_;
    RunObserver observer_;
    mutable std::map<double, BalanceResult> balanceCache_;
    std::optional<StopResult> brakeStop_;
    WheelLocks brakeLocks_;  ///< during the run's own brake application
    std::vector<std::string> notes_;
    double brakeStartDistance_ = 0.0;
    double brakeStartTime_ = 0.0;
    double standingSince_ = -1.0;  ///< s, since when the train stands with power on; negative: it does not
    bool hasMoved_ = false;
    std::int64_t steps_ = 0;
    std::int64_t sampleEvery_ = 1;
    std::int64_t watchEvery_ = 1;   ///< steps between the watchdog's checks
    double startEnergyJ_ = 0.0;     ///< J, the train's kinetic and potential energy at the start
    double endDistance_ = 0.0;
    RunEnd end_ = RunEnd::Running;
    std::string endMessage_;
};


/// Gradients besides the level whose balance speed a summary gives: the
/// steepest run on.
inline constexpr std::size_t MaxBalanceGradients = 6;

#include "run/results.h"
