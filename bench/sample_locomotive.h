// Shared by the plot benchmarks: the sample locomotive loaded as the window
// loads it.
#pragma once

#include "mover/mover.h"

/// examples/loco_ep3000.chk read and checked (random events off, cab side 1);
/// a Mass of 0 says it did not load.
inline TMoverParameters LoadSampleLocomotive() {
    RandomEventsDisabled = true;
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "loco_ep3000", "lokomotywa", 0, "", 1);
    if (!ReadCharacteristics(vehicle, ROLVEGA_EXAMPLES) || !CheckAfterLoad(vehicle, 1)) vehicle.Mass = 0.0;
    return vehicle;
}
