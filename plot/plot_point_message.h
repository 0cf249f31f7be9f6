// The message of a plot run that meets a force it cannot place: which point
// of which curve, the force, and the value of a vehicle that makes it so
// large (a file with Cx=1e308 or D=1e-300 is the usual cause).
#pragma once

#include <span>
#include <string>

#include "mover/mover.h"
#include "plot/plot.h"

/// "The resistance curve of the train at 1 km/h has the force 8.37e+307 N,
/// too large for the plot (force scale 300 kN); Cx=1e+308 of "loco" makes it
/// so." The value named is the one of the curve's inputs that lies furthest
/// (at least a million times) from the usual size of such a value; without
/// one, the message ends after the scale.
std::string UnplaceablePointMessage(const PlotSample& point, const PlotMapping& mapping,
                                    const TMoverParameters& driving, std::span<TMoverParameters* const> further);
