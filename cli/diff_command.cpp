#include "cli/diff_command.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/plot_export.h"
#include "chart/traction_chart.h"
#include "cli/commands.h"
#include "cli/record_json.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "plot/canvas.h"
#include "plot/plot.h"

namespace {

// The seed the model's generator starts from in every program
// (mover/numeric.cpp). Each file is loaded and run from it, so its record and
// its controller and resistance curves are those `dump` and `curves` give for
// it alone, and the load's draw (the reservoir's initial air) is the same
// for both.
constexpr std::uint64_t ProgramStartSeed = 20240917u;

// The scales `curves` runs the plot with; the points do not depend on them.
constexpr double CurvesForceScale = 300000.0;  // N
constexpr double CurvesSpeedScale = 125.0;     // km/h

// Members that come from the file's name and folder, not from what it says.
bool FromFileName(const std::string& name) { return name == "CharacteristicsPath" || name == "TypeName"; }

void PrintTo(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// A curve of the plot run: its kind and its controller position (0 for the
// resistance and the adhesion limit). Ordered as the run draws them.
using CurveKey = std::pair<PlotSample::CurveKind, std::int32_t>;

struct PlotRun {
    std::map<CurveKey, std::vector<PlotSample>> Curves;  // each in the run's order, rising speed
    std::int32_t SweepTo = 0;                            // km/h, the highest speed swept
};

// Keeps every point by curve. The adhesion limit scatters by a fresh draw
// at each point, and the run computes it right after the running resistance
// (which draws nothing). Restarting the generator at each resistance point
// gives the adhesion limit of both runs the same draws speed by speed,
// whatever the run drew before (a wheel slip in the standstill step draws
// more), so its comparison shows what the edit changed and no scatter.
class CurveSink : public PlotSampleSink {
public:
    explicit CurveSink(PlotRun& run) : run_(run) {}
    void Add(const PlotSample& sample) override {
        if (sample.Curve == PlotSample::CurveKind::Resistance) ReseedRandom(ProgramStartSeed);
        run_.Curves[{sample.Curve, sample.Position}].push_back(sample);
    }

private:
    PlotRun& run_;
};

// The plot run of `curves` on the vehicle alone. False with a message when
// it cannot be completed.
bool RunPlotAlone(TMoverParameters& vehicle, PlotRun& run, std::string& error) {
    CurveSink sink(run);
    NullCanvas canvas(PlotWidth, PlotHeight);
    const PlotMapping mapping{PlotWidth, PlotHeight, CurvesForceScale, CurvesSpeedScale};
    run.SweepTo = SweepBound(vehicle);
    try {
        ClearPlot(canvas);
        DrawTractionPlot(canvas, mapping, vehicle, std::span<TMoverParameters* const>{}, MakePlotDefaults(),
                         PlotRailFriction, &sink);
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot run cannot be completed: ") + e.what();
        return false;
    }
    return true;
}

// One file loaded and run.
struct Side {
    VehicleSlot Vehicle;
    std::vector<RecordMember> Members;  // as loaded, before the plot run changes the record
    PlotRun Run;
};

// Loads the file through the one load path of the commands and runs its
// plot, both from the generator's start as a program of its own would. False
// when it does not load (reported there, on standard error, as the other
// commands report it) or its run cannot be completed (reported here).
bool LoadAndRun(const std::string& file, Side& side) {
    ReseedRandom(ProgramStartSeed);
    std::vector<VehicleSlot> train;
    if (!LoadTrainFiles({file}, train)) return false;
    side.Vehicle = std::move(train.front());
    side.Members = RecordMembers(*side.Vehicle);
    std::string error;
    if (RunPlotAlone(*side.Vehicle, side.Run, error)) return true;
    PrintTo(stderr, "rolvega-cli: " + SanitizedText(file) + ": " + error + "\n");
    return false;
}

struct MemberChange {
    const RecordMember* Old = nullptr;
    const RecordMember* New = nullptr;
};

enum class CurveStatus { Changed, Added, Removed };

struct CurveChange {
    CurveKey Key;
    CurveStatus Status = CurveStatus::Changed;
    bool ForceChanged = false;  // a point drawn in both has another force
    std::int64_t AtKmh = 0;     // where the largest change is
    double OldForce = 0.0;      // N, there
    double NewForce = 0.0;      // N, there
    std::size_t TripsAdded = 0;    // speeds where the relay trips now and did not
    std::size_t TripsRemoved = 0;  // speeds where it tripped and no longer does
    std::int64_t FirstTripAdded = 0;
    std::int64_t FirstTripRemoved = 0;
};

bool SameForce(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// How far apart two forces are, for finding the largest change: a change
// from or to a force that is no finite number outweighs every other.
double Distance(double oldForce, double newForce) {
    const double d = std::fabs(newForce - oldForce);
    return std::isfinite(d) ? d : HUGE_VAL;
}

// The two runs of one curve compared at every speed both sweep. Forces are
// compared where the curve is drawn in both (the relay does not trip); a
// point that trips in one and not the other is counted as such.
std::optional<CurveChange> CompareCurve(const CurveKey& key, const std::vector<PlotSample>& oldPoints,
                                        const std::vector<PlotSample>& newPoints) {
    std::map<std::int64_t, const PlotSample*> bySpeed;
    for (const PlotSample& point : newPoints) bySpeed[point.SpeedKmh] = &point;
    CurveChange change;
    change.Key = key;
    double largest = -1.0;
    for (const PlotSample& a : oldPoints) {
        const auto found = bySpeed.find(a.SpeedKmh);
        if (found == bySpeed.end()) continue;
        const PlotSample& b = *found->second;
        if (a.OverloadTripped != b.OverloadTripped) {
            std::size_t& count = b.OverloadTripped ? change.TripsAdded : change.TripsRemoved;
            std::int64_t& first = b.OverloadTripped ? change.FirstTripAdded : change.FirstTripRemoved;
            if (count++ == 0) first = a.SpeedKmh;
            continue;
        }
        if (a.OverloadTripped || SameForce(a.Force, b.Force)) continue;
        const double d = Distance(a.Force, b.Force);
        if (d > largest) {
            largest = d;
            change.ForceChanged = true;
            change.AtKmh = a.SpeedKmh;
            change.OldForce = a.Force;
            change.NewForce = b.Force;
        }
    }
    if (!change.ForceChanged && change.TripsAdded == 0 && change.TripsRemoved == 0) return std::nullopt;
    return change;
}

std::vector<CurveChange> CompareRuns(const PlotRun& oldRun, const PlotRun& newRun) {
    std::vector<CurveChange> changes;
    for (const auto& [key, points] : oldRun.Curves) {
        const auto found = newRun.Curves.find(key);
        if (found == newRun.Curves.end()) {
            changes.push_back({key, CurveStatus::Removed});
        } else if (auto change = CompareCurve(key, points, found->second)) {
            changes.push_back(*change);
        }
    }
    for (const auto& [key, points] : newRun.Curves) {
        if (!oldRun.Curves.contains(key)) changes.push_back({key, CurveStatus::Added});
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const CurveChange& a, const CurveChange& b) { return a.Key < b.Key; });
    return changes;
}

std::string CurveName(const CurveKey& key) {
    switch (key.first) {
        case PlotSample::CurveKind::Main: return "main position " + std::to_string(key.second);
        case PlotSample::CurveKind::Secondary: return "field-shunting step " + std::to_string(key.second);
        case PlotSample::CurveKind::Resistance: return "running resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion limit";
    }
    return "curve";
}

bool IsController(const CurveKey& key) {
    return key.first == PlotSample::CurveKind::Main || key.first == PlotSample::CurveKind::Secondary;
}

// "12.4 kN", "350 N", "0.25 N"; signed: "+12.4 kN", "-3 N".
std::string ForceText(double force, bool sign) {
    char text[64];
    if (!std::isfinite(force)) {
        std::snprintf(text, sizeof text, "%s%s N", sign && force > 0 ? "+" : "", std::isnan(force) ? "nan"
                                                                               : force > 0 ? "inf" : "-inf");
    } else if (std::fabs(force) >= 999.95) {
        std::snprintf(text, sizeof text, sign ? "%+.1f kN" : "%.1f kN", force / 1000.0);
    } else if (std::fabs(force) >= 9.995) {
        std::snprintf(text, sizeof text, sign ? "%+.0f N" : "%.0f N", force);
    } else {
        std::snprintf(text, sizeof text, sign ? "%+.2g N" : "%.2g N", force);
    }
    return text;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string CurveLine(const CurveChange& c) {
    std::string line = CurveName(c.Key) + ": ";
    if (c.Status == CurveStatus::Added) return line + "added (only in the new file)";
    if (c.Status == CurveStatus::Removed) return line + "removed (only in the old file)";
    std::vector<std::string> parts;
    if (c.ForceChanged) {
        parts.push_back("up to " + ForceText(c.NewForce - c.OldForce, true) + " at " + std::to_string(c.AtKmh) +
                        " km/h (" + ForceText(c.OldForce, false) + " -> " + ForceText(c.NewForce, false) + ")");
    }
    if (c.TripsAdded > 0) {
        parts.push_back("the overload relay now trips at " + Plural(c.TripsAdded, "speed", "speeds") + " (first at " +
                        std::to_string(c.FirstTripAdded) + " km/h)");
    }
    if (c.TripsRemoved > 0) {
        parts.push_back("the overload relay no longer trips at " + Plural(c.TripsRemoved, "speed", "speeds") +
                        " (first at " + std::to_string(c.FirstTripRemoved) + " km/h)");
    }
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? "; " : "") + parts[i];
    return line;
}

// What differs between the two files.
struct Differences {
    std::vector<MemberChange> Members;
    std::vector<CurveChange> Curves;
    std::int32_t OldSweepTo = 0;  // km/h
    std::int32_t NewSweepTo = 0;  // km/h

    bool Any() const { return !Members.empty() || !Curves.empty() || OldSweepTo != NewSweepTo; }
};

std::string TextReport(const std::string& oldFile, const std::string& newFile, const Differences& differences) {
    const std::vector<MemberChange>& members = differences.Members;
    const std::vector<CurveChange>& curves = differences.Curves;
    const bool sweepDiffers = differences.OldSweepTo != differences.NewSweepTo;
    std::string text = SanitizedText(oldFile) + " -> " + SanitizedText(newFile) + ": ";
    if (!differences.Any()) return text + "no differences\n";
    text += Plural(members.size(), "member", "members") + " and " + Plural(curves.size(), "curve", "curves") +
            " differ\n";
    if (!members.empty()) {
        text += "members (old -> new):\n";
        for (const MemberChange& m : members) {
            text += "  " + m.Old->Name + ": " + m.Old->Value + " -> " + m.New->Value;
            if (!m.Old->Unit.empty()) text += " " + m.Old->Unit;
            text += '\n';
        }
    }
    if (!curves.empty() || sweepDiffers) {
        text += "curves (largest change of force, new - old):\n";
        if (sweepDiffers) {
            text += "  (the plot run sweeps to " + std::to_string(differences.NewSweepTo) + " km/h, was " +
                    std::to_string(differences.OldSweepTo) + " km/h; compared where both run)\n";
        }
        for (const CurveChange& c : curves) text += "  " + CurveLine(c) + '\n';
    }
    return text;
}

std::string JsonReport(const std::string& oldFile, const std::string& newFile, const Differences& differences) {
    const std::vector<MemberChange>& members = differences.Members;
    const std::vector<CurveChange>& curves = differences.Curves;
    std::string json = "{\"old\": " + JsonText(oldFile) + ", \"new\": " + JsonText(newFile) + ", \"members\": [";
    for (std::size_t i = 0; i < members.size(); ++i) {
        const MemberChange& m = members[i];
        json += std::string(i > 0 ? ", " : "") + "{\"name\": " + JsonText(m.Old->Name) + ", \"old\": " +
                m.Old->Value + ", \"new\": " + m.New->Value + ", \"unit\": " + JsonText(m.Old->Unit) + "}";
    }
    json += "], \"sweep_to_kmh\": {\"old\": " + std::to_string(differences.OldSweepTo) +
            ", \"new\": " + std::to_string(differences.NewSweepTo) + "}, \"curves\": [";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const CurveChange& c = curves[i];
        const char* status = c.Status == CurveStatus::Added     ? "added"
                             : c.Status == CurveStatus::Removed ? "removed"
                                                                : "changed";
        const auto orNull = [&](const std::string& value) { return c.ForceChanged ? value : std::string("null"); };
        json += std::string(i > 0 ? ", " : "") + "{\"curve\": " + JsonText(CurveName(c.Key)) +
                ", \"kind\": " + JsonText(CurveKindWord(c.Key.first)) +
                ", \"position\": " + (IsController(c.Key) ? std::to_string(c.Key.second) : "null") +
                ", \"status\": \"" + status + "\"" +
                ", \"largest_change_n\": " + orNull(JsonReal(c.NewForce - c.OldForce)) +
                ", \"at_kmh\": " + orNull(std::to_string(c.AtKmh)) + ", \"old_n\": " + orNull(JsonReal(c.OldForce)) +
                ", \"new_n\": " + orNull(JsonReal(c.NewForce)) + ", \"trips_added\": " +
                std::to_string(c.TripsAdded) + ", \"trips_removed\": " + std::to_string(c.TripsRemoved) + "}";
    }
    return json + "], \"differs\": " + (differences.Any() ? "true" : "false") + "}\n";
}

}  // namespace

int RunDiff(const std::string& oldFile, const std::string& newFile, const DiffOptions& options) {
    Side oldSide;
    Side newSide;
    // Both are loaded, so both failures are told at once.
    const bool oldReady = LoadAndRun(oldFile, oldSide);
    const bool newReady = LoadAndRun(newFile, newSide);
    if (!oldReady || !newReady) return ExitUsage;

    Differences differences;
    // One record layout: the same members in the same order on both sides.
    for (std::size_t i = 0; i < oldSide.Members.size() && i < newSide.Members.size(); ++i) {
        const RecordMember& a = oldSide.Members[i];
        const RecordMember& b = newSide.Members[i];
        if (!FromFileName(a.Name) && a.Value != b.Value) differences.Members.push_back({&a, &b});
    }
    differences.Curves = CompareRuns(oldSide.Run, newSide.Run);
    differences.OldSweepTo = oldSide.Run.SweepTo;
    differences.NewSweepTo = newSide.Run.SweepTo;

    const std::string report =
        options.Json ? JsonReport(oldFile, newFile, differences) : TextReport(oldFile, newFile, differences);
    PrintTo(stdout, report);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        PrintTo(stderr, std::string("rolvega-cli: cannot write to standard output: ") + std::strerror(error) + "\n");
        return ExitUsage;
    }
    return differences.Any() ? ExitDiffers : ExitOk;
}
