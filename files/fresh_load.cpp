/*
 * Loads one characteristics file into a newly allocated vehicle record and returns that record,
 * which the result owns, with its status line and warnings.
 */
#include "files/fresh_load.h"

#include <memory>

#include "files/load_report.h"
#include "mover/vehicle_load.h"

FreshLoad LoadFreshVehicle(const std::string& chosenFile, const std::string& vehicleName, const Vector3& position,
                           const Vector3& aux) {
    FreshLoad result;
    result.Vehicle = std::make_unique<TMoverParameters>();
    const ChosenFile chosen = SplitChosenFile(chosenFile);
    const VehicleLoad load = LoadVehicleFile(*result.Vehicle, chosenFile, vehicleName, position, aux);
    result.Loaded = load.Loaded();
    // Diagnosis is dereferenced only when the load failed; the success line shows the split type
    // name, not vehicleName.
    result.Line = load.Loaded() ? LoadedLine(chosen.TypeName, *result.Vehicle) + WarningCountText(load.WarningCount())
                                : FailureLine(chosenFile, *load.Diagnosis);
    result.WarningCount = load.WarningCount();
    if (load.WarningCount() > 0) result.Warnings = WarningLines(chosenFile, load);
    return result;
}
