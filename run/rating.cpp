// The tonnage rating: runs of the locomotives with more and more wagons on
// each gradient, the heaviest that completes proven against one more.
#include "run/rating.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "run/run.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace {

// The weakest coupler strength of the train where the files give one, N; infinite where none does.
double WeakestCouplerN(const Train& train) {
    // Infinity stands for no strength given: the check for a torn coupler in RunWith then cannot
    // hold, whatever the tension.
    double weakest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        // Each joint has two couplers, the rear one of vehicle i and the front one of vehicle i +
        // 1; the weaker of the two counts.
        for (const double fmax : {train.Vehicles[i]->CouplerPair[1].FmaxC, train.Vehicles[i + 1]->CouplerPair[0].FmaxC}) {
            if (fmax > 0.0) weakest = std::min(weakest, fmax);
        }
    }
    return weakest;
}

// Without a control nothing can stop the rating. Relaxed order is enough, as the flag guards no
// other data.
bool Stopped(const RatingControl* control) { return control != nullptr && control->Stop.load(std::memory_order_relaxed); }

// A run of the locomotives and n wagons from rest over the length on the gradient.
RatingRun RunWith(std::span<const TMoverParameters* const> locomotives, const TMoverParameters& wagon, int wagons,
                  double gradientPermille, const RatingSettings& settings, RatingControl* control, std::string& limit) {
    std::vector<const TMoverParameters*> records(locomotives.begin(), locomotives.end());
    // The one wagon record is entered n times by pointer; with n = 0 the train is the locomotives
    // alone.
    records.insert(records.end(), static_cast<std::size_t>(wagons), &wagon);
    Train train = AssembleTrain(records);
    // Taken here because the train is moved into the TrainRun below.
    const double strength = WeakestCouplerN(train);
    Route route;
    route.Name = FormatNumbers("%g \u2030 over %g m", gradientPermille, settings.LengthM);
    route.Stretches = {RouteStretch{0.0, gradientPermille, LowestVmaxKmh(train), DefaultLineVoltageV}};
    route.LengthM = settings.LengthM;
    RunSettings run;
    // The time step is worked out from the train, so it is found anew for each wagon count.
    run.Dt = AutomaticTimeStep(train);
    run.Driving.Style = settings.Style;
    RatingRun result;
    result.Wagons = wagons;
    // Settings that are refused count as a failed run, with the problem as its account; nothing is
    // simulated.
    if (const std::string problem = CheckRunSettings(run, train, route); !problem.empty()) {
        result.How = problem;
        limit = "the time step";
        return result;
    }
    TrainRun trainRun(std::move(train), route, run);
    // The train starts from rest, so the minimum speed binds only once it has been reached. With
    // 30 km/h asked, 12 km/h on the way up is no failure, but 29 km/h after 31 km/h ends the run.
    // A minimum of 0 counts as reached at once and is never checked.
    bool reachedMin = settings.MinSpeedKmh <= 0.0;
    double lowest = std::numeric_limits<double>::infinity();
    bool tooSlow = false;
    // The speed and the stop request are looked at between calls of Advance, not within them.
    while (trainRun.Advance(100)) {
        if (Stopped(control)) return result;  // not completed: the rating drops it
        const double speed = trainRun.Motion().SpeedMs * 3.6;
        if (!reachedMin && speed >= settings.MinSpeedKmh) reachedMin = true;
        if (reachedMin && settings.MinSpeedKmh > 0.0) lowest = std::min(lowest, speed);
        if (reachedMin && settings.MinSpeedKmh > 0.0 && speed < settings.MinSpeedKmh - 1e-9) {
            tooSlow = true;
            break;
        }
    }
    const RunSummary summary = trainRun.Summarise();
    // The run's own peak, over every step.
    result.MaxTensionN = summary.MaxTension ? summary.MaxTension->ForceN : 0.0;
    // A tension equal to the strength still holds.
    const bool torn = result.MaxTensionN > strength;
    result.TimeS = summary.TimeS;
    result.DistanceM = summary.DistanceM;
    result.LowestSpeedKmh = std::isfinite(lowest) ? lowest : 0.0;
    // The order decides which cause is named. A torn coupler comes first and fails even a run that
    // reached the end. A run broken off as too slow comes before the look at summary.End, because
    // this function ended it and not the run itself.
    if (torn) {
        result.How = FormatNumbers("a coupler pulled with %.0f kN, more than the weakest coupler's %.0f kN", result.MaxTensionN / 1000.0,
                            strength / 1000.0) +
                     FormatNumbers(" at %.0f m", summary.DistanceM);
        limit = "coupler strength";
    } else if (tooSlow) {
        result.How = FormatNumbers("fell below %g km/h at %.0f m", settings.MinSpeedKmh, summary.DistanceM);
        limit = "minimum speed";
    } else if (!RunCompleted(summary.End)) {
        result.How = summary.EndMessage;
        const std::string& m = summary.EndMessage;
        // The limit is picked by words found in the end message, such as those WhyItCannotMove
        // writes, so rewording such a message can change the limit reported. Where both words
        // occur, adhesion wins; where neither does, tractive force is named.
        limit = m.find("adhesion") != std::string::npos ? "adhesion"
                : m.find("relay") != std::string::npos  ? "relay current"
                                                        : "tractive force";
    } else if (!reachedMin) {
        result.How = FormatNumbers("did not reach %g km/h in %.0f m", settings.MinSpeedKmh, settings.LengthM);
        limit = "minimum speed";
    } else {
        result.Completed = true;
        result.How = FormatNumbers("ran %.0f m in %.1f s", summary.DistanceM, summary.TimeS);
    }
    return result;
}

std::string RunWords(const std::optional<RatingRun>& run) {
    // There is no run to tell of when, for instance, the most wagons allowed completed and one
    // more was never tried.
    if (!run) return "-";
    return std::to_string(run->Wagons) + (run->Wagons == 1 ? " wagon: " : " wagons: ") + run->How;
}

std::string CsvField(const std::string& text) {
    std::string out = "\"";
    // A quote inside the field is doubled, so a "b" becomes "a ""b""". The run accounts need the
    // quoting because some hold commas.
    for (const char c : ShownText(text)) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string RatingTableCsv(const std::vector<RatingCell>& cells) {
    std::string csv = "gradient_permille,wagons,trailing_t,limit,rated_run,one_more_run\n";
    for (const RatingCell& c : cells) {
        // The limit goes in unquoted: the words RateTonnage gives it hold no comma or quote, and a
        // new one must not either.
        csv += ShortestReal(c.GradientPermille) + ',' + std::to_string(c.Wagons) + ',' + ShortestReal(c.TrailingTonnes) +
               ',' + c.Limit + ',' + CsvField(RunWords(c.Rated)) + ',' + CsvField(RunWords(c.OneMore)) + '\n';
    }
    return csv;
}

std::string RatingTableText(std::span<const std::string> locomotives, const std::string& wagon,
                            const RatingSettings& settings, const std::vector<RatingCell>& cells) {
    std::string text = "Tonnage rating: " + (locomotives.empty() ? std::string() : ShownText(locomotives.front())) +
                       (locomotives.size() > 1 ? " + " + std::to_string(locomotives.size() - 1) + " more locomotives"
                                               : std::string()) +
                       " with " + ShownText(wagon) + ", started from rest and hauled " +
                       ShortestReal(settings.LengthM) + " m" +
                       (settings.MinSpeedKmh > 0.0 ? " at " + ShortestReal(settings.MinSpeedKmh) + " km/h or more"
                                                   : std::string()) +
                       "\n";
    for (const RatingCell& c : cells) {
        char head[120];
        std::snprintf(head, sizeof head, "%6g per mille: %3d wagons, %7.0f t trailing, limited by ", c.GradientPermille,
                      c.Wagons, c.TrailingTonnes);
        // The limit is appended outside the fixed buffer, so its length is not bound by it.
        text += head + c.Limit + "\n";
        text += "    rated:    " + RunWords(c.Rated) + "\n";
        text += "    one more: " + RunWords(c.OneMore) + "\n";
    }
    return text;
}

std::vector<double> RatingGradients(const RatingSettings& s) {
    std::vector<double> gradients;
    // A step of 0, below 0 or not a number would keep the loop from reaching its end.
    if (!(s.StepPermille > 0.0)) return gradients;
    for (int k = 0;; ++k) {
        // Each gradient is worked out from k rather than summed, so rounding errors do not pile
        // up. For 0 to 0.3 by 0.1, k = 3 gives a hair more than 0.3; the tolerance keeps it and
        // the rounding to nine decimals makes it 0.3.
        const double g = s.FromPermille + k * s.StepPermille;
        if (g > s.ToPermille + 1e-9 * std::max(1.0, std::fabs(s.ToPermille))) break;
        gradients.push_back(std::round(g * 1e9) / 1e9);
    }
    return gradients;
}

std::string CheckRatingSettings(const RatingSettings& s) {
    const auto finite = [](double x) { return std::isfinite(x); };
    // This comes first because the list made further down would never end with an infinite TO.
    if (!finite(s.FromPermille) || !finite(s.ToPermille) || !finite(s.StepPermille) || !(s.StepPermille > 0.0)) {
        return "the gradients need numbers FROM:TO:STEP with a step above 0";
    }
    if (s.ToPermille < s.FromPermille) return "the gradients run from FROM up to TO: TO must not be below FROM";
    if (std::fabs(s.FromPermille) > MaxGradientPermille || std::fabs(s.ToPermille) > MaxGradientPermille) {
        return FormatNumbers("gradients lie within \u00b1%g \u2030", MaxGradientPermille);
    }
    // Both ends count: 0 to 20 by 0.1 makes 201 gradients and passes.
    if (RatingGradients(s).size() > 201) return "at most 201 gradients are rated at once";
    if (!finite(s.LengthM) || !(s.LengthM > 0.0) || s.LengthM > MaxRunDistanceM) {
        return FormatNumbers("the length must lie above 0 m and at most %g m", MaxRunDistanceM);
    }
    if (!finite(s.MinSpeedKmh) || s.MinSpeedKmh < 0.0) return "the minimum speed must be 0 km/h or more";
    if (s.MaxWagons < 1) return "at least one wagon is tried";
    return std::string();
}

std::vector<RatingCell> RateTonnage(std::span<const TMoverParameters* const> locomotives, const TMoverParameters& wagon,
                                    const RatingSettings& settings, RatingControl* control) {
    std::vector<RatingCell> cells;
    // Only the wagons count as trailing load, at their laden mass; the locomotives are left out.
    const double wagonTonnes = LadenMass(wagon) / 1000.0;
    for (const double gradient : RatingGradients(settings)) {
        RatingCell cell;
        cell.GradientPermille = gradient;
        std::string limit;
        const auto prove = [&](int wagons, std::string& itsLimit) {
            RatingRun run = RunWith(locomotives, wagon, wagons, gradient, settings, control, itsLimit);
            // Failed runs and runs cut short by a stop are counted too.
            if (control != nullptr) control->Runs.fetch_add(1, std::memory_order_relaxed);
            return run;
        };
        // Doubling to the first wagon count that fails, then halving between.
        int good = 0;
        std::optional<RatingRun> goodRun;
        std::optional<RatingRun> badRun;
        std::string badLimit;
        int bad = 0;
        // With at most 40 wagons and 13 the most that can be hauled, 1, 2, 4 and 8 complete and 16
        // fails; the halving then tries 12, 14 and 13. If all complete, the counts go 1, 2, 4, 8,
        // 16, 32, 40 and bad stays 0, which skips the halving. The search takes it that a load
        // heavier than a failed one fails too.
        for (int n = 1;; n = std::min(2 * n, settings.MaxWagons)) {
            // RunWith writes the limit only when a run fails, so it is copied to badLimit only
            // then.
            RatingRun run = prove(n, limit);
            if (run.Completed) {
                good = n;
                goodRun = run;
                if (n == settings.MaxWagons) break;
            } else {
                bad = n;
                badRun = run;
                badLimit = limit;
                break;
            }
        }
        // good is the highest count that completed, or 0 while none has, and bad the lowest that
        // failed. Unless stopped, the loop ends with them adjacent, so badRun is the run with
        // exactly one wagon more than the rated one.
        while (bad > 0 && bad - good > 1 && !Stopped(control)) {
            const int middle = good + (bad - good) / 2;
            RatingRun run = prove(middle, limit);
            if (run.Completed) {
                good = middle;
                goodRun = run;
            } else {
                bad = middle;
                badRun = run;
                badLimit = limit;
            }
        }
        // Not one wagon: the locomotives alone prove the rest of the cell.
        if (good == 0) {
            std::string alone;
            // If the locomotives complete alone, the cell is rated at 0 wagons and keeps the
            // one-wagon failure as its proof. If they fail too, their own run and limit replace
            // that failure and there is no rated run.
            RatingRun run = prove(0, alone);
            if (run.Completed) {
                goodRun = run;
            } else {
                badRun = run;
                badLimit = alone;
            }
        }
        cell.Wagons = good;
        cell.TrailingTonnes = good * wagonTonnes;
        cell.Rated = goodRun;
        cell.OneMore = badRun;
        cell.Limit = bad > 0 ? badLimit : "the most wagons tried";
        // A gradient cut short by a stop is no rating.
        if (Stopped(control)) break;
        cells.push_back(std::move(cell));
        if (control != nullptr) control->GradientsDone.fetch_add(1, std::memory_order_relaxed);
    }
    return cells;
}
