// Driving to a timetable (timetable.cpp): the running-time supplements, the
// plan of each section (its minimum running time from the fastest driver on
// the same train, route and stops, plus its supplement, or the route's own
// arrival and departure times), and the search for how the economical and
// the linear driver drive each section so that it ends on its planned time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"

/// A running-time supplement: a share of the minimum running time, seconds,
/// or minutes per 100 km of the section; for the whole run, or for the
/// sections that lie within FromM..ToM.
struct Supplement {
    enum class Unit : std::uint8_t {
        Percent,          ///< % of the section's minimum running time
        Seconds,          ///< s, shared by the sections it covers in proportion to their minimum running times
        MinutesPer100Km,  ///< min per 100 km of the section's length
    };
    Unit Of = Unit::Percent;
    double Value = 0.0;
    bool Ranged = false;  ///< for the sections within FromM..ToM only
    double FromM = 0.0;
    double ToM = 0.0;
};

/// The largest supplement a plan takes: ten times the minimum running time.
inline constexpr double MaxSupplementShare = 10.0;

/// "7%", "30" (seconds, "30s" too), "3/100km" (minutes per 100 km), each
/// 0 or more, or any of them after "FROM_M:TO_M:" for the sections within
/// that stretch (FROM_M below TO_M); nothing for any other text.
std::optional<Supplement> ParseSupplement(std::string_view text);
/// The supplement as a user writes it: "7 %", "30 s", "3 min/100 km", with
/// "3000 m to 7000 m: " before a ranged one.
std::string SupplementText(const Supplement& supplement);

/// s: each section is driven to end within this of its planned time.
inline constexpr double PlanToleranceS = 0.5;
/// s: the search takes a section's driving once it ends this close to its
/// plan, inside PlanToleranceS.
inline constexpr double PlanAimS = 0.4;

/// One section of the plan.
struct PlannedSection {
    double FromM = 0.0;
    double ToM = 0.0;
    double MinimumS = 0.0;         ///< s, the fastest driver's running time
    double PlannedS = 0.0;         ///< s, the time to drive it in
    double FastestEnergyKWh = 0.0; ///< kWh the fastest driver draws on it
    bool FromRoute = false;        ///< the route's arrival and departure times set it
    double ArriveS = 0.0;          ///< s from the start, the planned arrival at its end
    std::optional<double> DepartS; ///< s, the planned departure from the stop at its end; none at the run's end
};

/// What driving to a plan gives: the plan, how each section is driven, and
/// the energy the fastest and the linear driver draw to it.
struct TimetableDriving {
    std::vector<PlannedSection> Plan;
    std::vector<SectionDriving> Driving;   ///< per section, for DriverSettings::Sections
    double FastestEnergyKWh = 0.0;         ///< the fastest run's whole energy drawn
    std::optional<double> LinearEnergyKWh; ///< the linear driver's, to the same plan (economical runs)
    /// Why the plan cannot be driven, in figures (a plan shorter than a
    /// section's minimum running time); empty when it can.
    std::string Refusal;
    /// Why the minimum running time could not be found: the fastest run did
    /// not complete (its end message); empty when it did.
    std::string FastestFailed;
    /// Sections driven in the search, every section of every trial run:
    /// what it cost, in sections.
    std::size_t SectionsDriven = 0;
};

/// Plans the timetable for an economical or a linear run of settings
/// (which must have passed CheckRunSettings) and finds how each section is
/// driven: runs the fastest driver for the minimum running times, makes the
/// plan, refuses one that a section cannot meet, then drives every section
/// from where the one before it ended (a copy of the run there), searching
/// its driving until it ends within PlanAimS of its plan. supplements: the
/// whole run's first (at most one), then ranged ones, a later one replacing
/// an earlier one for the sections both cover.
TimetableDriving DriveToPlan(const Train& train, const Route& route, const RunSettings& settings,
                             const std::vector<Supplement>& supplements);
/// What is wrong with the supplements for this route and these stops: a
/// ranged one that covers no section; empty when all is well.
std::string CheckSupplements(const std::vector<Supplement>& supplements, const RunSettings& settings,
                             const Route& route);
/// The plan into a run's summary: each section's planned and minimum time,
/// each stop's planned arrival and departure, and the energy of the fastest
/// and the linear driver.
void AddPlanToSummary(RunSummary& summary, const TimetableDriving& plan);
