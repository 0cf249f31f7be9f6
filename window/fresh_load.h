// One characteristics file loaded into a record of its own, by the steps of
// the window's Load: Create with the window's start arguments, the read, and
// the post-load check after a successful read. A reload builds the whole train
// from these before it replaces anything, so a file that fails leaves the
// window's train as it was.
#pragma once

#include <string>

#include "mover/mover.h"

/// What loading one file into a fresh record came to.
struct FreshLoad {
    VehicleSlot Vehicle;  ///< the record, initialised by Create; read into only as far as the file allowed
    bool Loaded = false;  ///< the read and the post-load check both succeeded
    std::string Line;     ///< "TYPE: ok (...)" when loaded, else the failure line as Load shows it
};

/// Loads chosenFile (split as Load splits the dialog's answer) into a new
/// record named vehicleName ("lokomotywa" or "wagon"). Sets
/// RandomEventsDisabled, and LoadErrorCode and LinesRead as Load does. A
/// malformed table number (InputError) is a failure like any other here.
FreshLoad LoadFreshVehicle(const std::string& chosenFile, const std::string& vehicleName, const Vector3& position,
                           const Vector3& aux);
