/*
 * Turns the outcome of a load into display text. On success LoadedLine wraps the VehicleSummary,
 * whose category and engine words fall back to "no category" and "no engine"; on failure
 * FailureLine settles which file name to show before formatting the diagnosis. Warning counts and
 * lists are built separately, so a caller can add them to either outcome.
 */
#include "files/load_report.h"

#include <algorithm>

#include "mover/chk_keywords.h"
#include "text/number_text.h"

namespace {

std::string CategoryWord(std::uint8_t code) {
    const std::string_view word = KeywordWord(CategoryKeywords, code);
    return word.empty() ? "no category" : std::string(word);
}

std::string EngineWord(std::uint8_t type) {
    const std::string keyword = EngineKindKeyword(type);
    return keyword.empty() ? "no engine" : keyword;
}

}  // namespace

std::string VehicleSummary(const TMoverParameters& vehicle) {
    const std::string axles = std::to_string(vehicle.AxleCount) + (vehicle.AxleCount == 1 ? " axle" : " axles");
    return CategoryWord(vehicle.CategoryCode) + ", " + EngineWord(vehicle.EngineType) + ", " + axles +
           ", " + MassText(vehicle.Mass);
}

std::string LoadedLine(const std::string& name, const TMoverParameters& vehicle) {
    return SanitizedText(name) + ": ok (" + VehicleSummary(vehicle) + ")";
}

std::string FailureLine(const std::string& chosenFile, LoadDiagnosis diagnosis) {
    const bool cannotOpen =
        diagnosis.Source == LoadDiagnosis::Kind::ReadFailure && diagnosis.Code == LoadCannotOpen;
    if (diagnosis.File != chosenFile) {
        // A file that could not be opened has no lines to point at, so the chosen name replaces
        // the diagnosed one. For other failures the position belongs to the file read, so its name
        // stays and the chosen one joins the message.
        if (cannotOpen) {
            diagnosis.File = chosenFile;
        } else {
            diagnosis.Message += " (the file read for the name \"" + SanitizedText(chosenFile) + "\")";
        }
    }
    return FormatDiagnosis(diagnosis);
}

std::string WarningCountText(std::size_t count) {
    if (count == 0) return "";
    return ", " + std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

std::string MoreWarningsText(std::size_t count) {
    return "and " + std::to_string(count) + (count == 1 ? " more warning" : " more warnings");
}

std::string WarningLines(const std::string& file, const VehicleLoad& load, std::size_t limit) {
    std::string lines;
    const std::vector<LoadWarning> warnings = ShownWarnings(load.Warnings, load.Diagnosis ? &*load.Diagnosis : nullptr);
    const std::size_t shown = std::min(limit, warnings.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (!lines.empty()) lines += '\n';
        lines += FormatWarning(file, warnings[i]);
    }
    // Adds the warnings cut off by limit to those counted in WarningsNotShown: 30 warnings, a
    // limit of 25 and 4 not shown give "and 9 more warnings".
    const std::size_t others = warnings.size() - shown + load.WarningsNotShown;
    if (others > 0) lines += "\n" + MoreWarningsText(others);
    return lines;
}
