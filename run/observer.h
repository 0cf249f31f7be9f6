// What a run observes as it goes (observer.cpp): the speed marks, the
// gradients run on, the coupler peaks, the overspeeds, the departure, the
// stops and the timetable's sections, the route's running time, the top
// speed and the tractive force of the last minute. The run steps, the
// observer watches; the summary reads what it saw.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/driver.h"
#include "run/integration.h"
#include "run/route.h"
#include "run/train.h"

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
    /// Driven to a plan: the arrival and departure it planned, s from the start.
    std::optional<double> PlannedArrivalS;
    std::optional<double> PlannedDepartureS;
};

/// A section of the timetable: from the start or a stop to the next stop or
/// the run's end.
struct TimetableSection {
    double FromM = 0.0;
    double ToM = 0.0;
    double RunningTimeS = 0.0;  ///< s from departure to arrival
    double EnergyKWh = 0.0;     ///< drawn on the way
    EnergyParts Energy;         ///< where it went
    /// Driven to a plan: the time planned for it, s, and its minimum running time.
    std::optional<double> PlannedS;
    double MinimumS = 0.0;
    SectionDriving Driving;     ///< how it was driven to the plan
};

/// km/h above the limit in force, and s, past which a run is not completed
/// whatever the cause (the brakes cannot hold a descent, say).
inline constexpr double RunawayKmh = 5.0;
inline constexpr double RunawayS = 10.0;

/// km/h below the target within which its speed mark counts as reached.
inline constexpr double TargetMarkToleranceKmh = 0.5;

struct RunSummary;

class RunObserver {
public:
    RunObserver() = default;
    /// markSpeedsKmh: the speeds whose time and distance are wanted; empty:
    /// every MarkStepKmh up to markTopKmh, the last within
    /// TargetMarkToleranceKmh. The gradient under the front at the start is
    /// noted at once.
    RunObserver(std::vector<double> markSpeedsKmh, double markTopKmh, const Route& route);

    /// After every step. before: the driver's phase before it; limitKmh: the
    /// limit in force over the train (and its Vmax).
    void Observe(const Train& train, const MotionState& motion, const Route& route, const Driver& driver,
                 DriverPhase before, double limitKmh, double dt);

    /// The train ran more than RunawayKmh above the limit for more than RunawayS.
    bool RanAway() const { return ranAway_; }
    double TopSpeedKmh() const { return topSpeedKmh_; }
    /// N, the largest tractive force of the train in the last TractionWindowS.
    double MostTractionN() const { return recentTraction_.empty() ? 0.0 : recentTraction_.front().second; }
    /// s, the first motion of the front; none before it.
    const std::optional<double>& DepartureS() const { return departure_; }
    /// The last stop made, when the train still stands there.
    const StopRecord* StandingAtStop() const;
    /// The sections of the timetable ended so far (at a stop).
    std::size_t SectionsEnded() const { return sections_.size(); }
    /// The sections so far, the last up to the train's present state when it runs on.
    std::vector<TimetableSection> Sections(const MotionState& motion) const;
    /// Gradient ‰ run on → the line voltage of its first stretch.
    const std::map<double, double>& GradientsRun() const { return gradientsRun_; }

    /// What it saw, into the summary: the speed marks and the route's
    /// running time counted from the departure, the coupler peaks, the
    /// overspeeds, the stops, the timetable's sections (the last up to the
    /// train's present state) and the top speed.
    void Fill(RunSummary& summary, const MotionState& motion) const;

    /// s over which a stall names the largest tractive force the train gave.
    static constexpr double TractionWindowS = 60.0;
    /// km/h between the speed marks made when none are asked for.
    static constexpr double MarkStepKmh = 10.0;
    /// m the front moves before the train counts as departed.
    static constexpr double DepartureMovedM = 0.05;

private:
    /// Where a section of the timetable began: the start or a departure.
    struct SectionStart {
        double FromM = 0.0;
        double TimeS = 0.0;
        EnergyCounters Energy;
    };
    /// The speed of mark k (0-based) and how many there are.
    double MarkSpeed(std::size_t k) const;
    std::size_t MarkCount() const;
    void Marks(double speedKmh, double time, double distance);
    void Gradients(const Route& route, double frontM);
    void Stops(const Route& route, const Driver& driver, const MotionState& motion, DriverPhase before);
    void Overspeeds(const MotionState& motion, double limitKmh, double speedKmh, double dt);
    void Traction(const MotionState& motion);
    void Couplers(const Train& train, const MotionState& motion);
    static TimetableSection SectionTo(const SectionStart& start, const MotionState& motion);

    std::vector<SpeedMark> marks_;        ///< the marks reached, in rising order
    std::vector<double> markSpeeds_;      ///< the marks asked for; empty: every MarkStepKmh up to markTopKmh_
    double markTopKmh_ = 0.0;
    std::size_t gradientStretch_ = 0;     ///< the stretch under the front
    std::map<double, double> gradientsRun_;
    std::optional<CouplerPeak> maxTension_;
    std::optional<CouplerPeak> maxCompression_;
    std::optional<double> routeTime_;
    std::vector<Overspeed> overspeeds_;
    bool overspeeding_ = false;
    double runawayS_ = 0.0;  ///< s of the present overspeed spent more than RunawayKmh above the limit
    bool ranAway_ = false;
    std::optional<double> departure_;
    double frontStoodS_ = 0.0;  ///< s, the last step at which the front stood, until the departure
    std::vector<StopRecord> stops_;
    std::vector<TimetableSection> sections_;  ///< the sections ended at a stop
    std::optional<SectionStart> sectionStart_ = SectionStart{};  ///< none while standing at a stop
    std::deque<std::pair<double, double>> recentTraction_;  ///< (s, N), falling values
    double topSpeedKmh_ = 0.0;
    WheelLocks locks_;
};
