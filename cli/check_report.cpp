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
    return "";
}

}  // namespace

std::string CheckText(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle) {
    std::string text = (load.Loaded() ? LoadedLine(file, vehicle) : FailureLine(file, *load.Diagnosis)) + "\n";
    for (const LoadWarning& warning : load.Warnings) text += FormatWarning(file, warning) + "\n";
    if (load.WarningsNotShown > 0) {
        text += SanitizedText(file) + ": warning: " + MoreWarningsText(load.WarningsNotShown) + "\n";
    }
    return text;
}

std::string CheckJson(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle) {
    JsonWriter w;
    w.BeginObject(nullptr, JsonWriter::Layout::Inline);
    w.Text("file", file);
    w.Text("outcome", OutcomeWord(load.Result));
    w.Whole("code", load.Code);
    w.Whole("lines_read", load.LinesRead);
    if (load.Diagnosis) {
        w.Whole("line", load.Diagnosis->Line);
        w.Text("message", load.Diagnosis->Message);
    } else {
        w.Whole("line", 0);
        w.Text("message", "");
        w.Text("summary", VehicleSummary(vehicle));
    }
    w.BeginArray("warnings");
    for (const LoadWarning& warning : load.Warnings) {
        w.BeginObject();
        w.Whole("line", warning.Line);
        w.Whole("column", warning.Column);
        w.Text("message", warning.Message);
        w.EndObject();
    }
    w.EndArray();
    w.Whole("warnings_not_shown", load.WarningsNotShown);
    w.EndObject();
    return w.Take();
}
