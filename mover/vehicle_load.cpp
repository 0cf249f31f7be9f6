#include "mover/vehicle_load.h"

#include <mutex>

ChosenFile SplitChosenFile(const std::string& fileName) {
    // The file part is what follows the last separator of either kind.
    const std::size_t cut = fileName.find_last_of("/\\");
    const std::string filePart = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    ChosenFile chosen;
    // Cutting by length keeps the separator: "cars/ep.chk" has 11 characters, less 6 leaves
    // "cars/". A bare file name gives an empty folder.
    chosen.Directory = fileName.substr(0, fileName.size() - filePart.size());
    const std::size_t extension = filePart.find(".chk");
    if (extension != std::string::npos) chosen.TypeName = filePart.substr(0, extension);
    return chosen;
}

namespace {

// The load of LoadVehicleFile, its file's contents given as text or read from it.
VehicleLoad Load(TMoverParameters& vehicle, const std::string& chosenFile, const std::string& name,
                 const Vector3& position, const Vector3& aux, const std::string* text) {
    // The reader's code, line count and record are the process's: one load
    // at a time, in whatever thread, so each load reads back its own.
    static std::mutex loading;
    const std::lock_guard lock(loading);
    RandomEventsDisabled = true;
    const ChosenFile chosen = SplitChosenFile(chosenFile);
    Create(vehicle, position, aux, 0.0, chosen.TypeName, name, 0, std::string(), 1);
    VehicleLoad load;
    try {
        const bool read = text != nullptr ? ReadCharacteristicsText(vehicle, chosen.Directory, *text)
                                          : ReadCharacteristics(vehicle, chosen.Directory);
        if (!read) {
            load.Result = VehicleLoad::Outcome::ReadFailed;
        } else if (!CheckAfterLoad(vehicle, 1)) {
            load.Result = VehicleLoad::Outcome::CheckFailed;
        }
    } catch (const InputError& error) {
        load.Result = VehicleLoad::Outcome::InputError;
        load.Error = error;
    }
    const ReadRecord& record = LastReadRecord();
    load.Code = LoadErrorCode;
    load.LinesRead = LinesRead;
    load.Stop = record.Stop;
    load.Warnings = record.Warnings;
    load.WarningsNotShown = record.WarningsNotShown;
    switch (load.Result) {
        case VehicleLoad::Outcome::Loaded: break;
        case VehicleLoad::Outcome::ReadFailed:
        case VehicleLoad::Outcome::InputError: load.Diagnosis = ExplainStop(record, vehicle); break;
        case VehicleLoad::Outcome::CheckFailed: load.Diagnosis = ExplainCheckFailure(vehicle); break;
    }
    return load;
}

}  // namespace

VehicleLoad LoadVehicleFile(TMoverParameters& vehicle, const std::string& chosenFile, const std::string& name,
                            const Vector3& position, const Vector3& aux) {
    return Load(vehicle, chosenFile, name, position, aux, nullptr);
}

VehicleLoad LoadVehicleText(TMoverParameters& vehicle, const std::string& chosenFile, const std::string& text,
                            const std::string& name) {
    return Load(vehicle, chosenFile, name, Vector3{}, Vector3{}, &text);
}
