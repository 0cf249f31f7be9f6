/*
 * Builds the one-line reports of a load: a short vehicle summary after success, a formatted
 * diagnosis after failure.
 */
#include "window/load_report.h"

#include <cstdio>

#include "mover/load_diagnostics_line.h"

namespace {

const char* CategoryWord(std::uint8_t code) {
    switch (code) {
        case CategoryTrain: return "train";
        case CategoryRoad: return "road";
        case CategoryUnimog: return "unimog";
        case CategoryShip: return "ship";
        case CategoryAirplane: return "airplane";
        default: return "no category";
    }
}

std::string EngineWord(std::uint8_t type) {
    const std::string keyword = EngineKindKeyword(type);
    return keyword.empty() ? "no engine" : keyword;
}

}  // namespace

std::string VehicleSummary(const TMoverParameters& vehicle) {
    char mass[32];
    // Mass is divided by 1000 and printed with up to six significant digits, no trailing zeros:
    // 80500 gives "80.5".
    std::snprintf(mass, sizeof mass, "%.6g", vehicle.Mass / 1000.0);
    const std::string axles = std::to_string(vehicle.AxleCount) + (vehicle.AxleCount == 1 ? " axle" : " axles");
    return std::string(CategoryWord(vehicle.CategoryCode)) + ", " + EngineWord(vehicle.EngineType) + ", " + axles +
           ", " + mass + " t";
}

std::string LoadedLine(const std::string& name, const TMoverParameters& vehicle) {
    return SanitizedText(name) + ": ok (" + VehicleSummary(vehicle) + ")";
}

std::string FailureLine(const std::string& chosenFile, LoadDiagnosis diagnosis) {
    const bool cannotOpen =
        diagnosis.Source == LoadDiagnosis::Kind::ReadFailure && diagnosis.Code == LoadCannotOpen;
    // The diagnosis is a by-value copy, so the caller's stays unchanged. If the file read is not
    // the chosen name, a failure to open is reported under the chosen name, while other failures
    // keep the file read and add the chosen name to the message.
    if (diagnosis.File != chosenFile) {
        if (cannotOpen) {
            diagnosis.File = chosenFile;
        } else {
            diagnosis.Message += " (the file read for the name \"" + SanitizedText(chosenFile) + "\")";
        }
    }
    return FormatDiagnosis(diagnosis);
}
