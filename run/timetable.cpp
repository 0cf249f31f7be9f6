// Driving to a timetable: the plan from the fastest run and the supplements,
// and the search for each section's driving.
//
// A section's running time is a continuous, rising function of how much
// time its driving gives away: the share taken off every speed (linear), the
// coasting share (economical; the driver begins coasting at the step the
// rule says, not at his next look), and how far the cruise cap lies below the
// top speed. Each is found by regula falsi (the Illinois variant) between a
// parameter whose section ends early and one whose section ends late, every
// trial a copy of the run where the section begins driven to the section's
// end: the state each section begins in is the one the section before ended
// in, exactly, and the run made afterwards with the same drivings repeats the
// trials to the bit (the same steps from the same state and generator).
#include "run/timetable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>

#include "options/options.h"
#include "text/number_text.h"

namespace {

// Trials a search takes at most for one section and one family of drivings.
constexpr int MaxTrials = 12;
// The parameters' ranges: a speed share down to 0.2, a coasting share up to
// 0.95 of the speed, a cap down to 0.2 of the top speed.
constexpr double LeastSpeedShare = 0.2;
constexpr double MostCoastShare = 0.95;
constexpr double LeastCapShare = 0.2;
// s: a trial that ends this close to the fastest driving gave nothing away.
constexpr double NoEffectS = 0.05;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A section's trial: the driving, the time and energy it gave, and the run
// at the section's end (none when the run did not complete the section).
struct Trial {
    double Parameter = 0.0;
    SectionDriving Driving;
    double TimeS = std::numeric_limits<double>::infinity();
    double EnergyKWh = std::numeric_limits<double>::infinity();
    std::optional<TrainRun> End;
};

// Drives section index from the run where it begins to its end (the train
// stands at the next stop, or the run has ended), step by step so that the
// run where the next section begins has not begun it yet.
Trial DriveSection(const TrainRun& start, std::size_t index, const SectionDriving& driving, double parameter,
                   std::size_t& driven) {
    ++driven;
    Trial trial;
    trial.Parameter = parameter;
    trial.Driving = driving;
    TrainRun run = start.Copy();
    run.SetSectionDriving(index, driving);
    while (run.SectionsEnded() <= index && run.Advance(1)) {
    }
    const std::vector<TimetableSection> sections = run.Sections();
    const bool ended = run.SectionsEnded() > index || (run.Finished() && RunCompleted(run.End()));
    if (ended && index < sections.size()) {
        trial.TimeS = sections[index].RunningTimeS;
        trial.EnergyKWh = sections[index].EnergyKWh;
        trial.End.emplace(std::move(run));
    }
    return trial;
}

// The parameter p of a family (rising p: more time given away) whose section
// ends within PlanAimS of plannedS, by regula falsi from p = 0 (the fastest
// driving, ending at about earlyS) and a first guess; none when no trial ends
// within PlanToleranceS.
std::optional<Trial> Solve(const std::function<Trial(double)>& drive, double earlyS, double guess, double most,
                           double plannedS) {
    double lowP = 0.0;  // ends early (or on time)
    double lowR = earlyS - plannedS;  // its residual, s (halved by the Illinois rule)
    std::optional<double> highP;  // ends late
    double highR = 0.0;
    int side = 0;  // the side the last trial replaced: -1 low, +1 high
    std::optional<Trial> best;
    double p = std::clamp(guess, 0.0, most);
    for (int i = 0; i < MaxTrials; ++i) {
        Trial trial = drive(p);
        const double t = trial.TimeS;
        if (std::fabs(t - plannedS) <= PlanToleranceS &&
            (!best || std::fabs(t - plannedS) < std::fabs(best->TimeS - plannedS))) {
            best = std::move(trial);
            if (std::fabs(t - plannedS) <= PlanAimS) return best;
        }
        if (!highP) {
            if (t >= plannedS) {
                highP = p;
                highR = t - plannedS;
                side = 1;
            } else {
                if (p >= most) break;  // even the most the family gives away ends early
                // Nothing given away at the first guess: whether the family can give any at all.
                // Else on along the line through this end and the one before, at least a quarter further.
                const double slope = (t - plannedS - lowR) / std::max(p - lowP, 1e-9);
                double next = i == 0 && std::fabs(t - earlyS) < NoEffectS ? most
                              : slope > 0.0                                ? p + (plannedS - t) / slope
                                                                           : 2.0 * p;
                lowP = p;
                lowR = t - plannedS;
                p = std::min(most, std::max(next, lowP * 1.25 + 0.01));
                continue;
            }
        } else if (t < plannedS) {
            if (side == -1) highR /= 2.0;  // the high end kept twice: Illinois
            lowP = p;
            lowR = t - plannedS;
            side = -1;
        } else {
            if (side == 1) lowR /= 2.0;
            highP = p;
            highR = t - plannedS;
            side = 1;
        }
        if (std::fabs(*highP - lowP) < 1e-7) break;
        // A late end that did not complete: bisect; else regula falsi.
        double next = std::isfinite(highR) ? lowP + (*highP - lowP) * (-lowR) / (highR - lowR) : (lowP + *highP) / 2.0;
        if (!(next > lowP && next < *highP)) next = (lowP + *highP) / 2.0;
        p = next;
    }
    return best;
}

// km/h, the highest speed the fastest driver may take over a section: the
// highest limit over it, at most the train's Vmax.
double SectionTopKmh(const Route& route, const PlannedSection& p, double vmaxKmh) {
    double top = route.At(p.FromM).SpeedLimitKmh;
    for (const RouteStretch& s : route.Stretches) {
        if (s.StartM > p.FromM && s.StartM < p.ToM) top = std::max(top, s.SpeedLimitKmh);
    }
    return std::min(top, vmaxKmh);
}

// Whether a section has anything to coast into: it ends at a stop, or a
// lower limit or a descent lies within it.
bool CanCoastIn(const Route& route, const PlannedSection& p, bool endsAtStop) {
    if (endsAtStop) return true;
    double before = route.At(p.FromM).SpeedLimitKmh;
    if (route.At(p.FromM).GradientPermille < 0.0) return true;
    for (const RouteStretch& s : route.Stretches) {
        if (s.StartM <= p.FromM) continue;
        if (s.StartM >= p.ToM) break;
        if (s.GradientPermille < 0.0 || s.SpeedLimitKmh < before) return true;
        before = s.SpeedLimitKmh;
    }
    return false;
}

// The share of a section that a ranged supplement covers: 1 when the
// section lies within its stretch (its ends within StopToleranceM of it).
bool Covers(const Supplement& supplement, const TimetableSection& section) {
    return section.FromM >= supplement.FromM - StopToleranceM && section.ToM <= supplement.ToM + StopToleranceM;
}

// s that a supplement adds to each of the sections it covers.
void AddSupplement(const Supplement& supplement, const std::vector<TimetableSection>& sections,
                   const std::vector<char>& covered, std::vector<double>& added) {
    double minimumCovered = 0.0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        if (covered[k]) minimumCovered += sections[k].RunningTimeS;
    }
    for (std::size_t k = 0; k < sections.size(); ++k) {
        if (!covered[k]) continue;
        const TimetableSection& section = sections[k];
        switch (supplement.Of) {
        case Supplement::Unit::Percent: added[k] = section.RunningTimeS * supplement.Value / 100.0; break;
        case Supplement::Unit::Seconds:
            added[k] = minimumCovered > 0.0 ? supplement.Value * section.RunningTimeS / minimumCovered : 0.0;
            break;
        case Supplement::Unit::MinutesPer100Km:
            added[k] = supplement.Value * 60.0 * (section.ToM - section.FromM) / 100000.0;
            break;
        }
    }
}

// The plan from the fastest run's sections: the route's times where its
// stops give them, else the minimum plus the supplement.
std::vector<PlannedSection> MakePlan(const std::vector<TimetableSection>& fastest,
                                     const std::vector<RouteStop>& stops,
                                     const std::vector<Supplement>& supplements) {
    std::vector<double> added(fastest.size(), 0.0);
    for (const Supplement& supplement : supplements) {
        std::vector<char> covered(fastest.size(), 0);
        for (std::size_t k = 0; k < fastest.size(); ++k) covered[k] = !supplement.Ranged || Covers(supplement, fastest[k]);
        AddSupplement(supplement, fastest, covered, added);
    }
    std::vector<PlannedSection> plan;
    double clock = 0.0;  // s, the planned departure from the section's start
    for (std::size_t k = 0; k < fastest.size(); ++k) {
        PlannedSection p;
        p.FromM = fastest[k].FromM;
        p.ToM = fastest[k].ToM;
        p.MinimumS = fastest[k].RunningTimeS;
        p.FastestEnergyKWh = fastest[k].EnergyKWh;
        p.PlannedS = p.MinimumS + added[k];
        // The route's own times: from the departure before (the start at 0 s) to the arrival.
        if (k < stops.size() && stops[k].ArriveS && (k == 0 || stops[k - 1].DepartS)) {
            p.PlannedS = *stops[k].ArriveS - (k == 0 ? 0.0 : *stops[k - 1].DepartS);
            p.FromRoute = true;
        }
        p.ArriveS = clock + p.PlannedS;
        if (k < stops.size()) p.DepartS = p.FromRoute && stops[k].DepartS ? *stops[k].DepartS : p.ArriveS + stops[k].DwellS;
        clock = p.DepartS.value_or(p.ArriveS);
        plan.push_back(p);
    }
    return plan;
}

// "from the start to the stop at 3000 m": section k named by its stops, as the plan gives them.
std::string SectionName(const std::vector<PlannedSection>& plan, const std::vector<RouteStop>& stops, std::size_t k) {
    const std::string from = k == 0 ? std::string("the start") : FormatNumbers("the stop at %g m", stops[k - 1].PositionM);
    const std::string to = k < stops.size() ? FormatNumbers("the stop at %g m", stops[k].PositionM)
                                            : FormatNumbers("the end at %.0f m", plan[k].ToM);
    return "from " + from + " to " + to;
}

// A run of the settings with the style and no section drivings yet.
TrainRun StartOf(const Train& train, const Route& route, RunSettings settings, DrivingStyle style) {
    settings.Driving.Style = style;
    settings.Driving.Sections.clear();
    return TrainRun(CopyTrain(train), route, settings);
}

// Drives every section of the plan from start, each found by solve from the
// run where the section before ended; false when a section finds no driving.
bool DriveSections(TrainRun start, const std::vector<PlannedSection>& plan,
                   const std::function<std::optional<Trial>(const TrainRun&, std::size_t)>& solve,
                   std::vector<SectionDriving>& driving, std::vector<double>& energyKWh, std::size_t& driven,
                   std::size_t& failed) {
    driving.assign(plan.size(), SectionDriving{});
    energyKWh.assign(plan.size(), 0.0);
    TrainRun at = std::move(start);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        std::optional<Trial> chosen;
        if (plan[k].PlannedS - plan[k].MinimumS <= PlanAimS) {
            // No time to give away: as the fastest driver drives it, unless
            // from where this section begins that ends too soon.
            chosen = DriveSection(at, k, SectionDriving{}, 0.0, driven);
            if (!chosen->End) chosen.reset();
            if (chosen && chosen->TimeS < plan[k].PlannedS - PlanAimS) chosen = solve(at, k);
        } else {
            chosen = solve(at, k);
        }
        if (!chosen || !chosen->End) {
            failed = k;
            return false;
        }
        driving[k] = chosen->Driving;
        energyKWh[k] = chosen->EnergyKWh;
        at = std::move(*chosen->End);
    }
    return true;
}

}  // namespace

std::optional<Supplement> ParseSupplement(std::string_view text) {
    Supplement supplement;
    const std::size_t first = text.find(':');
    if (first != std::string_view::npos) {
        const std::size_t second = text.find(':', first + 1);
        if (second == std::string_view::npos) return std::nullopt;
        const std::optional<double> from = OptionNumber(text.substr(0, first));
        const std::optional<double> to = OptionNumber(text.substr(first + 1, second - first - 1));
        if (!from || !to || *from < 0.0 || !(*to > *from)) return std::nullopt;
        supplement.Ranged = true;
        supplement.FromM = *from;
        supplement.ToM = *to;
        text = text.substr(second + 1);
    }
    text = Trim(text);
    if (text.ends_with("%")) {
        supplement.Of = Supplement::Unit::Percent;
        text.remove_suffix(1);
    } else if (text.ends_with("/100km")) {
        supplement.Of = Supplement::Unit::MinutesPer100Km;
        text.remove_suffix(6);
    } else {
        supplement.Of = Supplement::Unit::Seconds;
        if (text.ends_with("s")) text.remove_suffix(1);
    }
    const std::optional<double> value = PositiveNumber(text, true);
    if (!value) return std::nullopt;
    supplement.Value = *value;
    return supplement;
}

std::string SupplementText(const Supplement& s) {
    std::string text = s.Ranged ? ShortestReal(s.FromM) + " m to " + ShortestReal(s.ToM) + " m: " : std::string();
    switch (s.Of) {
    case Supplement::Unit::Percent: return text + ShortestReal(s.Value) + " %";
    case Supplement::Unit::Seconds: return text + ShortestReal(s.Value) + " s";
    case Supplement::Unit::MinutesPer100Km: return text + ShortestReal(s.Value) + " min/100 km";
    }
    return text;
}

std::string CheckSupplements(const std::vector<Supplement>& supplements, const RunSettings& settings,
                             const Route& route) {
    // The sections' ends: the start, the stops and the run's end.
    std::vector<double> ends{0.0};
    for (const RouteStop& stop : StopsOfRun(settings.Driving, route)) ends.push_back(stop.PositionM);
    const double end = RunEndDistanceM(settings.Limits, route);
    if (std::isfinite(end) && end > ends.back() + StopToleranceM) ends.push_back(end);
    bool whole = false;
    for (const Supplement& s : supplements) {
        if (s.Of == Supplement::Unit::Percent && s.Value > 100.0 * MaxSupplementShare) {
            return FormatNumbers("a supplement of %g %% is more than a plan gives: at most %g %%", s.Value,
                                 100.0 * MaxSupplementShare);
        }
        if (!s.Ranged) {
            if (whole) return "give one supplement for the whole run; others need a stretch (FROM_M:TO_M:VALUE)";
            whole = true;
            continue;
        }
        bool any = false;
        for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
            any = any || (ends[k] >= s.FromM - StopToleranceM && ends[k + 1] <= s.ToM + StopToleranceM);
        }
        if (!any) {
            return "the supplement " + SupplementText(s) +
                   " covers no section: a section runs from the start or a stop to the next stop or the run's end";
        }
    }
    if (!std::isfinite(end)) return "a plan needs a run that ends by distance: give --distance or a route with an end";
    if (settings.Limits.UntilSpeedKmh > 0.0) return "a plan is driven over distances, not to a speed: leave out --until-speed";
    return {};
}

TimetableDriving DriveToPlan(const Train& train, const Route& route, const RunSettings& settings,
                             const std::vector<Supplement>& supplements) {
    TimetableDriving result;
    // The minimum running times: the fastest driver on the same train, route and stops.
    TrainRun fastest = StartOf(train, route, settings, DrivingStyle::Fastest);
    while (fastest.Advance(1 << 16)) {
    }
    result.SectionsDriven = fastest.Sections().size();
    if (!RunCompleted(fastest.End())) {
        result.FastestFailed = fastest.Summarise().EndMessage;
        return result;
    }
    result.FastestEnergyKWh = EnergyPartsOf(fastest.Motion()).DrawnKWh;
    const std::vector<RouteStop> stops = StopsOfRun(settings.Driving, route);
    result.Plan = MakePlan(fastest.Sections(), stops, supplements);
    for (std::size_t k = 0; k < result.Plan.size(); ++k) {
        const PlannedSection& p = result.Plan[k];
        if (p.PlannedS >= p.MinimumS - PlanToleranceS) continue;
        result.Refusal = "the plan gives the section " + SectionName(result.Plan, stops, k) +
                         FormatNumbers(" %.1f s, but the train needs at least %.1f s there (driven fastest)",
                                       p.PlannedS, p.MinimumS);
        return result;
    }
    const bool anyTime = std::any_of(result.Plan.begin(), result.Plan.end(), [](const PlannedSection& p) {
        return p.PlannedS - p.MinimumS > PlanAimS;
    });
    result.Driving.assign(result.Plan.size(), SectionDriving{});
    if (!anyTime) {  // nothing to give away: the fastest run is the plan
        if (settings.Driving.Style == DrivingStyle::Economical) result.LinearEnergyKWh = result.FastestEnergyKWh;
        return result;
    }
    std::size_t& driven = result.SectionsDriven;
    const std::vector<PlannedSection>& plan = result.Plan;

    // Linear: one share off every speed. The first guesses of the searches
    // count that the starts and the braking hardly stretch with the share:
    // the running at speed gives the time away.
    auto linear = [&](const TrainRun& at, std::size_t k) {
        const PlannedSection& p = plan[k];
        return Solve(
            [&](double share) {
                SectionDriving d;
                d.SpeedShare = 1.0 - share;
                return DriveSection(at, k, d, share, driven);
            },
            p.MinimumS, 1.7 * (1.0 - p.MinimumS / p.PlannedS), 1.0 - LeastSpeedShare, p.PlannedS);
    };
    std::vector<SectionDriving> linearDriving;
    std::vector<double> linearEnergy;
    std::size_t failed = 0;
    const bool linearMet = DriveSections(StartOf(train, route, settings, DrivingStyle::Linear), plan, linear,
                                         linearDriving, linearEnergy, driven, failed);
    // The section no driving was found for, in figures.
    const auto unmet = [&](const char* who, std::size_t k) {
        return std::string(who) + " finds no driving that runs the section " + SectionName(plan, stops, k) +
               FormatNumbers(" in its planned %.1f s (minimum %.1f s) within 0.5 s", plan[k].PlannedS, plan[k].MinimumS);
    };
    if (settings.Driving.Style == DrivingStyle::Linear) {
        if (!linearMet) {
            result.Refusal = unmet("the linear driver", failed);
            return result;
        }
        result.Driving = linearDriving;
        return result;
    }
    if (linearMet) result.LinearEnergyKWh = std::accumulate(linearEnergy.begin(), linearEnergy.end(), 0.0);

    // Economical: coasting at the top speed, and where that cannot give the
    // time away, a cruise cap below it with coasting, and where neither can,
    // the linear driver's speed share searched from here; where the linear
    // driver's share drew less on the section, that share is tried from here
    // too, and the least energy of what meets the plan is taken.
    const double vmax = LowestVmaxKmh(train);
    auto economical = [&](const TrainRun& at, std::size_t k) {
        const PlannedSection& p = plan[k];
        const double top = SectionTopKmh(route, p, vmax);
        const double spare = (p.PlannedS - p.MinimumS) / p.MinimumS;
        std::optional<Trial> found;
        if (CanCoastIn(route, p, k < stops.size())) {
            found = Solve(
                [&](double share) {
                    SectionDriving d;
                    d.CoastShare = share;
                    return DriveSection(at, k, d, share, driven);
                },
                p.MinimumS, std::min(MostCoastShare, 5.0 * spare), MostCoastShare, p.PlannedS);
        }
        if (!found) {
            const double share = MostCoastShare / 2.0;
            found = Solve(
                [&](double below) {
                    SectionDriving d;
                    d.CoastShare = share;
                    d.CapKmh = top * (1.0 - below);
                    return DriveSection(at, k, d, below, driven);
                },
                p.MinimumS, 1.5 * spare, 1.0 - LeastCapShare, p.PlannedS);
        }
        // Neither gives the time away (a section held on a descent by the
        // brakes, say): the speed share, searched from here.
        if (!found) return linear(at, k);
        if (linearMet && linearEnergy[k] < found->EnergyKWh) {
            Trial scaled = DriveSection(at, k, linearDriving[k], 0.0, driven);
            if (scaled.End && std::fabs(scaled.TimeS - p.PlannedS) <= PlanToleranceS &&
                scaled.EnergyKWh < found->EnergyKWh) {
                found = std::move(scaled);
            }
        }
        return found;
    };
    std::vector<SectionDriving> economicalDriving;
    std::vector<double> economicalEnergy;
    if (!DriveSections(StartOf(train, route, settings, DrivingStyle::Economical), plan, economical,
                       economicalDriving, economicalEnergy, driven, failed)) {
        result.Refusal = unmet("the economical driver", failed);
        return result;
    }
    result.Driving = economicalDriving;
    return result;
}

void AddPlanToSummary(RunSummary& summary, const TimetableDriving& plan) {
    summary.FastestEnergyKWh = plan.FastestEnergyKWh;
    summary.LinearEnergyKWh = plan.LinearEnergyKWh;
    for (std::size_t k = 0; k < summary.Sections.size() && k < plan.Plan.size(); ++k) {
        TimetableSection& section = summary.Sections[k];
        section.PlannedS = plan.Plan[k].PlannedS;
        section.MinimumS = plan.Plan[k].MinimumS;
        if (k < plan.Driving.size()) section.Driving = plan.Driving[k];
        if (k < summary.Stops.size()) {
            summary.Stops[k].PlannedArrivalS = plan.Plan[k].ArriveS;
            summary.Stops[k].PlannedDepartureS = plan.Plan[k].DepartS;
        }
    }
}
