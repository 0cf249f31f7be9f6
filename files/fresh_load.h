// One characteristics file loaded into a record of its own, through the one
// load path (LoadVehicleFile), as the window's Load does. A reload builds the
// whole train from these before it replaces anything, so a file that fails
// leaves the window's train as it was.
#pragma once

#include <cstddef>
#include <string>

#include "mover/mover.h"

/// What loading one file into a fresh record came to.
struct FreshLoad {
    VehicleSlot Vehicle;   ///< the record, initialised by Create; read into only as far as the file allowed
    bool Loaded = false;   ///< the read and the post-load check both succeeded
    std::string Line;      ///< "TYPE: ok (...), N warnings" when loaded, else the failure line, as Load shows them
    std::string Warnings;  ///< the read's warnings, one a line, as Load lists them in the status line's tooltip
    std::size_t WarningCount = 0;  ///< the read's warnings in all, the ones not listed included
};

/// The name a train's vehicle record gets at its place in the train: the
/// first drives ("lokomotywa"), every other is a "wagon".
inline const char* RecordNameInTrain(std::size_t place) { return place == 0 ? "lokomotywa" : "wagon"; }

/// Loads chosenFile into a new record named vehicleName (RecordNameInTrain)
/// with LoadVehicleFile. A malformed table number (InputError) is a
/// failure like any other here.
FreshLoad LoadFreshVehicle(const std::string& chosenFile, const std::string& vehicleName, const Vector3& position,
                           const Vector3& aux);
