#include "cli/diff_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/plot_export.h"
#include "chart/traction_chart.h"
#include "cli/commands.h"
#include "cli/record_json.h"
#include "text/json.h"
#include "text/number_text.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "plot/canvas.h"
#include "plot/curve_changes.h"
#include "plot/plot.h"

namespace {

// The scales `curves` runs the plot with; the points do not depend on them.
constexpr double CurvesForceScale = DefaultForceScaleKn * 1000.0;  // N
constexpr double CurvesSpeedScale = DefaultSpeedScaleKmh;           // km/h

// Members that come from the file's name and folder, not from what it says.
bool FromFileName(const std::string& name) { return name == "CharacteristicsPath" || name == "TypeName"; }

void PrintTo(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

struct PlotRun {
    PlotCurves Curves;
    std::int32_t SweepTo = 0;  // km/h, the highest speed swept
};

// Keeps every point by curve. The adhesion limit scatters by a fresh draw
// at each point, and the run computes it right after the running resistance
// (which draws nothing). Restarting the generator at each resistance point
// gives the adhesion limit of both runs the same draws speed by speed,
// whatever the run drew before (a wheel slip in the standstill step draws
// more), so its comparison shows what the edit changed and no scatter.
class CurveSink : public CurveCollector {
public:
    explicit CurveSink(PlotRun& run) : CurveCollector(run.Curves) {}
    void Add(const PlotSample& sample) override {
        if (sample.Curve == PlotSample::CurveKind::Resistance) ReseedRandom(ProgramStartSeed);
        CurveCollector::Add(sample);
    }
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
    // Loaded and run from the seed every program starts with, so its record
    // and curves are those `dump` and `curves` give for the file alone.
    ReseedRandom(ProgramStartSeed);
    std::vector<VehicleSlot> train;
    if (!LoadTrainFiles({file}, train)) return false;
    side.Vehicle = std::move(train.front());
    side.Members = RecordMembers(*side.Vehicle, KeywordStyle::Words);
    std::string error;
    if (RunPlotAlone(*side.Vehicle, side.Run, error)) return true;
    PrintTo(stderr, "rolvega-cli: " + SanitizedText(file) + ": " + error + "\n");
    return false;
}

// The speeds compared: from 0 to ToKmh (WholeSweep: every speed both runs sweep).
struct ComparedRange {
    DiffOptions::Range By = DiffOptions::Range::Vmax;
    double ToKmh = WholeSweep;  // km/h
    bool VmaxDiffers = false;   // By Vmax, and the files give two
};

ComparedRange RangeOf(const DiffOptions& options, const TMoverParameters& oldVehicle,
                      const TMoverParameters& newVehicle) {
    ComparedRange range{options.Compare};
    if (options.Compare == DiffOptions::Range::UpTo) {
        range.ToKmh = options.UpToKmh;
    } else if (options.Compare == DiffOptions::Range::Vmax) {
        range.ToKmh = std::max(OperatingRangeKmh(oldVehicle.Vmax), OperatingRangeKmh(newVehicle.Vmax));
        range.VmaxDiffers = oldVehicle.Vmax != newVehicle.Vmax;
        // A file without a Vmax above 0 has no operating range to keep to.
        if (range.ToKmh == WholeSweep) range.By = DiffOptions::Range::WholeSweep;
    }
    return range;
}

// " from 0 to 125 km/h, the driving vehicle's Vmax", " over the whole sweep".
std::string RangeWords(const ComparedRange& range) {
    const std::string to = " from 0 to " + ShortestReal(range.ToKmh) + " km/h";
    switch (range.By) {
        case DiffOptions::Range::Vmax:
            return to + (range.VmaxDiffers ? ", the higher Vmax of the two files" : ", the driving vehicle's Vmax");
        case DiffOptions::Range::UpTo: return to + " (--up-to)";
        case DiffOptions::Range::WholeSweep: break;
    }
    return " over the whole sweep";
}

struct MemberChange {
    const RecordMember* Old = nullptr;
    const RecordMember* New = nullptr;
};

// What differs between the two files.
struct Differences {
    std::vector<MemberChange> Members;
    std::vector<CurveChange> Curves;
    std::int32_t OldSweepTo = 0;  // km/h
    std::int32_t NewSweepTo = 0;  // km/h
    ComparedRange Range;

    bool Any() const { return !Members.empty() || !Curves.empty() || OldSweepTo != NewSweepTo; }
};

std::string TextReport(const std::string& oldFile, const std::string& newFile, const Differences& differences) {
    const std::vector<MemberChange>& members = differences.Members;
    const std::vector<CurveChange>& curves = differences.Curves;
    const bool sweepDiffers = differences.OldSweepTo != differences.NewSweepTo;
    std::string text = SanitizedText(oldFile) + " -> " + SanitizedText(newFile) + ": ";
    if (!differences.Any()) return text + "no differences\n";
    text += CountedWords(members.size(), "member", "members") + " and " +
            CountedWords(curves.size(), "curve", "curves") + " differ\n";
    if (!members.empty()) {
        text += "members (old -> new):\n";
        for (const MemberChange& m : members) {
            // A keyword in words as the file has it, every other value as dump writes it.
            const auto shown = [](const RecordMember* v) { return v->Words.empty() ? v->Value : v->Words; };
            text += "  " + m.Old->Name + ": " + shown(m.Old) + " -> " + shown(m.New);
            if (!m.Old->Unit.empty()) text += " " + m.Old->Unit;
            text += '\n';
        }
    }
    text += "curves (largest change of force, new - old)" + RangeWords(differences.Range) + ":\n";
    if (sweepDiffers) {
        text += "  (the plot run sweeps to " + std::to_string(differences.NewSweepTo) + " km/h, was " +
                std::to_string(differences.OldSweepTo) + " km/h; compared where both run)\n";
    }
    for (const CurveChange& c : curves) text += "  " + CurveLine(c) + '\n';
    if (curves.empty()) text += "  none differs\n";
    return text;
}

std::string JsonReport(const std::string& oldFile, const std::string& newFile, const Differences& differences) {
    JsonWriter w;
    w.BeginObject(nullptr, JsonWriter::Layout::Inline);
    w.Text("old", oldFile);
    w.Text("new", newFile);
    w.BeginArray("members");
    for (const MemberChange& m : differences.Members) {
        w.BeginObject();
        w.Text("name", m.Old->Name);
        w.Raw("old", m.Old->Value);
        w.Raw("new", m.New->Value);
        w.Text("unit", m.Old->Unit);
        w.EndObject();
    }
    w.EndArray();
    w.BeginObject("sweep_to_kmh");
    w.Whole("old", differences.OldSweepTo);
    w.Whole("new", differences.NewSweepTo);
    w.EndObject();
    const ComparedRange& range = differences.Range;
    w.BeginObject("compared_kmh");
    w.Whole("from", 0);
    if (range.By == DiffOptions::Range::WholeSweep) {
        w.Null("to");
    } else {
        w.Number("to", range.ToKmh);
    }
    w.Text("range", range.By == DiffOptions::Range::Vmax    ? "vmax"
                    : range.By == DiffOptions::Range::UpTo ? "up-to"
                                                           : "whole-sweep");
    w.EndObject();
    w.BeginArray("curves");
    for (const CurveChange& c : differences.Curves) {
        w.BeginObject();
        w.Text("curve", CurveName(c.Key));
        w.Text("kind", CurveKindWord(c.Key.first));
        if (IsController(c.Key)) {
            w.Whole("position", c.Key.second);
        } else {
            w.Null("position");
        }
        w.Text("status", c.Status == CurveStatus::Added     ? "added"
                         : c.Status == CurveStatus::Removed ? "removed"
                                                            : "changed");
        // Where no force changed (a curve added, removed, or changed only in its trips) there is none to give.
        if (c.ForceChanged) {
            w.Number("largest_change_n", c.NewForce - c.OldForce);
            w.Whole("at_kmh", c.AtKmh);
            w.Number("old_n", c.OldForce);
            w.Number("new_n", c.NewForce);
        } else {
            for (const char* key : {"largest_change_n", "at_kmh", "old_n", "new_n"}) w.Null(key);
        }
        w.Whole("trips_added", c.TripsAdded);
        w.Whole("trips_removed", c.TripsRemoved);
        w.EndObject();
    }
    w.EndArray();
    w.Flag("differs", differences.Any());
    w.EndObject();
    return w.Take();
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
    // The range from the records as loaded (the plot run leaves Vmax as it is).
    differences.Range = RangeOf(options, *oldSide.Vehicle, *newSide.Vehicle);
    differences.Curves = CompareRuns(oldSide.Run.Curves, newSide.Run.Curves, differences.Range.ToKmh);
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
