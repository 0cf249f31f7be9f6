#include "window/fresh_load.h"

#include <sys/stat.h>

#include <memory>

#include "mover/vehicle_load.h"
#include "window/load_report.h"

namespace {

// A FIFO or a device where the file should be would block the read, or never
// end it; such a file is refused as one that cannot be opened. A folder is
// left to the reader, which cannot open it either.
bool WouldBlock(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;  // missing: the reader reports it
    return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

FreshLoad LoadFreshVehicle(const std::string& chosenFile, const std::string& vehicleName, const Vector3& position,
                           const Vector3& aux) {
    FreshLoad result;
    result.Vehicle = std::make_unique<TMoverParameters>();
    const ChosenFile chosen = SplitChosenFile(chosenFile);
    const std::string read = chosen.Directory + chosen.TypeName + ".chk";
    if (WouldBlock(read)) {
        LoadDiagnosis diagnosis;
        diagnosis.File = read;
        diagnosis.Code = LoadCannotOpen;
        diagnosis.Message = "cannot open \"" + read + "\": not a regular file";
        result.Line = FailureLine(chosenFile, diagnosis);
        return result;
    }
    const VehicleLoad load = LoadVehicleFile(*result.Vehicle, chosenFile, vehicleName, position, aux);
    result.Loaded = load.Loaded();
    result.Line = load.Loaded() ? LoadedLine(chosen.TypeName, *result.Vehicle) + WarningCountText(load.WarningCount())
                                : FailureLine(chosenFile, *load.Diagnosis);
    if (load.WarningCount() > 0) result.Warnings = WarningLines(chosenFile, load);
    return result;
}
