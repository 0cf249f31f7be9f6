// The outputs of a run: the time series as CSV, the summary in readable
// lines and as JSON.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "run/results.h"
#include "text/json.h"
#include "text/number_text.h"

namespace {

// Rounding is printf's, to the given number of decimals. The sign test works on the finished text:
// -0.04 at one decimal prints as "-0.0", whose tail holds nothing but zeros and the point, so
// "0.0" is returned. For "-0.1" the span stops at the 1 and the minus stays.
std::string Fixed(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    // A rounding of nearly nothing below 0 reads as 0, not "-0.0".
    if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) return text + 1;
    return text;
}

// Four significant digits: "0.006667".
std::string Short(double x) {
    char text[64];
    // %g drops trailing zeros, so 0.01 stays "0.01", and it turns to an exponent below 0.0001:
    // 0.00005 reads "5e-05".
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

// Below a minute the tenths say enough; from 60 s on, the minutes come first and the plain seconds
// follow in brackets, so 312.4 reads "5 min 12 s (312.4 s)".
std::string Duration(double seconds) {
    if (seconds < 60.0) return Fixed(seconds, 1) + " s";
    // Rounded before it is split, so that the seconds carry into the minutes: 119.6 becomes 120
    // and reads "2 min 0 s", where rounding the remainder by itself would give "1 min 60 s".
    const std::int64_t whole = TruncateToInt<std::int64_t>(std::round(seconds));
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s (" + Fixed(seconds, 1) + " s)";
}

// "0:12:05" from seconds.
std::string Clock(double seconds) {
    // Rounded to whole seconds first, for the same carry as in Duration. The hours are not wrapped
    // at a day: 90000 s reads "25:00:00".
    const std::int64_t whole = TruncateToInt<std::int64_t>(std::round(seconds));
    char text[40];
    // The casts match %lld, since std::int64_t is plain long on some platforms.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return text;
}

// "12,345": a whole number with thousands separated.
std::string Thousands(double x) {
    // The sign is dropped here, so the text holds digits alone and the loop below can count places
    // from its end.
    std::string digits = std::to_string(TruncateToInt<long long>(std::round(std::fabs(x))));
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // gets one at 4, then one at 1, and reads "1,234,567". The index is signed because a number of
    // one or two digits starts it below 0, where an unsigned one would wrap to a huge value.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

std::string Kn(double newtons) { return Fixed(newtons / 1000.0, 1) + " kN"; }

// Above 0 is a climb and below 0 a descent; exactly 0 becomes the word "level" without a unit. The
// number is passed on with its sign, so a descent is marked by the sign as well as the word.
std::string Gradient(double permille) {
    return (permille == 0.0 ? std::string("level") : ShortestReal(permille) + " per mille" +
                                                         (permille > 0.0 ? " climb" : " descent"));
}

// An optional number: null when there is none.
void OptionalNumber(JsonWriter& w, const char* key, const std::optional<double>& x) {
    // The key is written either way, so a reader can tell "no value" from 0 without testing
    // whether the key is there.
    if (x) {
        w.Number(key, *x);
    } else {
        w.Null(key);
    }
}

// The force goes out with the sign it is stored with, unlike in SummaryText, which shows its
// magnitude. A missing peak makes the whole member null instead of an object of nulls.
void PeakJson(JsonWriter& w, const char* key, const std::optional<CouplerPeak>& peak) {
    if (!peak) return w.Null(key);
    w.BeginObject(key, JsonWriter::Layout::Inline);
    w.Number("force_n", peak->ForceN);
    w.Whole("coupler", peak->Coupler);
    w.Number("time_s", peak->TimeS);
    w.Number("distance_m", peak->DistanceM);
    w.EndObject();
}

// Serves both the whole run and each timetable section, so a key changed here changes in both
// places. RestKWh is the part that SummaryText calls "the rest".
void EnergyJson(JsonWriter& w, const char* key, const EnergyParts& e) {
    w.BeginObject(key);
    w.Number("drawn_kwh", e.DrawnKWh);
    w.Number("traction_kwh", e.TractionKWh);
    w.Number("starting_resistors_kwh", e.ResistorsKWh);
    w.Number("copper_kwh", e.CopperKWh);
    w.Number("other_motor_losses_kwh", e.RestKWh);
    w.EndObject();
}

// Shared by "brake_stop" and "stop_test". When "stopped" is false, the distance and time are those
// covered while the train was still moving, not a stopping distance; a reader has to look at the
// flag first.
void StopJson(JsonWriter& w, const char* key, const std::optional<StopResult>& stop) {
    if (!stop) return w.Null(key);
    w.BeginObject(key, JsonWriter::Layout::Inline);
    w.Number("from_speed_kmh", stop->FromSpeedKmh);
    w.Number("distance_m", stop->DistanceM);
    w.Number("time_s", stop->TimeS);
    w.Flag("stopped", stop->Stopped);
    w.Whole("locked_vehicles", stop->LockedVehicles);
    w.Number("locked_below_kmh", stop->LockedBelowKmh);
    w.EndObject();
}

// "key": [{…}, {…}]: each item as an inline object that element writes.
template <class Item, class Element>
void JsonList(JsonWriter& w, const char* key, const std::vector<Item>& items, Element element) {
    // The braces of each item are opened and closed here, so element writes members alone and must
    // close whatever it opens itself. An empty vector gives an empty array, not null.
    w.BeginArray(key, JsonWriter::Layout::Inline);
    for (const Item& item : items) {
        w.BeginObject();
        element(item);
        w.EndObject();
    }
    w.EndArray();
}

// The words are values in the JSON. The switch has no default, which lets a compiler warn when a
// kind is added without a word; the empty string after it serves values outside the enumeration.
const char* BalanceWord(BalanceResult::Kind kind) {
    switch (kind) {
    case BalanceResult::Kind::Balanced: return "balanced";
    case BalanceResult::Kind::CannotMove: return "cannot_move";
    case BalanceResult::Kind::AboveVmax: return "above_vmax";
    }
    return "";
}

// "the wheels of 10 vehicles locked below 42 km/h", after lead; empty when none did.
std::string LockWords(int vehicles, double belowKmh, const char* lead) {
    // With no locked vehicle the lead is left out too, so StopLine has no "; " dangling at its
    // end. The speed is rounded up because the sentence says "below": 41.2 gives "below 42 km/h",
    // while ordinary rounding would give 41 and exclude the speeds between 41 and 41.2.
    if (vehicles <= 0) return std::string();
    return std::string(lead) + "the wheels of " + std::to_string(vehicles) + (vehicles == 1 ? " vehicle" : " vehicles") +
           " locked below " + Fixed(std::ceil(belowKmh), 0) + " km/h";
}

// A stop that was not completed is worded apart, so its distance cannot be read as a stopping
// distance; that wording leaves out the locked wheels. Both forms end their own line.
std::string StopLine(const char* what, const StopResult& stop) {
    if (!stop.Stopped) {
        return std::string(what) + " from " + Fixed(stop.FromSpeedKmh, 1) + " km/h: still moving after " +
               Duration(stop.TimeS) + " and " + Fixed(stop.DistanceM, 0) + " m\n";
    }
    return std::string(what) + " from " + Fixed(stop.FromSpeedKmh, 1) + " km/h: " + Fixed(stop.DistanceM, 0) +
           " m in " + Duration(stop.TimeS) + LockWords(stop.LockedVehicles, stop.LockedBelowKmh, "; ") + "\n";
}

}  // namespace

// Built from the run's present state, so it serves a run under way as well as an ended one.
std::string ProgressText(const TrainRun& run, double wallSeconds) {
    const MotionState& motion = run.Motion();
    std::string text = Clock(motion.TimeS) + " simulated, " + Fixed(motion.DistanceM / 1000.0, 1) + " km, ";
    // A run that ended short of what was asked says how, not "100 % done".
    if (run.Finished() && !RunCompleted(run.End())) {
        text += std::string("ended: ") + RunEndWords(run.End());
    } else {
        // Rounded down, so that 99.7 % reads 99 and not 100 while there is still some way to go.
        text += Fixed(std::floor(run.Progress() * 100.0), 0) + " % done";
    }
    // Guards the division: before any wall time has been measured the speed is left out. 36000 s
    // simulated in 2 s of wall time read "18,000 simulated s per s".
    if (wallSeconds > 0.0) text += ", " + Thousands(motion.TimeS / wallSeconds) + " simulated s per s";
    return text;
}

// The identifiers for the JSON member "end"; RunEndWords holds the phrases for people. A new
// RunEnd needs a case in both, or it comes out as an empty string.
const char* RunEndWord(RunEnd end) {
    switch (end) {
    case RunEnd::Running: return "running";
    case RunEnd::ReachedSpeed: return "reached_speed";
    case RunEnd::ReachedDistance: return "reached_distance";
    case RunEnd::ReachedTime: return "reached_time";
    case RunEnd::Stopped: return "stopped";
    case RunEnd::CannotStart: return "cannot_start";
    case RunEnd::Stalled: return "stalled";
    case RunEnd::NoControl: return "no_control";
    case RunEnd::NotFinite: return "not_finite";
    case RunEnd::SpeedNotReached: return "speed_not_reached";
    case RunEnd::Overspeed: return "overspeed";
    case RunEnd::Unstable: return "numerically_unstable";
    case RunEnd::WorkAboveEnergy: return "work_above_energy";
    }
    return "";
}

// Each phrase has to read on after "ended: ", as ProgressText puts it there for a run that did not
// complete.
const char* RunEndWords(RunEnd end) {
    switch (end) {
    case RunEnd::Running: return "running";
    case RunEnd::ReachedSpeed: return "reached the end speed";
    case RunEnd::ReachedDistance: return "ran the distance";
    case RunEnd::ReachedTime: return "ran the time";
    case RunEnd::Stopped: return "stood at the brake point";
    case RunEnd::CannotStart: return "cannot start";
    case RunEnd::Stalled: return "stalled";
    case RunEnd::NoControl: return "no main controller";
    case RunEnd::NotFinite: return "the model gave no number";
    case RunEnd::SpeedNotReached: return "end speed not reached";
    case RunEnd::Overspeed: return "ran away above the limit";
    case RunEnd::Unstable: return "numerically unstable";
    case RunEnd::WorkAboveEnergy: return "more work than energy drawn";
    }
    return "";
}

// Used by the readable summary and by the JSON alike, so rewording a style for the one changes the
// other.
const char* DrivingStyleWord(DrivingStyle style) {
    switch (style) {
    case DrivingStyle::Careful: return "careful";
    case DrivingStyle::Fastest: return "fastest";
    case DrivingStyle::Economical: return "economical";
    case DrivingStyle::Linear: return "linear";
    }
    return "";
}

// The columns must keep the order in which AppendSeriesCsvRow writes its cells; nothing checks the
// two against each other. Nine columns come before the couplers, two belong to each coupler and
// four follow: a train with two couplers has 17. Couplers are numbered from 1 here, while a
// sample's vectors start at 0.
std::string SeriesCsvHeader(std::size_t couplers) {
    std::string text =
        "time_s,distance_m,speed_kmh,acceleration_ms2,main_position,secondary_position,motor_current_a,"
        "tractive_force_n,braking_force_n";
    for (std::size_t i = 1; i <= couplers; ++i) {
        text += ",coupler_" + std::to_string(i) + "_force_n,coupler_" + std::to_string(i) + "_gap_m";
    }
    return text + ",wheel_slip,slipping_vehicles,locked_vehicles,power_drawn_w\n";
}

namespace {

// A row's text made in a buffer of its own and appended to the output in
// pieces of a few kilobytes: no number makes a string of its own or grows the
// output by itself (the rows are most of a run's output).
class RowText {
public:
    // Keeps a reference, so the string must outlive this object. Until a flush, the string lacks
    // what is still in the buffer; anything appended to it directly in the meantime would land
    // ahead of that text.
    explicit RowText(std::string& out) : out_(out) {}
    // The last piece reaches the output here; a row shorter than the buffer is appended in this
    // one step.
    ~RowText() { Flush(); }
    // A copy would carry an at_ that points into the other object's buffer, and both destructors
    // would append the same text.
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;
    // The writer puts its text at at_ and returns the new end; it is given no limit, so the Room()
    // before it is what keeps it inside the buffer.
    void Real(double x) {
        Room();
        at_ = WriteShortestReal(at_, x);
    }
    void Whole(long long x) {
        Room();
        at_ = WriteWhole(at_, x);
    }
    void Put(char c) {
        Room();
        *at_++ = c;
    }

private:
    // Ensures NumberRoom + 1 free bytes before each write, flushing when fewer are left. This
    // rests on NumberRoom covering the longest text the number writers produce. Put needs a single
    // byte but uses the same test.
    void Room() {
        if (buffer_ + sizeof buffer_ - at_ < NumberRoom + 1) Flush();
    }
    // Appends the filled part and starts again at the front. With nothing buffered it appends an
    // empty range, so the destructor can call it without a test.
    void Flush() {
        out_.append(buffer_, at_);
        at_ = buffer_;
    }
    std::string& out_;
    char buffer_[4096];
    // The bytes from buffer_ up to at_ are the text not yet appended; those beyond are
    // uninitialised and must not be read.
    char* at_ = buffer_;
};

}  // namespace

// Appends one line to out, which is complete on return because the local RowText flushes as it is
// destroyed. The coupler count must be the one given to SeriesCsvHeader, or the cells shift
// against their headings.
void AppendSeriesCsvRow(std::string& out, const RunSample& s, std::size_t couplers) {
    RowText row(out);
    // These two write the cell and the comma after it; the row's last cell bypasses them.
    const auto real = [&row](double x) {
        row.Real(x);
        row.Put(',');
    };
    const auto whole = [&row](long long x) {
        row.Whole(x);
        row.Put(',');
    };
    // Times are whole steps of at least 0.1 ms: to the microsecond they are exact.
    real(std::round(s.TimeS * 1e6) / 1e6);
    real(s.DistanceM);
    real(s.SpeedKmh);
    real(s.AccelerationMs2);
    whole(s.MainPosition);
    whole(s.SecondaryPosition);
    real(s.MotorCurrentA);
    real(s.TractiveForceN);
    real(s.BrakingForceN);
    // A sample with fewer coupler values than the header has couplers leaves those cells empty,
    // but the commas are still written, so wheel slip and the columns after it stay under their
    // headings.
    for (std::size_t i = 0; i < couplers; ++i) {
        if (i < s.CouplerForceN.size()) row.Real(s.CouplerForceN[i]);
        row.Put(',');
        if (i < s.CouplerGapM.size()) row.Real(s.CouplerGapM[i]);
        row.Put(',');
    }
    whole(s.WheelSlip ? 1 : 0);
    whole(s.SlippingVehicles);
    whole(s.LockedVehicles);
    // Written directly, because the line ends here and must not have a trailing comma.
    row.Real(s.PowerDrawnW);
    row.Put('\n');
}

// Header and rows get the same coupler count, which keeps them in step.
std::string SeriesCsv(const std::vector<RunSample>& samples, std::size_t couplers) {
    std::string text = SeriesCsvHeader(couplers);
    for (const RunSample& s : samples) AppendSeriesCsvRow(text, s, couplers);
    return text;
}

// Adds to one string from top to bottom, each part ending its own line, so a part can be left out
// without touching its neighbours. The figures are rounded for reading; SummaryJson passes them on
// as stored.
std::string SummaryText(const RunSummary& s) {
    std::string text;
    text += "Train: " + s.TrainName + ": " + std::to_string(s.VehicleCount) +
            (s.VehicleCount == 1 ? " vehicle, " : " vehicles, ") + MassText(s.TrainMassKg) + ", " +
            Fixed(s.TrainLengthM, 1) + " m long\n";
    if (s.RotatingMasses) {
        text += "Rotating masses: mass factor " + Fixed(s.MassFactor, 3) + " (";
        for (std::size_t i = 0; i < s.VehicleMassFactors.size(); ++i) {
            text += (i > 0 ? ", " : "") + s.VehicleMassFactors[i].first + " " + Fixed(s.VehicleMassFactors[i].second, 3);
        }
        text += ")\n";
    } else {
        text += "Rotating masses: left out\n";
    }
    text += "Route: " + s.RouteName + "\n";
    text += "Target speed: " + Fixed(s.TargetSpeedKmh, 1) + " km/h (train Vmax " + Fixed(s.TrainVmaxKmh, 0) +
            " km/h)\n";
    text += std::string("Driving: ") + DrivingStyleWord(s.Style) + "\n";
    text += "Time step: " + Short(s.TimeStepS) + " s" +
            (s.TimeStepLimit.empty() ? std::string() : " (" + s.TimeStepLimit + ")") + "\n";
    for (const std::string& note : s.Notes) text += "Note: " + note + "\n";
    text += "Departure: " +
            (s.DepartureS ? "moved off " + Duration(*s.DepartureS) +
                                " after the driver's first action (the times below count from there)\n"
                          : std::string("the train never moved\n"));
    for (const SpeedMark& mark : s.Marks) {
        text += "Reached " + Fixed(mark.SpeedKmh, 1) + " km/h: ";
        // Only the time is tested, so a mark with a time must have a distance as well.
        text += mark.TimeS ? "after " + Duration(*mark.TimeS) + " in " + Fixed(*mark.DistanceM, 0) + " m\n"
                           : std::string("not reached\n");
    }
    for (const BalanceResult& b : s.Balance) {
        text += "Balance speed, " + Gradient(b.GradientPermille) + ": ";
        // Shared by the balanced and the cannot-move outcome. Above Vmax it is left out, since
        // there the train is held at Vmax and the motor current is not that of a balance.
        const std::string at = " (controller " + std::to_string(b.MainPosition) + "/" +
                               std::to_string(b.SecondaryPosition) + ", motor current " + Fixed(b.MotorCurrentA, 0) +
                               " A)\n";
        switch (b.Outcome) {
        case BalanceResult::Kind::Balanced:
            text += Fixed(b.SpeedKmh, 1) + " km/h" + at;
            if (b.FromBelowKmh) {
                text += "  a train gathering speed on it settles at " + Fixed(*b.FromBelowKmh, 1) +
                        " km/h, where the next position would pass the relay margin\n";
            }
            break;
        case BalanceResult::Kind::CannotMove: text += "none, the train cannot move there" + at; break;
        case BalanceResult::Kind::AboveVmax: text += "above Vmax (" + Fixed(b.SpeedKmh, 0) + " km/h)\n"; break;
        }
    }
    // One of the results is the level, hence the 1 taken off: with 4 results and 7 gradients run
    // on, the line says "the level and the 3 steepest of the 7". The test for empty has to come
    // first, because size() is unsigned and 0 - 1 would wrap.
    if (!s.Balance.empty() && s.GradientsRunOn > s.Balance.size() - 1) {
        text += "Balance speeds: the level and the " + std::to_string(s.Balance.size() - 1) + " steepest of the " +
                std::to_string(s.GradientsRunOn) + " gradients run on\n";
    }
    if (s.RouteLengthM > 0.0) {
        // A run that went as asked but ended short of the route's end (a
        // distance, a time, a speed, the brake point) did not run it.
        const std::string none = RunCompleted(s.End) ? "the run ended at " + Fixed(s.DistanceM, 0) + " m, before its end"
                                                     : std::string("not completed");
        text += "Running time over the route (" + Fixed(s.RouteLengthM, 0) + " m): " +
                (s.RouteTimeS ? Duration(*s.RouteTimeS) : none) + "\n";
    }
    text += "Top speed: " + Fixed(s.TopSpeedKmh, 1) + " km/h\n";
    if (s.Overspeeds.empty()) {
        text += "Speed limits: kept throughout (never more than " + Fixed(OverspeedToleranceKmh, 0) +
                " km/h above)\n";
    }
    for (const Overspeed& o : s.Overspeeds) {
        text += "Overspeed: " + Fixed(o.TopSpeedKmh, 1) + " km/h against " + Fixed(o.LimitKmh, 0) + " km/h (+" +
                Fixed(o.TopSpeedKmh - o.LimitKmh, 1) + ") from " + Fixed(o.StartM, 0) + " to " + Fixed(o.EndM, 0) +
                " m for " + Duration(o.DurationS) + "\n";
    }
    // The timetable is shown when there are stops or when a section has a planned time; a run with
    // neither would just repeat its totals. The JSON writes its sections regardless.
    const bool planned = std::any_of(s.Sections.begin(), s.Sections.end(),
                                     [](const TimetableSection& section) { return section.PlannedS.has_value(); });
    if (!s.Stops.empty() || planned) {
        text += "Timetable:\n";
        // Sections and stops interleave by index: section i is followed by stop i. The section
        // after the last stop has none, which the test against Stops.size() allows for.
        for (std::size_t i = 0; i < s.Sections.size(); ++i) {
            const TimetableSection& section = s.Sections[i];
            text += "  " + Fixed(section.FromM, 1) + " m to " + Fixed(section.ToM, 1) + " m: " +
                    Fixed(section.ToM - section.FromM, 1) + " m in " + Duration(section.RunningTimeS) + ", " +
                    Fixed(section.EnergyKWh, 1) + " kWh";
            if (section.PlannedS) {
                // The difference as the sections' times are shown, to the tenth of a second.
                const double late = std::round(section.RunningTimeS * 10.0) / 10.0 - std::round(*section.PlannedS * 10.0) / 10.0;
                // Both times were rounded before subtracting, so the line adds up as printed: a
                // run of 100.04 s against 99.96 s planned shows 100.0, 100.0 and "+0.0", where the
                // raw difference would show 0.1. The sign is written by hand and the magnitude
                // follows it.
                text += "; planned " + Fixed(*section.PlannedS, 1) + " s (minimum " + Fixed(section.MinimumS, 1) +
                        " s), run " + Fixed(section.RunningTimeS, 1) + " s: " +
                        (late >= 0.0 ? "+" : "-") + Fixed(std::fabs(late), 1) + " s";
            }
            text += "\n";
            if (i < s.Stops.size()) {
                const StopRecord& stop = s.Stops[i];
                // A front that stood farther from the stop than a stop is made within is said so.
                const double off = stop.StoodAtM - stop.PositionM;
                // The sign of off gives the direction: a front at 502.3 m for a stop at 500 m has
                // +2.3 and, if that is beyond the tolerance, reads "overran it by 2.3 m". Within
                // the tolerance nothing is added.
                const std::string missed =
                    std::fabs(off) <= StopToleranceM
                        ? std::string()
                        : (off > 0.0 ? ", overran it by " : ", short of it by ") + Fixed(std::fabs(off), 1) + " m";
                text += "  stop at " + Fixed(stop.PositionM, 0) + " m (front at " + Fixed(stop.StoodAtM, 1) + " m" +
                        missed + "): arrives " + Clock(stop.ArrivalS) + ", departs " +
                        (stop.DepartureS ? Clock(*stop.DepartureS) : std::string("-"));
                // The planned arrival decides for both times: a planned departure without an
                // arrival is not shown. SummaryJson keeps the same rule.
                if (stop.PlannedArrivalS) {
                    text += " (planned " + Clock(*stop.PlannedArrivalS) + ", " +
                            (stop.PlannedDepartureS ? Clock(*stop.PlannedDepartureS) : std::string("-")) + ")";
                }
                text += "\n";
            }
        }
    }
    // Coupler n sits behind vehicle n, so one number gives both places. The magnitude is shown
    // because the label already says tension or compression.
    auto peakLine = [&](const char* what, const std::optional<CouplerPeak>& peak) {
        if (!peak) return std::string(what) + ": none\n";
        return std::string(what) + ": " + Kn(std::fabs(peak->ForceN)) + " in coupler " +
               std::to_string(peak->Coupler) + " (behind vehicle " + std::to_string(peak->Coupler) + ") after " +
               Duration(peak->TimeS) + " at " + Fixed(peak->DistanceM, 0) + " m\n";
    };
    // A single vehicle has no coupler, and two lines saying "none" would tell nothing.
    if (s.VehicleCount > 1) {
        text += peakLine("Largest coupler tension", s.MaxTension);
        text += peakLine("Largest coupler compression", s.MaxCompression);
    }
    if (s.LockedVehicles > 0) text += "Wheels locked: " + LockWords(s.LockedVehicles, s.LockedBelowKmh, "") + "\n";
    if (s.BrakeStop) text += StopLine("Stopping with the full brake", *s.BrakeStop);
    if (s.StopTest) text += StopLine("Stopping distance with a full brake application", *s.StopTest);
    const EnergyParts& e = s.Energy;
    std::string against;
    // The comparison with the linear driver is nested in the one with the fastest and does not
    // appear without it. With 120 kWh for the fastest, 110 for the linear driver and 100 drawn, it
    // gives 16.7 % saved against the fastest and 9.1 % against linear. A run that drew more than
    // they did gets a negative percentage.
    if (s.FastestEnergyKWh) {
        // Saved against the fastest driver, who has no supplement to drive in.
        const double fastest = *s.FastestEnergyKWh;
        against = " (fastest " + Fixed(fastest, 1);
        if (s.LinearEnergyKWh) against += ", linear " + Fixed(*s.LinearEnergyKWh, 1);
        // The percentages divide by these energies, so each is tested to be above 0 first.
        if (fastest > 0.0) {
            against += ": " + Fixed(100.0 * (fastest - e.DrawnKWh) / fastest, 1) + " % saved against the fastest";
            if (s.LinearEnergyKWh && *s.LinearEnergyKWh > 0.0) {
                against += ", " + Fixed(100.0 * (*s.LinearEnergyKWh - e.DrawnKWh) / *s.LinearEnergyKWh, 1) +
                           " % against linear";
            }
        }
        against += ")";
    }
    // Laid out as a sum but not added up here: the equality depends on how the summary was filled.
    // As each term is rounded by itself, the printed figures can differ from the total in the last
    // digit.
    text += "Energy drawn: " + Fixed(e.DrawnKWh, 1) + " kWh" + against + " = tractive work " + Fixed(e.TractionKWh, 1) +
            " + starting resistors " + Fixed(e.ResistorsKWh, 1) + " + motor and circuit copper " +
            Fixed(e.CopperKWh, 1) + " + the rest " + Fixed(e.RestKWh, 1) + " kWh\n";
    // A second, mechanical balance, kept to two decimals. It too prints its terms as they are
    // stored, so a gap between the two sides stays visible.
    text += "Work of the tractive force: " + Fixed(s.TractionWorkKWh, 2) + " kWh = kinetic " +
            Fixed(s.KineticEnergyKWh, 2) + " + potential " + Fixed(s.PotentialEnergyKWh, 2) + " + resistance " +
            Fixed(s.ResistanceWorkKWh, 2) + " + brakes " + Fixed(s.BrakeWorkKWh, 2) + " kWh\n";
    text += "Run: " + Duration(s.TimeS) + ", " + Fixed(s.DistanceM, 0) + " m" +
            (s.EndMessage.empty() ? std::string() : "; " + s.EndMessage) + "\n";
    return text;
}

// Writes the members in a fixed order, with the unit in the key where a figure has one. A missing
// value is mostly null, but the planned times and the comparison energies are left out with their
// keys, so a reader must allow for both.
std::string SummaryJson(const RunSummary& s) {
    JsonWriter w;
    w.BeginObject();
    w.Text("end", RunEndWord(s.End));
    w.Text("end_message", s.EndMessage);
    w.Number("time_s", s.TimeS);
    w.Number("distance_m", s.DistanceM);
    w.Number("top_speed_kmh", s.TopSpeedKmh);
    w.Text("train", s.TrainName);
    w.Text("route", s.RouteName);
    w.Whole("vehicles", s.VehicleCount);
    w.Number("train_mass_kg", s.TrainMassKg);
    w.Number("train_length_m", s.TrainLengthM);
    w.Number("target_speed_kmh", s.TargetSpeedKmh);
    w.Number("train_vmax_kmh", s.TrainVmaxKmh);
    w.Text("driving", DrivingStyleWord(s.Style));
    OptionalNumber(w, "departure_s", s.DepartureS);
    w.Number("time_step_s", s.TimeStepS);
    w.BeginArray("notes", JsonWriter::Layout::Inline);
    // Elements of an array have no key, hence the nullptr.
    for (const std::string& note : s.Notes) w.Text(nullptr, note);
    w.EndArray();
    JsonList(w, "overspeeds", s.Overspeeds, [&w](const Overspeed& o) {
        w.Number("start_m", o.StartM);
        w.Number("end_m", o.EndM);
        w.Number("start_s", o.StartS);
        w.Number("duration_s", o.DurationS);
        w.Number("limit_kmh", o.LimitKmh);
        w.Number("top_speed_kmh", o.TopSpeedKmh);
    });
    JsonList(w, "stops", s.Stops, [&w](const StopRecord& stop) {
        w.Number("position_m", stop.PositionM);
        w.Number("stood_at_m", stop.StoodAtM);
        w.Number("arrival_s", stop.ArrivalS);
        OptionalNumber(w, "departure_s", stop.DepartureS);
        // Without a plan both planned keys are left out; with one, a missing departure is null.
        if (stop.PlannedArrivalS) {
            w.Number("planned_arrival_s", *stop.PlannedArrivalS);
            OptionalNumber(w, "planned_departure_s", stop.PlannedDepartureS);
        }
    });
    JsonList(w, "sections", s.Sections, [&w](const TimetableSection& section) {
        w.Number("from_m", section.FromM);
        w.Number("to_m", section.ToM);
        w.Number("running_time_s", section.RunningTimeS);
        w.Number("energy_kwh", section.EnergyKWh);
        EnergyJson(w, "energy", section.Energy);
        if (section.PlannedS) {
            w.Number("planned_s", *section.PlannedS);
            w.Number("minimum_s", section.MinimumS);
            // Taken from the unrounded times, so it can differ slightly from the tenths shown in
            // SummaryText. Positive means slower than planned.
            w.Number("difference_s", section.RunningTimeS - *section.PlannedS);
            w.Number("speed_share", section.Driving.SpeedShare);
            w.Number("cap_kmh", section.Driving.CapKmh);
            w.Number("coast_share", section.Driving.CoastShare);
        }
    });
    JsonList(w, "speeds", s.Marks, [&w](const SpeedMark& m) {
        w.Number("speed_kmh", m.SpeedKmh);
        OptionalNumber(w, "time_s", m.TimeS);
        OptionalNumber(w, "distance_m", m.DistanceM);
    });
    JsonList(w, "balance", s.Balance, [&w](const BalanceResult& b) {
        w.Number("gradient_permille", b.GradientPermille);
        w.Text("outcome", BalanceWord(b.Outcome));
        // A train that cannot move has no balance speed; null keeps a reader from taking the
        // stored figure for one.
        if (b.Outcome == BalanceResult::Kind::CannotMove) {
            w.Null("speed_kmh");
        } else {
            w.Number("speed_kmh", b.SpeedKmh);
        }
        w.Whole("main_position", b.MainPosition);
        w.Whole("secondary_position", b.SecondaryPosition);
        OptionalNumber(w, "from_below_kmh", b.FromBelowKmh);
        if (b.Outcome == BalanceResult::Kind::AboveVmax) {
            w.Null("motor_current_a");  // the train is held at Vmax, not at a balance
        } else {
            w.Number("motor_current_a", b.MotorCurrentA);
        }
    });
    w.Whole("gradients_run_on", s.GradientsRunOn);
    w.Number("route_length_m", s.RouteLengthM);
    OptionalNumber(w, "route_time_s", s.RouteTimeS);
    PeakJson(w, "max_coupler_tension", s.MaxTension);
    PeakJson(w, "max_coupler_compression", s.MaxCompression);
    StopJson(w, "brake_stop", s.BrakeStop);
    StopJson(w, "stop_test", s.StopTest);
    w.Number("line_energy_kwh", s.LineEnergyKWh);
    w.Number("traction_work_kwh", s.TractionWorkKWh);
    EnergyJson(w, "energy", s.Energy);
    // Each comparison energy is written if it is there, independently of the other, while
    // SummaryText shows the linear one only beside the fastest.
    if (s.FastestEnergyKWh) w.Number("fastest_energy_kwh", *s.FastestEnergyKWh);
    if (s.LinearEnergyKWh) w.Number("linear_energy_kwh", *s.LinearEnergyKWh);
    w.Whole("locked_vehicles", s.LockedVehicles);
    w.Number("locked_below_kmh", s.LockedBelowKmh);
    w.Flag("rotating_masses", s.RotatingMasses);
    w.Number("mass_factor", s.MassFactor);
    // Each item is a pair of vehicle name and factor. A list of objects keeps their order and has
    // room for the same name twice, which an object keyed by name would not.
    JsonList(w, "vehicle_mass_factors", s.VehicleMassFactors, [&w](const auto& f) {
        w.Text("vehicle", f.first);
        w.Number("mass_factor", f.second);
    });
    w.Number("kinetic_energy_kwh", s.KineticEnergyKWh);
    w.Number("potential_energy_kwh", s.PotentialEnergyKWh);
    w.Number("resistance_work_kwh", s.ResistanceWorkKWh);
    w.Number("brake_work_kwh", s.BrakeWorkKWh);
    w.EndObject();
    return w.Take();
}
