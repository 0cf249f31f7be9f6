// Loading a vehicle as the window's Load does, in one Qt-free function that
// the window, rolvega-cli, the tests and the fuzz target share: random
// events off, the chosen name split into folder and type name, Create, the
// read, the post-load check after a successful read, and the explanation of
// whatever failed, with the warnings of the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mover/load_diagnostics.h"
#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/text_file.h"

/// A chosen file name taken apart: the folder with its closing separator and
/// the type name (the file name before its first ".chk").
struct ChosenFile {
    std::string Directory;
    std::string TypeName;
};

/// Both "/" and "\" separate folders. The type name is empty when the file
/// name does not contain ".chk" (exact, lower case).
ChosenFile SplitChosenFile(const std::string& fileName);

/// What a load came to.
struct VehicleLoad {
    enum class Outcome {
        Loaded,       ///< read and post-load check both succeeded
        ReadFailed,   ///< ReadCharacteristics returned false
        CheckFailed,  ///< CheckAfterLoad returned false after a successful read
        InputError,   ///< a malformed number inside a table ended the read
    };
    Outcome Result = Outcome::Loaded;
    std::int32_t Code = 0;       ///< LoadErrorCode after the load
    std::int32_t LinesRead = 0;  ///< LinesRead after the load
    LoadStop Stop;                          ///< where and why the read stopped
    std::vector<LoadWarning> Warnings;      ///< what the file says but no section reads, and the like
    std::size_t WarningsNotShown = 0;       ///< warnings past the ones kept
    std::optional<LoadDiagnosis> Diagnosis; ///< the explanation of a failure; empty when loaded
    std::optional<InputError> Error;        ///< the input error that ended the read

    bool Loaded() const { return Result == Outcome::Loaded; }
    /// Warnings in all, the ones not kept included.
    std::size_t WarningCount() const { return Warnings.size() + WarningsNotShown; }
};

/// Loads chosenFile into vehicle as the window's Load does: RandomEventsDisabled
/// := true, Create with position, aux, speed 0, the type name and name, no
/// cargo and cab side 1, ReadCharacteristics from the chosen folder, and
/// CheckAfterLoad with flag 1 only after a successful read. LoadErrorCode and
/// LinesRead are left as the read left them. An InputError is caught and
/// returned in Error; every other exception passes. One load runs at a time:
/// a load in another thread waits for it, so the outcome is its own.
VehicleLoad LoadVehicleFile(TMoverParameters& vehicle, const std::string& chosenFile, const std::string& name,
                            const Vector3& position = Vector3{}, const Vector3& aux = Vector3{});

/// The same load of text standing in for the contents of chosenFile, which
/// is not opened: what an editor holds before it saves. Every message and
/// warning is the one LoadVehicleFile gives for a file of that text.
VehicleLoad LoadVehicleText(TMoverParameters& vehicle, const std::string& chosenFile, const std::string& text,
                            const std::string& name);
