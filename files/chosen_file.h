// The chosen name of a characteristics file taken apart into the folder the
// reader is given and the vehicle's type name: part of the one load path.
#pragma once

#include "mover/vehicle_load.h"
