// The tonnage rating of locomotives (rating.cpp): for each gradient the
// heaviest train of one kind of wagon that they start from rest on it and
// haul over a length, each figure proven by two runs: the rated train
// completes, one wagon more does not.
#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mover/mover.h"
#include "run/driver.h"

struct RatingSettings {
    double FromPermille = 0.0;   ///< ‰, the first gradient
    double ToPermille = 0.0;     ///< ‰, the last (included where the steps meet it)
    double StepPermille = 5.0;   ///< ‰, above 0
    double LengthM = 2000.0;     ///< m the train is hauled from rest
    double MinSpeedKmh = 0.0;    ///< km/h it must not fall below once reached; 0: it must only not stall
    int MaxWagons = 200;         ///< the most wagons tried
    DrivingStyle Style = DrivingStyle::Careful;
};

/// One proving run: the train and how it ended.
struct RatingRun {
    int Wagons = 0;
    bool Completed = false;
    std::string How;             ///< "ran 2000 m in 312.4 s", "stalled at 340 m: ...", ...
    double TimeS = 0.0;
    double DistanceM = 0.0;
    double LowestSpeedKmh = 0.0;  ///< km/h, the lowest after the minimum speed was first reached
    double MaxTensionN = 0.0;     ///< N, the largest coupler tension
};

/// The rating on one gradient.
struct RatingCell {
    double GradientPermille = 0.0;
    int Wagons = 0;                ///< the heaviest train's; 0 when the locomotives alone fail
    double TrailingTonnes = 0.0;   ///< t behind the locomotives
    /// What limits it: "adhesion", "relay current", "tractive force",
    /// "coupler strength", "minimum speed", or "the most wagons tried".
    std::string Limit;
    std::optional<RatingRun> Rated;    ///< the rated train's run (none when not even one wagon goes)
    std::optional<RatingRun> OneMore;  ///< one wagon more, which does not complete (none at the cap)
};

/// How a rating under way is watched and stopped from another thread.
struct RatingControl {
    /// Set from any thread: the rating stops within a slice of its present run.
    std::atomic<bool> Stop{false};
    std::atomic<int> GradientsDone{0};  ///< gradients rated so far
    std::atomic<int> Runs{0};           ///< proving runs made so far
};

/// The gradients of the settings: From, From + Step, … up to To.
std::vector<double> RatingGradients(const RatingSettings& settings);
/// Empty when the settings can be rated, else why not.
std::string CheckRatingSettings(const RatingSettings& settings);

/// Rates the locomotives (front first) with the wagon on every gradient.
/// Each run: the train assembled as a run assembles it, on a route of the
/// gradient over LengthM at the train's Vmax, from rest, with the run's
/// automatic time step; it completes when it reaches the end without
/// stalling, running away or falling below MinSpeedKmh once it had reached
/// it, and without a coupler tension above the weakest coupler's strength
/// (FmaxC, where the files give one). The heaviest train is found by
/// doubling and halving the wagon count (a heavier train never completes
/// where a lighter one does not). With a control, it counts there as it goes;
/// once its Stop is set it returns the gradients rated whole before.
std::vector<RatingCell> RateTonnage(std::span<const TMoverParameters* const> locomotives, const TMoverParameters& wagon,
                                    const RatingSettings& settings, RatingControl* control = nullptr);

/// The table as CSV: gradient_permille,wagons,trailing_t,limit,rated_run,one_more_run.
std::string RatingTableCsv(const std::vector<RatingCell>& cells);
/// The table in lines to read, under a line that names the locomotives' and
/// the wagon's files and what was asked of the trains.
std::string RatingTableText(std::span<const std::string> locomotives, const std::string& wagon,
                            const RatingSettings& settings, const std::vector<RatingCell>& cells);
