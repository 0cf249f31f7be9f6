#include "cli/check_report.h"

#include "cli/record_json.h"
#include "files/load_report.h"
#include "mover/load_diagnostics.h"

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
        text += SanitizedText(file) + ": warning: and " + std::to_string(load.WarningsNotShown) + " more warnings\n";
    }
    return text;
}

std::string CheckJson(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle) {
    std::string json = "{\"file\": " + JsonText(file) + ", \"outcome\": \"" + OutcomeWord(load.Result) +
                       "\", \"code\": " + std::to_string(load.Code) + ", \"lines_read\": " +
                       std::to_string(load.LinesRead);
    if (load.Diagnosis) {
        json += ", \"line\": " + std::to_string(load.Diagnosis->Line) + ", \"message\": " +
                JsonText(load.Diagnosis->Message);
    } else {
        json += ", \"line\": 0, \"message\": \"\", \"summary\": " + JsonText(VehicleSummary(vehicle));
    }
    json += ", \"warnings\": [";
    for (std::size_t i = 0; i < load.Warnings.size(); ++i) {
        const LoadWarning& warning = load.Warnings[i];
        json += std::string(i == 0 ? "" : ", ") + "{\"line\": " + std::to_string(warning.Line) +
                ", \"column\": " + std::to_string(warning.Column) + ", \"message\": " + JsonText(warning.Message) + "}";
    }
    return json + "], \"warnings_not_shown\": " + std::to_string(load.WarningsNotShown) + "}\n";
}
