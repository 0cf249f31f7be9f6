// The outputs of a run: the time series as CSV, the summary in readable
// lines and as JSON.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "run/run.h"

namespace {

// Shortest text that reads back as the same double.
std::string Exact(double x) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
}

std::string Fixed(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// Four significant digits: "0.006667".
std::string Short(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

std::string Duration(double seconds) {
    if (seconds < 60.0) return Fixed(seconds, 1) + " s";
    const std::int64_t whole = TruncateToInt<std::int64_t>(std::round(seconds));
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s (" + Fixed(seconds, 1) + " s)";
}

// "0:12:05" from seconds.
std::string Clock(double seconds) {
    const std::int64_t whole = TruncateToInt<std::int64_t>(std::round(seconds));
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return text;
}

// "12,345": a whole number with thousands separated.
std::string Thousands(double x) {
    std::string digits = std::to_string(TruncateToInt<long long>(std::round(std::fabs(x))));
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

std::string Kn(double newtons) { return Fixed(newtons / 1000.0, 1) + " kN"; }

std::string Gradient(double permille) {
    return (permille == 0.0 ? std::string("level") : Exact(permille) + " per mille" +
                                                         (permille > 0.0 ? " climb" : " descent"));
}

std::string JsonNumber(double x) { return std::isfinite(x) ? Exact(x) : "null"; }

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string JsonOptional(const std::optional<double>& x) { return x ? JsonNumber(*x) : "null"; }

// "[a, b, c]": each item as element gives it.
template <class Item, class Element>
std::string JsonList(const std::vector<Item>& items, Element element) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i) json += (i ? ", " : "") + element(items[i]);
    return json + "]";
}

std::string PeakJson(const std::optional<CouplerPeak>& peak) {
    if (!peak) return "null";
    return "{\"force_n\": " + JsonNumber(peak->ForceN) + ", \"coupler\": " + std::to_string(peak->Coupler) +
           ", \"time_s\": " + JsonNumber(peak->TimeS) + ", \"distance_m\": " + JsonNumber(peak->DistanceM) + "}";
}

std::string StopJson(const std::optional<StopResult>& stop) {
    if (!stop) return "null";
    return "{\"from_speed_kmh\": " + JsonNumber(stop->FromSpeedKmh) + ", \"distance_m\": " +
           JsonNumber(stop->DistanceM) + ", \"time_s\": " + JsonNumber(stop->TimeS) +
           ", \"stopped\": " + (stop->Stopped ? "true" : "false") + "}";
}

const char* BalanceWord(BalanceResult::Kind kind) {
    switch (kind) {
    case BalanceResult::Kind::Balanced: return "balanced";
    case BalanceResult::Kind::CannotMove: return "cannot_move";
    case BalanceResult::Kind::AboveVmax: return "above_vmax";
    }
    return "";
}

std::string StopLine(const char* what, const StopResult& stop) {
    if (!stop.Stopped) {
        return std::string(what) + " from " + Fixed(stop.FromSpeedKmh, 1) + " km/h: still moving after " +
               Duration(stop.TimeS) + " and " + Fixed(stop.DistanceM, 0) + " m\n";
    }
    return std::string(what) + " from " + Fixed(stop.FromSpeedKmh, 1) + " km/h: " + Fixed(stop.DistanceM, 0) +
           " m in " + Duration(stop.TimeS) + "\n";
}

}  // namespace

std::string ProgressText(const TrainRun& run, double wallSeconds) {
    const MotionState& motion = run.Motion();
    std::string text = Clock(motion.TimeS) + " simulated, " + Fixed(motion.DistanceM / 1000.0, 1) + " km, " +
                       Fixed(std::floor(run.Progress() * 100.0), 0) + " % done";
    if (wallSeconds > 0.0) text += ", " + Thousands(motion.TimeS / wallSeconds) + " simulated s per s";
    return text;
}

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
    }
    return "";
}

bool RunCompleted(RunEnd end) {
    return end == RunEnd::ReachedSpeed || end == RunEnd::ReachedDistance || end == RunEnd::ReachedTime ||
           end == RunEnd::Stopped;
}

std::string SeriesCsvHeader(std::size_t couplers) {
    std::string text =
        "time_s,distance_m,speed_kmh,acceleration_ms2,main_position,secondary_position,motor_current_a,"
        "tractive_force_n,braking_force_n";
    for (std::size_t i = 1; i <= couplers; ++i) {
        text += ",coupler_" + std::to_string(i) + "_force_n,coupler_" + std::to_string(i) + "_gap_m";
    }
    return text + ",wheel_slip\n";
}

void AppendSeriesCsvRow(std::string& out, const RunSample& s, std::size_t couplers) {
    // Times are whole steps of at least 0.1 ms: to the microsecond they are exact.
    out += Exact(std::round(s.TimeS * 1e6) / 1e6) + ',' + Exact(s.DistanceM) + ',' + Exact(s.SpeedKmh) + ',' +
           Exact(s.AccelerationMs2) + ',' + std::to_string(s.MainPosition) + ',' +
           std::to_string(s.SecondaryPosition) + ',' + Exact(s.MotorCurrentA) + ',' + Exact(s.TractiveForceN) + ',' +
           Exact(s.BrakingForceN);
    for (std::size_t i = 0; i < couplers; ++i) {
        out += ',' + (i < s.CouplerForceN.size() ? Exact(s.CouplerForceN[i]) : std::string()) + ',' +
               (i < s.CouplerGapM.size() ? Exact(s.CouplerGapM[i]) : std::string());
    }
    out += s.WheelSlip ? ",1\n" : ",0\n";
}

std::string SeriesCsv(const std::vector<RunSample>& samples, std::size_t couplers) {
    std::string text = SeriesCsvHeader(couplers);
    for (const RunSample& s : samples) AppendSeriesCsvRow(text, s, couplers);
    return text;
}

std::string SummaryText(const RunSummary& s) {
    std::string text;
    text += "Train: " + s.TrainName + ": " + std::to_string(s.VehicleCount) +
            (s.VehicleCount == 1 ? " vehicle, " : " vehicles, ") + Fixed(s.TrainMassKg / 1000.0, 1) + " t, " +
            Fixed(s.TrainLengthM, 1) + " m long\n";
    text += "Route: " + s.RouteName + "\n";
    text += "Target speed: " + Fixed(s.TargetSpeedKmh, 1) + " km/h (train Vmax " + Fixed(s.TrainVmaxKmh, 0) +
            " km/h)\n";
    text += "Time step: " + Short(s.TimeStepS) + " s" +
            (s.TimeStepLimit.empty() ? std::string() : " (" + s.TimeStepLimit + ")") + "\n";
    for (const std::string& note : s.Notes) text += "Note: " + note + "\n";
    for (const SpeedMark& mark : s.Marks) {
        text += "Reached " + Fixed(mark.SpeedKmh, 1) + " km/h: ";
        text += mark.TimeS ? "after " + Duration(*mark.TimeS) + " in " + Fixed(*mark.DistanceM, 0) + " m\n"
                           : std::string("not reached\n");
    }
    for (const BalanceResult& b : s.Balance) {
        text += "Balance speed, " + Gradient(b.GradientPermille) + ": ";
        const std::string at = " (controller " + std::to_string(b.MainPosition) + "/" +
                               std::to_string(b.SecondaryPosition) + ", motor current " + Fixed(b.MotorCurrentA, 0) +
                               " A)\n";
        switch (b.Outcome) {
        case BalanceResult::Kind::Balanced: text += Fixed(b.SpeedKmh, 1) + " km/h" + at; break;
        case BalanceResult::Kind::CannotMove: text += "none, the train cannot move there" + at; break;
        case BalanceResult::Kind::AboveVmax: text += "above Vmax (" + Fixed(b.SpeedKmh, 0) + " km/h)\n"; break;
        }
    }
    if (!s.Balance.empty() && s.GradientsRunOn > s.Balance.size() - 1) {
        text += "Balance speeds: the level and the " + std::to_string(s.Balance.size() - 1) + " steepest of the " +
                std::to_string(s.GradientsRunOn) + " gradients run on\n";
    }
    if (s.RouteLengthM > 0.0) {
        text += "Running time over the route (" + Fixed(s.RouteLengthM, 0) + " m): " +
                (s.RouteTimeS ? Duration(*s.RouteTimeS) : std::string("not completed")) + "\n";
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
    if (!s.Stops.empty()) {
        text += "Timetable:\n";
        for (std::size_t i = 0; i < s.Sections.size(); ++i) {
            const TimetableSection& section = s.Sections[i];
            text += "  " + Fixed(section.FromM, 1) + " m to " + Fixed(section.ToM, 1) + " m: " +
                    Fixed(section.ToM - section.FromM, 1) + " m in " + Duration(section.RunningTimeS) + ", " +
                    Fixed(section.EnergyKWh, 1) + " kWh\n";
            if (i < s.Stops.size()) {
                const StopRecord& stop = s.Stops[i];
                text += "  stop at " + Fixed(stop.PositionM, 0) + " m (front at " + Fixed(stop.StoodAtM, 1) +
                        " m): arrives " + Clock(stop.ArrivalS) + ", departs " +
                        (stop.DepartureS ? Clock(*stop.DepartureS) : std::string("-")) + "\n";
            }
        }
    }
    auto peakLine = [&](const char* what, const std::optional<CouplerPeak>& peak) {
        if (!peak) return std::string(what) + ": none\n";
        return std::string(what) + ": " + Kn(std::fabs(peak->ForceN)) + " in coupler " +
               std::to_string(peak->Coupler) + " (behind vehicle " + std::to_string(peak->Coupler) + ") after " +
               Duration(peak->TimeS) + " at " + Fixed(peak->DistanceM, 0) + " m\n";
    };
    if (s.VehicleCount > 1) {
        text += peakLine("Largest coupler tension", s.MaxTension);
        text += peakLine("Largest coupler compression", s.MaxCompression);
    }
    if (s.BrakeStop) text += StopLine("Stopping with the full brake", *s.BrakeStop);
    if (s.StopTest) text += StopLine("Stopping distance with a full brake application", *s.StopTest);
    text += "Energy drawn: " + Fixed(s.LineEnergyKWh, 1) + " kWh (work of the tractive force " +
            Fixed(s.TractionWorkKWh, 1) + " kWh)\n";
    text += "Work of the tractive force: " + Fixed(s.TractionWorkKWh, 2) + " kWh = kinetic " +
            Fixed(s.KineticEnergyKWh, 2) + " + potential " + Fixed(s.PotentialEnergyKWh, 2) + " + resistance " +
            Fixed(s.ResistanceWorkKWh, 2) + " + brakes " + Fixed(s.BrakeWorkKWh, 2) + " kWh\n";
    text += "Run: " + Duration(s.TimeS) + ", " + Fixed(s.DistanceM, 0) + " m" +
            (s.EndMessage.empty() ? std::string() : "; " + s.EndMessage) + "\n";
    return text;
}

std::string SummaryJson(const RunSummary& s) {
    std::string json = "{\n";
    json += "  \"end\": " + JsonText(RunEndWord(s.End)) + ",\n";
    json += "  \"end_message\": " + JsonText(s.EndMessage) + ",\n";
    json += "  \"time_s\": " + JsonNumber(s.TimeS) + ",\n";
    json += "  \"distance_m\": " + JsonNumber(s.DistanceM) + ",\n";
    json += "  \"top_speed_kmh\": " + JsonNumber(s.TopSpeedKmh) + ",\n";
    json += "  \"train\": " + JsonText(s.TrainName) + ",\n";
    json += "  \"route\": " + JsonText(s.RouteName) + ",\n";
    json += "  \"vehicles\": " + std::to_string(s.VehicleCount) + ",\n";
    json += "  \"train_mass_kg\": " + JsonNumber(s.TrainMassKg) + ",\n";
    json += "  \"train_length_m\": " + JsonNumber(s.TrainLengthM) + ",\n";
    json += "  \"target_speed_kmh\": " + JsonNumber(s.TargetSpeedKmh) + ",\n";
    json += "  \"train_vmax_kmh\": " + JsonNumber(s.TrainVmaxKmh) + ",\n";
    json += "  \"time_step_s\": " + JsonNumber(s.TimeStepS) + ",\n";
    json += "  \"notes\": " + JsonList(s.Notes, [](const std::string& note) { return JsonText(note); }) + ",\n";
    json += "  \"overspeeds\": " + JsonList(s.Overspeeds, [](const Overspeed& o) {
        return "{\"start_m\": " + JsonNumber(o.StartM) + ", \"end_m\": " + JsonNumber(o.EndM) +
               ", \"start_s\": " + JsonNumber(o.StartS) + ", \"duration_s\": " + JsonNumber(o.DurationS) +
               ", \"limit_kmh\": " + JsonNumber(o.LimitKmh) + ", \"top_speed_kmh\": " + JsonNumber(o.TopSpeedKmh) +
               "}";
    }) + ",\n";
    json += "  \"stops\": " + JsonList(s.Stops, [](const StopRecord& stop) {
        return "{\"position_m\": " + JsonNumber(stop.PositionM) + ", \"stood_at_m\": " + JsonNumber(stop.StoodAtM) +
               ", \"arrival_s\": " + JsonNumber(stop.ArrivalS) + ", \"departure_s\": " + JsonOptional(stop.DepartureS) +
               "}";
    }) + ",\n";
    json += "  \"sections\": " + JsonList(s.Sections, [](const TimetableSection& section) {
        return "{\"from_m\": " + JsonNumber(section.FromM) + ", \"to_m\": " + JsonNumber(section.ToM) +
               ", \"running_time_s\": " + JsonNumber(section.RunningTimeS) + ", \"energy_kwh\": " +
               JsonNumber(section.EnergyKWh) + "}";
    }) + ",\n";
    json += "  \"speeds\": " + JsonList(s.Marks, [](const SpeedMark& m) {
        return "{\"speed_kmh\": " + JsonNumber(m.SpeedKmh) + ", \"time_s\": " + JsonOptional(m.TimeS) +
               ", \"distance_m\": " + JsonOptional(m.DistanceM) + "}";
    }) + ",\n";
    json += "  \"balance\": " + JsonList(s.Balance, [](const BalanceResult& b) {
        return "{\"gradient_permille\": " + JsonNumber(b.GradientPermille) + ", \"outcome\": " +
               JsonText(BalanceWord(b.Outcome)) + ", \"speed_kmh\": " +
               (b.Outcome == BalanceResult::Kind::CannotMove ? std::string("null") : JsonNumber(b.SpeedKmh)) +
               ", \"main_position\": " + std::to_string(b.MainPosition) + ", \"secondary_position\": " +
               std::to_string(b.SecondaryPosition) + ", \"motor_current_a\": " + JsonNumber(b.MotorCurrentA) + "}";
    }) + ",\n";
    json += "  \"gradients_run_on\": " + std::to_string(s.GradientsRunOn) + ",\n";
    json += "  \"route_length_m\": " + JsonNumber(s.RouteLengthM) + ",\n";
    json += "  \"route_time_s\": " + JsonOptional(s.RouteTimeS) + ",\n";
    json += "  \"max_coupler_tension\": " + PeakJson(s.MaxTension) + ",\n";
    json += "  \"max_coupler_compression\": " + PeakJson(s.MaxCompression) + ",\n";
    json += "  \"brake_stop\": " + StopJson(s.BrakeStop) + ",\n";
    json += "  \"stop_test\": " + StopJson(s.StopTest) + ",\n";
    json += "  \"line_energy_kwh\": " + JsonNumber(s.LineEnergyKWh) + ",\n";
    json += "  \"traction_work_kwh\": " + JsonNumber(s.TractionWorkKWh) + ",\n";
    json += "  \"kinetic_energy_kwh\": " + JsonNumber(s.KineticEnergyKWh) + ",\n";
    json += "  \"potential_energy_kwh\": " + JsonNumber(s.PotentialEnergyKWh) + ",\n";
    json += "  \"resistance_work_kwh\": " + JsonNumber(s.ResistanceWorkKWh) + ",\n";
    json += "  \"brake_work_kwh\": " + JsonNumber(s.BrakeWorkKWh) + "\n";
    json += "}\n";
    return json;
}
