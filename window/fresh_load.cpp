#include "window/fresh_load.h"

#include <sys/stat.h>

#include <memory>

#include "mover/load_diagnostics.h"
#include "mover/text_file.h"
#include "window/chosen_file.h"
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
    TMoverParameters& vehicle = *result.Vehicle;
    RandomEventsDisabled = true;
    const ChosenFile chosen = SplitChosenFile(chosenFile);
    ::Create(vehicle, position, aux, 0.0, chosen.TypeName, vehicleName, 0, std::string(), 1);

    const std::string read = chosen.Directory + chosen.TypeName + ".chk";
    if (WouldBlock(read)) {
        LoadDiagnosis diagnosis;
        diagnosis.File = read;
        diagnosis.Code = LoadCannotOpen;
        diagnosis.Message = "cannot open \"" + read + "\": not a regular file";
        result.Line = FailureLine(chosenFile, diagnosis);
        return result;
    }
    bool readOk = false;
    try {
        readOk = ReadCharacteristics(vehicle, chosen.Directory);
    } catch (const InputError& e) {
        result.Line = FailureLine(chosenFile, ExplainInputError(vehicle, e));
        return result;
    }
    result.Loaded = readOk && CheckAfterLoad(vehicle, 1);
    if (result.Loaded) {
        result.Line = LoadedLine(chosen.TypeName, vehicle);
    } else {
        result.Line = FailureLine(
            chosenFile, readOk ? ExplainCheckFailure(vehicle) : ExplainLoadFailure(vehicle, LoadErrorCode, LinesRead));
    }
    return result;
}
