// A run: the driver and the integration stepped together, the time series
// recorded, the ends of a run detected, and the summary gathered.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <utility>

#include "run/run.h"
#include "text/number_text.h"

namespace {

// s a stop test may last before it gives up.
constexpr double StopTestTimeS = 600.0;

// Step calls this for each vehicle once the train's sums have stopped being finite, to name the
// first vehicle at fault. isfinite refuses infinities as well as NaN, so an overflowed force
// counts too.
bool Finite(const TMoverParameters& v) {
    return std::isfinite(v.NetForce) && std::isfinite(v.Velocity) && std::isfinite(v.Position.X) &&
           std::isfinite(v.DrivingForce) && std::isfinite(v.RetardingForce);
}

// "1,234 m": whole metres with thousands separated.
std::string Metres(double metres) {
    // The digits come from the rounded absolute value and the sign is put back at the end, so the
    // grouping never has to step over a minus.
    std::string digits = std::to_string(TruncateToInt<std::int64_t>(std::round(std::fabs(metres))));
    // Commas go in from the right: "1234567" has 7 digits, so the first goes in at 4 ("1234,567")
    // and the next at 1 ("1,234,567"). The index is signed because a number of one or two digits
    // starts below 0 and must skip the loop; an unsigned one would wrap round to a huge position.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    // round takes halves away from zero, so -0.5 m reads "-1 m" while -0.4 m reads "0 m" and not
    // "-0 m". The sign test has to match that rounding.
    return (metres <= -0.5 ? "-" : "") + digits + " m";
}

}  // namespace

// True for the ends a run was asked to come to. Watch relies on it: these ends may still be
// replaced by a failed energy balance, the others keep their reason. A new RunEnd value counts as
// not completed until it is added here.
bool RunCompleted(RunEnd end) {
    return end == RunEnd::ReachedSpeed || end == RunEnd::ReachedDistance || end == RunEnd::ReachedTime ||
           end == RunEnd::Stopped;
}

// The first limit that is set decides: a distance, then a time, then the route's own length, then
// the default length. With a time of 600 s and no distance on a 10 km route the answer is
// infinity, so the run may go on past the last row until its time is up. Callers must therefore be
// ready for an infinite end; Progress tests for it.
double RunEndDistanceM(const RunLimits& limits, const Route& route) {
    return limits.DistanceM > 0.0 ? limits.DistanceM
           : limits.TimeS > 0.0   ? std::numeric_limits<double>::infinity()
           : route.LengthM > 0.0  ? route.LengthM
                                  : DefaultRouteLengthM;
}

// Puts the stops from the settings and those of the route into one list by rising position. The
// sort is stable, so at equal positions the settings' stop stays first. CheckRunSettings and the
// constructor both build their list here, so the stops that were checked are the stops the driver
// gets.
std::vector<RouteStop> StopsOfRun(const DriverSettings& driving, const Route& route) {
    std::vector<RouteStop> stops = driving.Stops;
    stops.insert(stops.end(), route.Stops.begin(), route.Stops.end());
    std::stable_sort(stops.begin(), stops.end(),
                     [](const RouteStop& a, const RouteStop& b) { return a.PositionM < b.PositionM; });
    return stops;
}

// Returns the first reason the run cannot be made, in words for the user, or an empty string when
// the settings pass. The order matters: the train must have vehicles and sound masses before its
// couplers are looked at, and the end distance is needed before the brake point and the stops are
// judged. Comparisons written as !(x > 0.0) also refuse NaN, for which x <= 0.0 would be false.
std::string CheckRunSettings(const RunSettings& s, const Train& train, const Route& route) {
    if (train.Vehicles.empty()) return "the train has no vehicle";
    if (!std::isfinite(s.Dt) || !(s.Dt > 0.0)) return "the time step must be a number above 0 s";
    if (s.Dt > MaxTimeStep) {
        return FormatNumbers("a time step of %g s is too long: at most %g s (the couplers are stiff springs)", s.Dt,
                      MaxTimeStep);
    }
    if (s.Dt < MinTimeStep) {
        return FormatNumbers("a time step of %g s is too short: at least %g s", s.Dt, MinTimeStep);
    }
    for (const VehicleSlot& slot : train.Vehicles) {
        const double m = LadenMass(*slot);
        if (!(m > 0.0) || !std::isfinite(m)) return "vehicle " + slot->TypeName + " has no positive mass";
    }
    // The longest step depends on the couplers of this train, so it comes on top of the fixed
    // MaxTimeStep. It is asked for after the mass loop, so every mass that goes into it is
    // positive and finite. FrontVehicle names the pair that sets the limit, for the message.
    const StepLimit limit = CouplerStepLimit(train);
    if (!std::isfinite(limit.LimitS)) return "the couplers' stiffness or damping is not a number";
    if (s.Dt > limit.LimitS) {
        return FormatNumbers("a time step of %g s is too long for ", s.Dt) + PairName(train, limit.FrontVehicle) +
               FormatNumbers(": at most %.4g s", limit.LimitS);
    }
    if (!std::isfinite(s.SampleIntervalS) || s.SampleIntervalS < 0.0 || s.SampleIntervalS > MaxSampleIntervalS) {
        return FormatNumbers("the sample interval must lie between 0 and %g s", MaxSampleIntervalS);
    }
    const RunLimits& l = s.Limits;
    // 0 passes for each of these: a distance, time or end speed of 0 means that limit is not set,
    // as the tests for "above 0" in RunEndDistanceM and Step show.
    for (const double value : {l.UntilSpeedKmh, l.DistanceM, l.TimeS, l.StallTimeS}) {
        if (!std::isfinite(value) || value < 0.0) return "the run's limits must be numbers of 0 or more";
    }
    if (l.DistanceM > MaxRunDistanceM) {
        return FormatNumbers("a distance of %g m is longer than a run goes: at most %g m", l.DistanceM, MaxRunDistanceM);
    }
    if (l.TimeS > MaxRunTimeS) {
        return FormatNumbers("a time of %g s is longer than a run lasts: at most %g s (a week)", l.TimeS, MaxRunTimeS);
    }
    const DriverSettings& d = s.Driving;
    if (!std::isfinite(d.TargetSpeedKmh) || d.TargetSpeedKmh < 0.0) return "the target speed must be 0 km/h or more";
    // The driver holds a band below the target and notches only below it:
    // a target within the band and a km/h leaves him nothing to move in.
    const double band = DrivesAsFastest(d.Style) ? d.FastestBandKmh : d.HoldBandKmh;
    // A target of 0 means none was given and skips the test. With a band of 3 km/h, a target of
    // 3.5 km/h is refused and 4 km/h is the lowest that passes. The band is the one of the chosen
    // driving style, so the same target can pass for one style and fail for the other.
    if (d.TargetSpeedKmh > 0.0 && d.TargetSpeedKmh < band + 1.0) {
        return FormatNumbers("a target speed of %g km/h is too low for the driver, who holds up to ", d.TargetSpeedKmh) +
               FormatNumbers("%g km/h below it: at least %g km/h", band, band + 1.0);
    }
    if (!std::isfinite(d.HoldBandKmh) || d.HoldBandKmh < 0.0) return "the hold band must be 0 km/h or more";
    if (!std::isfinite(d.NotchCurrentA) || !std::isfinite(d.NotchDelayS) || d.NotchDelayS < 0.0) {
        return "the notching rule needs numbers (a notch delay of 0 s or more)";
    }
    if (!std::isfinite(d.BrakeAtM)) return "the brake point must be a number";
    // Both ends of the range are allowed. isfinite comes first so that NaN is refused plainly,
    // without leaning on how it compares.
    const auto within = [](double x, double low, double high) { return std::isfinite(x) && x >= low && x <= high; };
    if (!within(d.RelayMarginShare, 0.0, 0.99) || !within(d.ReleasedShare, 0.0, 0.99)) {
        return "the driver's relay margin and released brake share must lie between 0 and 0.99";
    }
    if (!within(d.ServiceBrakeShare, 0.01, 1.0) || !within(d.AdhesionUseShare, 0.01, 10.0)) {
        return "the driver's service brake share must lie between 0.01 and 1, his adhesion share above 0.01";
    }
    // A new time, band or rate among the driver's settings belongs in this list, or a negative or
    // non-finite value reaches the driver unchecked.
    for (const double value :
         {d.FastestBandKmh, d.FastNotchDelayS, d.SlipNotchBackS, d.AfterSlipS, d.SandAfterSlipS, d.NeedAccelerationMs2,
          d.LimitMarginKmh, d.ReactionS, d.MinFollowedBrakingMs2, d.StopAimShortM, d.CreepFromM, d.CreepKmhPerM,
          d.CreepSpeedKmh, d.CreepLowestKmh, d.ShutOffAboveKmh, d.AnticipationS, d.DescentReleaseBelowKmh,
          d.DescentReleaseGainMs2, d.DescentAimBelowKmh, d.DescentGainPerKmh, d.DescentIntegralPerKmhS,
          d.DescentIntegralMost, d.NotchRecheckS, d.RestartPlaceM}) {
        if (!std::isfinite(value) || value < 0.0) return "the driver's times, bands and rates must be 0 or more";
    }
    // These divide or advance something, as their names stand, or must at least be more than
    // nothing: unlike the list above, 0 is refused for the braking, while 0 restarts is allowed.
    if (!(d.LookAheadBrakingMs2 > 0.0) || !std::isfinite(d.LookAheadBrakingMs2) || d.MaxRestartsHere < 0) {
        return "the driver's look-ahead needs a braking above 0 m/s², and restarts of 0 or more";
    }
    if (!(d.BrakeFillTimeS > 0.0) || !(d.BrakeReleaseTimeS > 0.0) || !std::isfinite(d.BrakeFillTimeS) ||
        !std::isfinite(d.BrakeReleaseTimeS)) {
        return "the brake fill and release times must be above 0 s";
    }
    if (!(d.CoastReckonStepS > 0.0) || !std::isfinite(d.CoastReckonStepS) || !within(d.CoastCheckS, 0.0, 3600.0) ||
        !within(d.CoastReckonMostS, 0.0, 86400.0)) {
        return "the driver's coasting needs a reckoning step above 0 s, and looks and a reckoning of 0 s or more";
    }
    for (const SectionDriving& section : d.Sections) {
        if (!within(section.SpeedShare, 0.01, 1.0) || !within(section.CapKmh, 0.0, 1000.0) ||
            !within(section.CoastShare, 0.0, 1.0)) {
            return "a section's driving needs a speed share of 0.01 to 1, a cap of 0 to 1000 km/h and a coasting share of 0 to 1";
        }
    }
    for (const double mark : s.SpeedMarksKmh) {
        if (!std::isfinite(mark) || !(mark > 0.0)) return "speed marks must be above 0 km/h";
    }
    if (!(s.Track.RailFriction > 0.0) || !std::isfinite(s.Track.RailFriction)) return "the rail friction must be above 0";
    // Infinite for a run limited by time alone; then neither the brake point nor a stop can lie
    // beyond the end and both tests pass.
    const double end = RunEndDistanceM(l, route);
    if (d.BrakeAtM > end) {
        return FormatNumbers("the brake point at %g m lies beyond the run's end at %g m", d.BrakeAtM, end);
    }
    // The stops asked for and the route's own, as the driver will serve them.
    const std::vector<RouteStop> stops = StopsOfRun(d, route);
    // The list is sorted by position, so comparing each stop with the one before it is enough to
    // find two that are too close. The same test catches a stop given both in the settings and in
    // the route.
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const double at = stops[i].PositionM;
        // The negated form also refuses a position that is NaN, which would otherwise slip through
        // the comparisons below.
        if (!(at > StopToleranceM)) {
            return FormatNumbers("a stop at %g m cannot be made: the train's front stands at 0 m at the start, and a stop "
                          "must lie more than %g m ahead of it",
                          at, StopToleranceM);
        }
        if (at > end) return FormatNumbers("the stop at %g m lies beyond the run's end at %g m", at, end);
        if (i > 0 && at - stops[i - 1].PositionM <= StopToleranceM) {
            return FormatNumbers("the stops at %g m and %g m are one place: ", stops[i - 1].PositionM, at) +
                   FormatNumbers("stops must lie more than %g m apart", StopToleranceM);
        }
    }
    if (l.UntilSpeedKmh > 0.0) {
        // The driver never runs faster than the target, the train's Vmax or
        // the highest limit over the distance the run may go.
        double routeTop = 0.0;
        // A stretch that begins at or after the end is not run on and must not raise the top. With
        // 100 km/h from 0 m, 160 km/h from 5000 m and a run of 5000 m, the route's top is 100
        // km/h, and an end speed of 120 km/h is refused.
        for (const RouteStretch& stretch : route.Stretches) {
            if (stretch.StartM < end) routeTop = std::max(routeTop, stretch.SpeedLimitKmh);
        }
        const double vmax = LowestVmaxKmh(train);
        std::string why;
        double top = std::numeric_limits<double>::infinity();
        // Keeps the lowest bound together with the words for it. The comparison is strict, so of
        // two equal bounds the one named first gives the reason: a Vmax and a route limit of 160
        // km/h each are reported as the Vmax.
        auto bound = [&](double value, const std::string& what) {
            if (value < top) {
                top = value;
                why = what;
            }
        };
        bound(vmax, FormatNumbers("the train's Vmax is %g km/h", vmax));
        bound(routeTop, FormatNumbers("the route allows at most %g km/h", routeTop));
        if (d.TargetSpeedKmh > 0.0) bound(d.TargetSpeedKmh, FormatNumbers("the target speed is %g km/h", d.TargetSpeedKmh));
        if (l.UntilSpeedKmh > top) {
            return FormatNumbers("an end speed of %g km/h cannot be reached: ", l.UntilSpeedKmh) + why;
        }
    }
    return std::string();
}

// Builds the run at time 0 and records its first sample. The train must have at least one vehicle,
// as CheckRunSettings demands, because front() is read without a test. The steps build on each
// other: the driver's settings come before the target speed is asked for, and his look-ahead
// before the starting energy is taken.
TrainRun::TrainRun(Train train, Route route, const RunSettings& settings, SampleSink sink)
    : train_(std::move(train)), route_(std::move(route)), settings_(settings), random_(settings.Seed),
      sink_(std::move(sink)) {
    motion_ = StartMotion(train_);
    driver_.Settings = settings_.Driving;
    driver_.RailFriction = settings_.Track.RailFriction;
    driver_.RotatingMasses = settings_.Track.RotatingMasses;
    // The merged stops go into the driver's copy of the settings alone. settings_.Driving keeps
    // what the caller gave, so merging again from it would not add the route's stops twice.
    driver_.Settings.Stops = StopsOfRun(settings_.Driving, route_);
    const double vmax = LowestVmaxKmh(train_);
    if (settings_.Driving.TargetSpeedKmh > vmax) {
        notes_.push_back(FormatNumbers("target speed %g km/h is above the train's Vmax: %g km/h is held instead",
                                settings_.Driving.TargetSpeedKmh, vmax));
    }
    // Intervals are counted in whole steps, so samples do not drift with the rounding of the
    // clock: 1 s at a step of 0.01 s is every 100th step. Rounding keeps a quotient of 99.999...
    // from becoming 99, and the lower bound of 1 makes an interval of 0 record every step instead
    // of dividing by 0 in Step.
    sampleEvery_ = std::max<std::int64_t>(1, TruncateToInt<std::int64_t>(std::round(settings_.SampleIntervalS / settings_.Dt)));
    watchEvery_ = std::max<std::int64_t>(1, TruncateToInt<std::int64_t>(std::round(WatchIntervalS / settings_.Dt)));
    driver_.LookAhead = RouteLookAhead(route_);
    // The zero point of the energy balance in Watch. It has to be taken before the first step and
    // with the same function and look-ahead that Watch uses, or the difference would show as
    // drift.
    startEnergyJ_ = TrainMechanicalEnergy(train_, motion_, route_, driver_.LookAhead, settings_.Track);
    // A distance replaces the route's end; a time alone lets the run go past it.
    const RunLimits& limits = settings_.Limits;
    endDistance_ = RunEndDistanceM(limits, route_);
    driver_.EndM = endDistance_;
    observer_ = RunObserver(settings_.SpeedMarksKmh,
                            limits.UntilSpeedKmh > 0.0 ? limits.UntilSpeedKmh
                                                       : TargetSpeedKmh(driver_, train_, route_, 0.0, 0.0),
                            route_);
    // Such a run is finished before its first step: Advance then returns false at once, yet the
    // sample below still gives the series its row for the start.
    if (train_.Vehicles.front()->MCPN == 0) {
        EndRun(RunEnd::NoControl, "the driving vehicle " + train_.Vehicles.front()->TypeName +
                                      " has no main controller (MCPN 0): nothing can drive this train");
    }
    Record();
}

// Every member is listed by hand, so a new one must be added here or the copy starts with its
// default value. sink_ is left out: what the copy records goes to its own series and not to the
// original's receiver. The state of the generator is copied too, so both runs draw the same
// numbers from here on.
TrainRun::TrainRun(const TrainRun& run, CopyOf)
    : train_(CopyTrain(run.train_)), route_(run.route_), settings_(run.settings_), motion_(run.motion_),
      driver_(run.driver_), random_(run.random_), series_(run.series_), observer_(run.observer_),
      balanceCache_(run.balanceCache_), brakeStop_(run.brakeStop_), brakeLocks_(run.brakeLocks_), notes_(run.notes_),
      brakeStartDistance_(run.brakeStartDistance_), brakeStartTime_(run.brakeStartTime_),
      standingSince_(run.standingSince_), hasMoved_(run.hasMoved_), steps_(run.steps_),
      sampleEvery_(run.sampleEvery_), watchEvery_(run.watchEvery_), startEnergyJ_(run.startEnergyJ_),
      endDistance_(run.endDistance_), end_(run.end_), endMessage_(run.endMessage_) {}

TrainRun TrainRun::Copy() const { return TrainRun(*this, CopyOf{}); }

// Changes the driver's settings in mid-run and grows the list as needed: index 3 on an empty list
// makes four entries, the first three with default values. The ranges CheckRunSettings asks of a
// section are not tested again here, so the caller must keep to them. settings_ stays as it was
// given.
void TrainRun::SetSectionDriving(std::size_t index, const SectionDriving& driving) {
    std::vector<SectionDriving>& sections = driver_.Settings.Sections;
    if (sections.size() <= index) sections.resize(index + 1);
    sections[index] = driving;
}

// Only notes the end; the caller goes on and has to return where nothing more may happen. A later
// call replaces the earlier end, which is how Watch turns a completed run into an unstable one.
void TrainRun::EndRun(RunEnd end, std::string message) {
    end_ = end;
    endMessage_ = std::move(message);
}

// Makes at most this many steps and returns whether the run can go on, so a caller can work in
// slices and show progress or stop in between. A count of 0 or less makes no step and just
// answers.
bool TrainRun::Advance(std::int64_t steps) {
    if (Finished()) return false;
    // The run draws from its own generator, in whatever thread it steps.
    ScopedRandomGenerator random(random_);
    for (std::int64_t i = 0; i < steps && !Finished(); ++i) Step();
    return !Finished();
}

// One time step: the driver acts on the present state, the train moves, the observer looks at the
// result, and then the ends are tested. The phase before the driver's move is kept so that the
// observer can see what he changed.
void TrainRun::Step() {
    const double dt = settings_.Dt;
    const DriverPhase before = driver_.Phase;
    DriveStep(driver_, train_, motion_, route_, dt);
    // The first brake application fixes where, when and at what speed the stop began, before the
    // train is moved, so the measured distance includes the step now starting. Once brakeStop_ is
    // set, later steps leave it alone.
    if (driver_.Phase == DriverPhase::Brake && !brakeStop_) {
        brakeStop_ = StopResult{motion_.SpeedMs * 3.6, 0.0, 0.0, false};
        brakeStartDistance_ = motion_.DistanceM;
        brakeStartTime_ = motion_.TimeS;
    }
    // The train already stands, so no further step is made and distance and time are the
    // differences to the start of braking. brakeStop_ is read without a test: the phase must have
    // been Brake in a step before it becomes Stopped.
    if (driver_.Phase == DriverPhase::Stopped) {
        brakeStop_->Stopped = true;
        brakeStop_->LockedVehicles = brakeLocks_.Vehicles();
        brakeStop_->LockedBelowKmh = brakeLocks_.BelowKmh();
        brakeStop_->DistanceM = motion_.DistanceM - brakeStartDistance_;
        brakeStop_->TimeS = motion_.TimeS - brakeStartTime_;
        EndRun(RunEnd::Stopped, FormatNumbers("stood after the brake application at %.1f m", brakeStartDistance_));
        Watch();
        Record();
        return;
    }
    StepTrain(train_, motion_, route_, settings_.Track, dt);
    ++steps_;

    // A force, speed or position that is no number spreads into the train's
    // sums; only then is each vehicle looked at.
    const bool sumsFinite = std::isfinite(motion_.SpeedMs + motion_.AccelerationMs2 + motion_.TractionWorkJ +
                                          motion_.RetardingWorkJ + motion_.DistanceM);
    for (std::size_t i = 0; !sumsFinite && i < train_.Vehicles.size(); ++i) {
        if (!Finite(*train_.Vehicles[i])) {
            EndRun(RunEnd::NotFinite, FormatNumbers("the model gave a force or speed that is not a number for vehicle %.0f",
                                             static_cast<double>(i + 1)) +
                                          " (" + train_.Vehicles[i]->TypeName + ")" +
                                          FormatNumbers(" after %.2f s; the run stopped there", motion_.TimeS));
            return;
        }
    }
    const double time = motion_.TimeS;
    const double distance = motion_.DistanceM;
    const double speedKmh = motion_.SpeedMs * 3.6;
    // The limit in force: the route's under the whole train, and the train's Vmax.
    const double limitKmh =
        std::min(driver_.LookAhead.LimitOver(route_, motion_.RearM, distance), driver_.TrainVmaxKmh);
    // Comes before the tests for the end, which read from the observer whether the train ran away,
    // its top speed and the stop it stands at, all of which must include this step.
    observer_.Observe(train_, motion_, route_, driver_, before, limitKmh, dt);
    if (brakeStop_) brakeLocks_.Note(train_, motion_);
    if (steps_ % sampleEvery_ == 0) Record();

    // Standing while the driver wants to go (switching on or powering): the
    // train cannot start, or has stalled.
    // The absolute speed: a train moving either way is not standing.
    const bool wantsToGo = driver_.Phase == DriverPhase::Prepare || driver_.Phase == DriverPhase::Power;
    const bool standing = std::fabs(speedKmh) < StandingSpeedKmh;
    if (!standing) hasMoved_ = true;
    // standingSince_ holds the time of the first step in an unbroken stand, and -1 when there is
    // none. One step of movement, or the driver no longer wanting to go, starts the stall clock
    // afresh. hasMoved_ is never reset here, and decides between "cannot start" and "stalled".
    if (wantsToGo && standing) {
        if (standingSince_ < 0.0) standingSince_ = time;
    } else {
        standingSince_ = -1.0;
    }

    const RunLimits& l = settings_.Limits;
    // The first case that holds names the end, so the order is a ranking. A run that reaches its
    // end speed in the very step that passes the end distance counts as ReachedSpeed, not as
    // SpeedNotReached. While the driver is braking, passing the end distance does not end the run,
    // so that the braking can be measured to the stand.
    if (observer_.RanAway()) {
        EndRun(RunEnd::Overspeed, WhyOverspeed(limitKmh, speedKmh));
    } else if (l.UntilSpeedKmh > 0.0 && speedKmh >= l.UntilSpeedKmh) {
        EndRun(RunEnd::ReachedSpeed, FormatNumbers("reached %g km/h", l.UntilSpeedKmh));
    } else if (driver_.Stalled) {
        EndRun(hasMoved_ ? RunEnd::Stalled : RunEnd::CannotStart,
               std::string(hasMoved_ ? "stalled at " : "cannot start at ") + Metres(distance) + " " +
                   WhereOnTheRoute(distance) + ": " + driver_.StallReason);
    } else if (driver_.Phase != DriverPhase::Brake && distance >= endDistance_) {
        if (l.UntilSpeedKmh > 0.0) {
            EndRun(RunEnd::SpeedNotReached, "ran " + Metres(endDistance_) +
                                                FormatNumbers(" without reaching %g km/h", l.UntilSpeedKmh) +
                                                FormatNumbers(" (top speed %.1f km/h)", observer_.TopSpeedKmh()));
        } else {
            EndRun(RunEnd::ReachedDistance, FormatNumbers("ran %g m", endDistance_));
        }
    } else if (driver_.Phase == DriverPhase::Dwell && observer_.StandingAtStop() != nullptr &&
               observer_.StandingAtStop()->PositionM >= endDistance_ - StopToleranceM) {
        EndRun(RunEnd::ReachedDistance, "stopped at the end, " + Metres(distance));
    } else if (l.TimeS > 0.0 && time >= l.TimeS - dt / 2.0) {
        EndRun(RunEnd::ReachedTime, FormatNumbers("ran for %g s", l.TimeS));
    } else if (standingSince_ >= 0.0 && time - standingSince_ >= l.StallTimeS) {
        const TMoverParameters& driving = *train_.Vehicles.front();
        EndRun(hasMoved_ ? RunEnd::Stalled : RunEnd::CannotStart,
               std::string(hasMoved_ ? "could not start again" : "cannot start") + " at " + Metres(distance) + " " +
                   WhereOnTheRoute(distance) +
                   FormatNumbers(": it stood for %g s with the controller at position %.0f", l.StallTimeS,
                          driving.MainControllerPosition) +
                   (driving.MainSwitchOn ? "; " + NeedAndHave() : std::string(" and the main switch open")));
    }
    // The balance is looked at once more on the last step, whatever the interval, so a completed
    // run is not reported before it has been checked. The closing sample is left out when this
    // step was already sampled above, which would give the same row twice.
    if (steps_ % watchEvery_ == 0 || Finished()) Watch();
    if (Finished() && steps_ % sampleEvery_ != 0) Record();
}

// The watchdog: the work of the tractive forces must equal the kinetic and
// potential energy gained plus the work against resistance and brakes,
//   |W_t − (ΔE − E₀) − W_r| ≤ WatchShare·|W_t| + WatchAllowanceJ,
// (what the couplers' springs hold and their dampers take is within the
// allowance), and no vehicle whose engine's energy is counted (series motors
// from the line, other engines by the power the model gives) may do more work
// than it drew: W_t,i ≤ (1 + WatchShare)·E_i + WatchAllowanceJ. A step too
// long for the couplers makes their swing grow without bound, and the balance
// drifts long before a number overflows. A run that has ended for another
// reason than one asked for keeps its reason.
void TrainRun::Watch() {
    if (Finished() && !RunCompleted(end_)) return;
    const double traction = motion_.TractionWorkJ;
    const double drift =
        traction - (TrainMechanicalEnergy(train_, motion_, route_, driver_.LookAhead, settings_.Track) - startEnergyJ_) -
        motion_.RetardingWorkJ;
    // Written as a negated "within bounds" so that a drift of NaN also ends the run; a plain
    // "greater than" would let it pass.
    if (!(std::fabs(drift) <= WatchShare * std::fabs(traction) + WatchAllowanceJ)) {
        const std::string coupler = LivelyCoupler();
        EndRun(RunEnd::Unstable, FormatNumbers("the run became numerically unstable at %.1f s", motion_.TimeS) +
                                     (coupler.empty() ? std::string() : " (" + coupler + ")") +
                                     ": use a shorter --dt");
        return;
    }
    for (std::size_t i = 0; i < train_.Vehicles.size(); ++i) {
        const TMoverParameters& v = *train_.Vehicles[i];
        // Only these engine types have their drawn energy counted, so for the others there is
        // nothing to compare the work with.
        if (v.EngineType != EngineElectricSeriesMotor && v.EngineType != EngineDumb) continue;
        const double work = motion_.VehicleTractionWorkJ[i];
        const double drawn = motion_.VehicleLineEnergyJ[i];
        if (work <= (1.0 + WatchShare) * drawn + WatchAllowanceJ) continue;
        EndRun(RunEnd::WorkAboveEnergy,
               FormatNumbers("vehicle %.0f", static_cast<double>(i + 1)) + " (" + v.TypeName + ")" +
                   FormatNumbers(" did %.1f kWh of work with its tractive force but drew %.1f kWh", work / 3.6e6,
                          drawn / 3.6e6) +
                   FormatNumbers(" by %.1f s: the model's figures for it cannot be trusted (its wheels or motors are "
                          "beyond what the model supports)",
                          motion_.TimeS));
        return;
    }
}

// The coupler whose vehicles move most against each other: the largest
//   ½·μ·(v₁ − v₂)² + ½·|F·g|   (μ the pair's reduced mass, F its force, g its gap),
// the first that is not a number; "coupler 3, between vehicle 3 and vehicle 4".
std::string TrainRun::LivelyCoupler() const {
    // Starts below any energy, so even couplers at rest with energy 0 give a choice, the first of
    // equals. It stays negative only when there is no pair of vehicles, and the answer is then
    // empty. Two vehicles of 80 t have a reduced mass of 40 t; at 0.1 m/s against each other that
    // is ½·40000·0.01 = 200 J, plus the part in the spring.
    double largest = -1.0;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i + 1 < train_.Vehicles.size(); ++i) {
        const TMoverParameters& a = *train_.Vehicles[i];
        const TMoverParameters& b = *train_.Vehicles[i + 1];
        const double mu = 1.0 / (1.0 / LadenMass(a) + 1.0 / LadenMass(b));
        const double dv = motion_.Speed[i] - motion_.Speed[i + 1];
        const double gap = CouplerGap(a.Position, b.Position, a.Dimensions, b.Dimensions);
        const double energy = 0.5 * mu * dv * dv + 0.5 * std::fabs(CouplerForce(train_, i) * gap);
        if (!std::isfinite(energy)) {
            chosen = i;
            // Stands for the value that is not a number, so that the test for "no coupler" after
            // the loop does not take it for an empty result.
            largest = std::numeric_limits<double>::infinity();
            break;
        }
        if (energy > largest) {
            largest = energy;
            chosen = i;
        }
    }
    if (largest < 0.0) return std::string();
    const std::string n = std::to_string(chosen + 1);
    return "coupler " + n + ", between vehicle " + n + " and vehicle " + std::to_string(chosen + 2);
}

// Reads the present state without changing it. Controller positions, motor current and WheelSlip
// are those of the first vehicle, while the forces are summed over the train. The coupler lists
// have one entry fewer than there are vehicles and are empty for a single one.
RunSample TrainRun::Sample() const {
    RunSample s;
    const TMoverParameters& driving = *train_.Vehicles.front();
    s.TimeS = motion_.TimeS;
    s.DistanceM = motion_.DistanceM;
    s.SpeedKmh = motion_.SpeedMs * 3.6;
    s.AccelerationMs2 = motion_.AccelerationMs2;
    s.MainPosition = driving.MainControllerPosition;
    s.SecondaryPosition = driving.SecondaryControllerPosition;
    s.MotorCurrentA = driving.MotorCurrentNow;
    for (std::size_t i = 0; i < train_.Vehicles.size(); ++i) {
        s.TractiveForceN += motion_.Traction[i];
        s.BrakingForceN += train_.Vehicles[i]->BrakingForce;
    }
    for (std::size_t i = 0; i + 1 < train_.Vehicles.size(); ++i) {
        s.CouplerForceN.push_back(CouplerForce(train_, i));
        const TMoverParameters& front = *train_.Vehicles[i];
        const TMoverParameters& rear = *train_.Vehicles[i + 1];
        s.CouplerGapM.push_back(CouplerGap(front.Position, rear.Position, front.Dimensions, rear.Dimensions));
    }
    s.WheelSlip = driving.WheelSlip;
    s.PowerDrawnW = motion_.PowerDrawnW;
    s.Doing = driver_.Doing;
    for (const VehicleSlot& slot : train_.Vehicles) {
        // The count does not change within the loop, so this skips the whole search when no
        // vehicle slips or locks, which spares the calls for each sample.
        if (motion_.WheelSlipCount == 0) break;
        if (WheelsSlipping(*slot)) ++s.SlippingVehicles;
        if (WheelsLocked(*slot)) ++s.LockedVehicles;  // a standing vehicle's "lock" under full brakes moves nothing
    }
    return s;
}

// The sink gets each sample in full as it is made; the series keeps a thinned selection of them,
// so a long run needs bounded memory.
void TrainRun::Record() {
    const RunSample sample = Sample();
    if (sink_) sink_(sample);
    series_.Add(sample);
}

// Keeps every stride_-th sample plus the newest one, and doubles the stride when 2·Budget rows are
// reached. The newest row is "extra" when it is off the stride, and the next sample replaces it.
// With a Budget of 4, samples 0 to 7 fill the rows; 0, 2, 4 and 6 stay, 7 becomes the extra row
// and the stride is 2. Sample 8 then drops 7 and is kept as a regular row.
void ReducedSeries::Add(const RunSample& sample) {
    if (lastIsExtra_) rows_.pop_back();
    lastIsExtra_ = added_ % stride_ != 0;
    rows_.push_back(sample);
    ++added_;
    if (lastIsExtra_ || rows_.size() < 2 * Budget) return;
    // Every second kept row goes; the last stays as the extra one when it is not on the new interval.
    std::size_t kept = 0;
    // Rows move down within the same vector. kept never runs ahead of i, so no row is overwritten
    // before it is read, and the test avoids moving row 0 onto itself.
    for (std::size_t i = 0; i < rows_.size(); i += 2, ++kept) {
        if (i != kept) rows_[kept] = std::move(rows_[i]);
    }
    const bool lastKept = (rows_.size() - 1) % 2 == 0;
    if (!lastKept) {
        rows_[kept] = std::move(rows_.back());
        ++kept;
    }
    rows_.resize(kept);
    stride_ *= 2;
    lastIsExtra_ = !lastKept;
}









// Judged by the gradient under the train's front alone: -12.5 gives "on the 12.5 ‰ descent". The
// sign goes into the last word, so the number is printed without it.
std::string TrainRun::WhereOnTheRoute(double frontM) const {
    const double gradient = route_.At(frontM).GradientPermille;
    if (gradient == 0.0) return "on the level";
    return FormatNumbers("on the %g \u2030 ", std::fabs(gradient)) + (gradient > 0.0 ? "climb" : "descent");
}

std::string TrainRun::NeedAndHave() const {
    return FormatNumbers("the locomotives gave at most %.0f kN", observer_.MostTractionN() / 1000.0) +
           FormatNumbers(" in the last %g s, the train needs %.0f kN there", RunObserver::TractionWindowS,
                  ForceNeededToMoveN(train_, route_) / 1000.0);
}

// Why the train ran away above the limit: where the brakes cannot hold the
// descent, the forces; else how far above the limit it ran.
std::string TrainRun::WhyOverspeed(double limitKmh, double speedKmh) const {
    // Each vehicle counts with the gradient under its own position, so a train lying across a
    // change of gradient is summed correctly. A descent has a negative gradient and so adds to the
    // pull: 80 t on -20 ‰ give about 15.7 kN.
    double pull = 0.0;  // N downhill
    for (const VehicleSlot& slot : train_.Vehicles) {
        pull -= LadenMass(*slot) * Gravity * route_.At(slot->Position.X).GradientPermille / 1000.0;
    }
    const BrakingTable& table = driver_.Braking;
    const double mass = table.MassKg;
    // The table gives decelerations, and At includes the running resistance, so it is taken off to
    // get the brakes' own share. For 400 t with 0.5 m/s² in all and 0.05 m/s² of resistance, the
    // brakes hold 180 kN and the resistance 20 kN; a pull above 200 kN is more than the train can
    // hold.
    const double brakes = mass * (table.At(limitKmh) - table.ResistanceAt(limitKmh));
    const double resistance = mass * table.ResistanceAt(limitKmh);
    const std::string where = " at " + Metres(motion_.DistanceM);
    if (pull > 0.0 && brakes + resistance < pull) {
        const double gradient = route_.At(motion_.DistanceM).GradientPermille;
        return FormatNumbers("the brakes hold at most %.0f kN at %.0f km/h", brakes / 1000.0, limitKmh) +
               FormatNumbers(", the %g \u2030 descent pulls the train with %.0f kN", std::fabs(gradient), pull / 1000.0) +
               FormatNumbers(" (%.0f kN of it taken by the running resistance); it ran away", resistance / 1000.0) + where;
    }
    return FormatNumbers("ran at %.1f km/h against a limit of %.0f km/h", speedKmh, limitKmh) +
           FormatNumbers(", more than %g km/h above it for more than %g s", RunawayKmh, RunawayS) + where;
}

// The limit nearest to being reached counts, since any of them can end the run: 3 km of 10 km and
// 300 s of 600 s give 0.5. The clamp keeps a train that rolled back behind the start at 0. Where
// an end speed is set, the value can fall again as the train slows.
double TrainRun::Progress() const {
    if (Finished()) return 1.0;
    const RunLimits& l = settings_.Limits;
    double progress = 0.0;
    if (std::isfinite(endDistance_)) {
        progress = std::max(progress, std::clamp(motion_.DistanceM / endDistance_, 0.0, 1.0));
    }
    if (l.TimeS > 0.0) progress = std::max(progress, std::clamp(motion_.TimeS / l.TimeS, 0.0, 1.0));
    if (l.UntilSpeedKmh > 0.0) {
        progress = std::max(progress, std::clamp(motion_.SpeedMs * 3.6 / l.UntilSpeedKmh, 0.0, 1.0));
    }
    return progress;
}

// Can be called while the run is still going as well as after its end; it leaves the run's motion
// as it is.
RunSummary TrainRun::Summarise() const {
    RunSummary s;
    s.End = end_;
    s.EndMessage = endMessage_;
    s.TimeS = motion_.TimeS;
    s.DistanceM = motion_.DistanceM;
    s.TrainName = TrainName(train_);
    s.RouteName = route_.Name;
    s.TrainMassKg = TrainMass(train_);
    s.TrainLengthM = TrainLength(train_);
    s.VehicleCount = train_.Vehicles.size();
    s.TargetSpeedKmh = TargetSpeedKmh(driver_, train_, route_, 0.0, 0.0);
    s.Style = settings_.Driving.Style;
    s.TrainVmaxKmh = LowestVmaxKmh(train_);
    s.TimeStepS = settings_.Dt;
    if (train_.Vehicles.size() > 1) {
        const StepLimit limit = CouplerStepLimit(train_);
        s.TimeStepLimit = PairName(train_, limit.FrontVehicle) + FormatNumbers(" allow at most %.4g s", limit.LimitS);
    }
    s.Notes = notes_;
    const WorkBalance work = WorkBalanceOf(train_, motion_, route_, settings_.Track);
    s.BrakeWorkKWh = work.BrakeJ / 3.6e6;
    s.ResistanceWorkKWh = work.ResistanceJ / 3.6e6;
    s.KineticEnergyKWh = work.KineticJ / 3.6e6;
    s.PotentialEnergyKWh = work.PotentialJ / 3.6e6;
    s.Energy = EnergyPartsOf(motion_);
    s.RotatingMasses = settings_.Track.RotatingMasses;
    s.MassFactor = s.RotatingMasses ? TrainMassFactor(train_) : 1.0;
    for (const VehicleSlot& slot : train_.Vehicles) {
        // One entry for each type name, in the order of the train; the first vehicle of a type
        // gives the factor for all of that name.
        const bool seen = std::any_of(s.VehicleMassFactors.begin(), s.VehicleMassFactors.end(),
                                      [&](const auto& f) { return f.first == slot->TypeName; });
        if (!seen) s.VehicleMassFactors.emplace_back(slot->TypeName, MassFactor(*slot));
    }
    s.RouteLengthM = route_.LengthM;
    observer_.Fill(s, motion_);
    s.BrakeStop = brakeStop_;
    if (s.BrakeStop && !s.BrakeStop->Stopped) {  // still braking when the run ended: how far and long so far
        s.BrakeStop->DistanceM = motion_.DistanceM - brakeStartDistance_;
        s.BrakeStop->TimeS = motion_.TimeS - brakeStartTime_;
    }
    s.LineEnergyKWh = motion_.LineEnergyJ / 3.6e6;
    s.TractionWorkKWh = motion_.TractionWorkJ / 3.6e6;
    // Balance speeds and the stop test draw from a generator of their own,
    // so summarising does not change the run or the process-wide source.
    std::mt19937_64 generator(settings_.Seed);
    ScopedRandomGenerator random(generator);
    // The level, and the steepest gradients run on (climbs before descents of the same steepness).
    const std::map<double, double>& run = observer_.GradientsRun();
    std::vector<std::pair<double, double>> chosen(run.begin(), run.end());
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
        return std::fabs(a.first) != std::fabs(b.first) ? std::fabs(a.first) > std::fabs(b.first) : a.first > b.first;
    });
    // The level is taken out before the list is cut and added again after it, so it is always
    // among the results and takes no place from a gradient. From 5, 20, 0 and -20 ‰ the order is
    // 20, -20, 5, and then 0. If the run never touched level track, the first stretch's voltage is
    // used for it.
    std::erase_if(chosen, [](const auto& g) { return g.first == 0.0; });
    if (chosen.size() > MaxBalanceGradients) chosen.resize(MaxBalanceGradients);
    const auto level = run.find(0.0);
    chosen.emplace_back(0.0, level != run.end() ? level->second : route_.Stretches.front().LineVoltageV);
    s.GradientsRunOn = run.size() - (level != run.end() ? 1 : 0);
    for (const auto& [gradient, voltage] : chosen) {
        // Balance speeds are worked out once for each gradient and kept in balanceCache_, which
        // Copy hands on, so repeated summaries of a running train do not work them out again.
        auto cached = balanceCache_.find(gradient);
        if (cached == balanceCache_.end()) {
            cached = balanceCache_
                         .emplace(gradient, BalanceSpeed(train_, gradient, voltage, settings_.Driving,
                                                         settings_.Track.RailFriction))
                         .first;
        }
        s.Balance.push_back(cached->second);
    }
    // The choice was made by steepness; the result is listed from the steepest descent to the
    // steepest climb: -20, 0, 5, 20.
    std::sort(s.Balance.begin(), s.Balance.end(),
              [](const BalanceResult& a, const BalanceResult& b) { return a.GradientPermille < b.GradientPermille; });
    // Asks how the train would stop from its present speed, where the run itself has not shown it.
    // There is nothing to test when it already braked, stands, or has values that are not numbers.
    if (!brakeStop_ && end_ != RunEnd::NotFinite && std::fabs(motion_.SpeedMs) * 3.6 >= StandingSpeedKmh) {
        s.StopTest = StopTest(train_, motion_, route_, settings_.Driving, settings_.Track, settings_.Dt, StopTestTimeS);
    }
    return s;
}
