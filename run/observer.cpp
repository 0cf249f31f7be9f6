// What a run observes as it goes: each part a function, called once per
// step from Observe.
#include "run/observer.h"

#include <algorithm>
#include <cmath>

#include "run/run.h"

RunObserver::RunObserver(std::vector<double> markSpeedsKmh, double markTopKmh, const Route& route)
    : markSpeeds_(std::move(markSpeedsKmh)), markTopKmh_(markTopKmh) {
    std::sort(markSpeeds_.begin(), markSpeeds_.end());
    Gradients(route, 0.0);
}

void RunObserver::Observe(const Train& train, const MotionState& motion, const Route& route, const Driver& driver,
                          DriverPhase before, double limitKmh, double dt) {
    const double time = motion.TimeS;
    const double distance = motion.DistanceM;
    const double speedKmh = motion.SpeedMs * 3.6;
    Stops(route, driver, motion, before);
    topSpeedKmh_ = std::max(topSpeedKmh_, speedKmh);
    Overspeeds(motion, limitKmh, speedKmh, dt);
    Traction(motion);
    Marks(speedKmh, time, distance);
    Gradients(route, distance);
    Couplers(train, motion);
    locks_.Note(train, motion);
    if (!routeTime_ && route.LengthM > 0.0 && distance >= route.LengthM) routeTime_ = time;
    // The first motion: the front leaves its place (the couplers' play at a
    // stand is no departure); it began when the front last stood.
    if (!departure_) {
        if (motion.Speed.front() == 0.0) frontStoodS_ = time;
        if (distance > DepartureMovedM) departure_ = frontStoodS_;
    }
}

const StopRecord* RunObserver::StandingAtStop() const {
    return !stops_.empty() && !stops_.back().DepartureS ? &stops_.back() : nullptr;
}

double RunObserver::MarkSpeed(std::size_t k) const {
    if (!markSpeeds_.empty()) return markSpeeds_[k];
    return std::min(MarkStepKmh * static_cast<double>(k + 1), markTopKmh_);
}

std::size_t RunObserver::MarkCount() const {
    if (!markSpeeds_.empty()) return markSpeeds_.size();
    // 10, 20, … below the top, then the top itself; counted without a loop,
    // so any top costs nothing until it is run to.
    if (!(markTopKmh_ > 0.0)) return 0;
    const double below = std::ceil(markTopKmh_ / MarkStepKmh) - 1.0;
    return TruncateToInt<std::size_t>(std::max(below, 0.0)) + 1;
}

// Marks rise, so only the next one can be reached next.
void RunObserver::Marks(double speedKmh, double time, double distance) {
    const std::size_t count = MarkCount();
    // The last mark (the target) counts within half a km/h: the driver holds just below it.
    auto reached = [&](std::size_t k) {
        const double mark = MarkSpeed(k);
        return speedKmh >= mark || (markSpeeds_.empty() && k + 1 == count && speedKmh >= mark - TargetMarkToleranceKmh);
    };
    while (marks_.size() < count && reached(marks_.size())) {
        marks_.push_back(SpeedMark{MarkSpeed(marks_.size()), time, distance});
    }
}

// The front runs forwards only, so the stretch under it only moves on.
void RunObserver::Gradients(const Route& route, double frontM) {
    const std::vector<RouteStretch>& stretches = route.Stretches;
    const auto note = [this](const RouteStretch& s) { gradientsRun_.emplace(s.GradientPermille, s.LineVoltageV); };
    if (gradientsRun_.empty()) note(stretches[gradientStretch_]);
    while (gradientStretch_ + 1 < stretches.size() && stretches[gradientStretch_ + 1].StartM <= frontM) {
        note(stretches[++gradientStretch_]);
    }
}

void RunObserver::Stops(const Route& route, const Driver& driver, const MotionState& motion, DriverPhase before) {
    const double time = motion.TimeS;
    if (before != DriverPhase::Dwell && driver.Phase == DriverPhase::Dwell) {
        const RouteStop& stop = driver.Settings.Stops[driver.NextStop];
        // A stop at the route's end ends the route there.
        if (!routeTime_ && route.LengthM > 0.0 && stop.PositionM >= route.LengthM - StopToleranceM) routeTime_ = time;
        StopRecord record;
        record.PositionM = stop.PositionM;
        record.StoodAtM = motion.DistanceM;
        record.ArrivalS = time;
        stops_.push_back(record);
        if (sectionStart_) sections_.push_back(SectionTo(*sectionStart_, motion));
        sectionStart_.reset();
    } else if (before == DriverPhase::Dwell && driver.Phase != DriverPhase::Dwell && !stops_.empty()) {
        stops_.back().DepartureS = time;
        sectionStart_ = SectionStart{motion.DistanceM, time, EnergyCountersOf(motion)};
    }
}

TimetableSection RunObserver::SectionTo(const SectionStart& start, const MotionState& motion) {
    const EnergyParts parts = EnergyPartsBetween(start.Energy, EnergyCountersOf(motion));
    TimetableSection section;
    section.FromM = start.FromM;
    section.ToM = motion.DistanceM;
    section.RunningTimeS = motion.TimeS - start.TimeS;
    section.EnergyKWh = parts.DrawnKWh;
    section.Energy = parts;
    return section;
}

std::vector<TimetableSection> RunObserver::Sections(const MotionState& motion) const {
    std::vector<TimetableSection> sections = sections_;
    if (sectionStart_) sections.push_back(SectionTo(*sectionStart_, motion));  // the last runs to the run's end
    return sections;
}

void RunObserver::Overspeeds(const MotionState& motion, double limitKmh, double speedKmh, double dt) {
    const bool over = speedKmh > limitKmh + OverspeedToleranceKmh;
    if (over && !overspeeding_) {
        overspeeds_.push_back(Overspeed{motion.DistanceM, motion.DistanceM, motion.TimeS, 0.0, limitKmh, speedKmh});
    }
    if (over) {
        Overspeed& o = overspeeds_.back();
        o.EndM = motion.DistanceM;
        o.DurationS += dt;
        o.LimitKmh = std::min(o.LimitKmh, limitKmh);
        o.TopSpeedKmh = std::max(o.TopSpeedKmh, speedKmh);
    }
    overspeeding_ = over;
    runawayS_ = speedKmh > limitKmh + RunawayKmh ? runawayS_ + dt : 0.0;
    if (runawayS_ > RunawayS + dt / 2.0) ranAway_ = true;
}

// The train's tractive force over the last TractionWindowS, as a queue whose
// values fall from front to back: its front is the largest.
void RunObserver::Traction(const MotionState& motion) {
    const double time = motion.TimeS;
    double traction = 0.0;
    for (const double t : motion.Traction) traction += t;
    while (!recentTraction_.empty() && recentTraction_.back().second <= traction) recentTraction_.pop_back();
    recentTraction_.emplace_back(time, traction);
    while (recentTraction_.front().first < time - TractionWindowS) recentTraction_.pop_front();
}

void RunObserver::Couplers(const Train& train, const MotionState& motion) {
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        const double force = CouplerForce(train, i);
        const CouplerPeak peak{force, i + 1, motion.TimeS, motion.DistanceM};
        if (force > 0.0 && (!maxTension_ || force > maxTension_->ForceN)) maxTension_ = peak;
        if (force < 0.0 && (!maxCompression_ || force < maxCompression_->ForceN)) maxCompression_ = peak;
    }
}

void RunObserver::Fill(RunSummary& s, const MotionState& motion) const {
    s.TopSpeedKmh = topSpeedKmh_;
    s.DepartureS = departure_;
    s.Overspeeds = overspeeds_;
    s.Stops = stops_;
    s.Sections = Sections(motion);
    s.Marks = marks_;
    if (marks_.size() < MarkCount()) s.Marks.push_back(SpeedMark{MarkSpeed(marks_.size()), std::nullopt, std::nullopt});
    // Running times count from the first motion.
    const double departure = departure_.value_or(0.0);
    for (SpeedMark& mark : s.Marks) {
        if (mark.TimeS) *mark.TimeS -= departure;
    }
    s.RouteTimeS = routeTime_;
    if (s.RouteTimeS) *s.RouteTimeS -= departure;
    s.MaxTension = maxTension_;
    s.MaxCompression = maxCompression_;
    s.LockedVehicles = locks_.Vehicles();
    s.LockedBelowKmh = locks_.BelowKmh();
}
