/*
 * Turns the result of one vehicle load into the text or the JSON line that check prints, and
 * decides whether the file fails. Both forms pass their warnings through ShownWarnings, so they
 * list the same ones. CheckJson writes the verdict of CheckFails as a flag, while CheckText works
 * out the --werror case itself because it changes the wording of the lines. Nothing is printed
 * here; the caller gets a string.
 */
#include "cli/check_report.h"

#include "files/load_report.h"
#include "mover/load_diagnostics.h"
#include "text/json.h"

namespace {

const char* OutcomeWord(VehicleLoad::Outcome outcome) {
    switch (outcome) {
        case VehicleLoad::Outcome::Loaded: return "ok";
        case VehicleLoad::Outcome::ReadFailed: return "read-failure";
        case VehicleLoad::Outcome::CheckFailed: return "check-failure";
        case VehicleLoad::Outcome::InputError: return "input-error";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when an enumerator is added without a word.
    return "";
}

}  // namespace

bool CheckFails(const VehicleLoad& load, const CheckOptions& options) {
    return !load.Loaded() || (options.WarningsFail && load.WarningCount() > 0);
}

std::string CheckText(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle,
                      const CheckOptions& options) {
    // Holds only for a loaded file: one that failed to load keeps its own error line, and its
    // warnings stay worded as warnings.
    const bool werror = load.Loaded() && options.WarningsFail && load.WarningCount() > 0;
    std::string text;
    if (!load.Loaded()) {
        // A load that is not Loaded() has to carry a Diagnosis, as it is dereferenced here without
        // a test.
        const LoadDiagnosis& diagnosis = *load.Diagnosis;
        text = FailureLine(file, diagnosis) + "\n";
        if (options.ShowSource) {
            text += SourceLines(diagnosis.Line, diagnosis.Column, diagnosis.SourceText, diagnosis.SourceStart);
        }
    } else if (werror) {
        text = SanitizedText(file) + ": error: " + std::to_string(load.WarningCount()) +
               (load.WarningCount() == 1 ? " warning" : " warnings") + ", and --werror fails a file on any (" +
               VehicleSummary(vehicle) + ")\n";
    } else {
        text = LoadedLine(file, vehicle) + "\n";
    }
    const std::vector<LoadWarning> shown = ShownWarnings(load.Warnings, load.Diagnosis ? &*load.Diagnosis : nullptr);
    for (const LoadWarning& warning : shown) {
        // The text has to contain ": warning: ", whose 11 characters are what the replacement
        // below swaps out; if find missed it, replace would throw.
        std::string line = FormatWarning(file, warning);
        // Under --werror each warning is an error, as a compiler words it.
        if (werror) line.replace(line.find(": warning: "), 11, ": error: ").append(" [--werror]");
        text += line + "\n";
        if (options.ShowSource) text += SourceLines(warning.Line, warning.Column, warning.Source, warning.SourceStart);
    }
    if (load.WarningsNotShown > 0) {
        text += SanitizedText(file) + (werror ? ": error: " : ": warning: ") + MoreWarningsText(load.WarningsNotShown) +
                "\n";
    }
    return text;
}

std::string CheckJson(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle,
                      const CheckOptions& options) {
    JsonWriter w;
    w.BeginObject(nullptr, JsonWriter::Layout::Inline);
    w.Text("file", file);
    w.Text("outcome", OutcomeWord(load.Result));
    w.Whole("code", load.Code);
    w.Whole("lines_read", load.LinesRead);
    // Both branches write line, column and message, so a consumer finds these keys in every
    // object; only summary depends on the outcome.
    if (load.Diagnosis) {
        w.Whole("line", load.Diagnosis->Line);
        w.Whole("column", load.Diagnosis->Column);
        w.Text("message", load.Diagnosis->Message);
    } else {
        w.Whole("line", 0);
        w.Whole("column", 0);
        w.Text("message", "");
        w.Text("summary", VehicleSummary(vehicle));
    }
    w.BeginArray("warnings");
    for (const LoadWarning& warning : ShownWarnings(load.Warnings, load.Diagnosis ? &*load.Diagnosis : nullptr)) {
        w.BeginObject();
        w.Whole("line", warning.Line);
        w.Whole("column", warning.Column);
        w.Text("message", warning.Message);
        w.EndObject();
    }
    w.EndArray();
    w.Whole("warnings_not_shown", load.WarningsNotShown);
    w.Flag("fails", CheckFails(load, options));
    w.EndObject();
    return w.Take();
}
