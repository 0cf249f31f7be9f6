// Coupler forces between two linked vehicles: the buffer spring in
// compression, the coupler spring in tension, damping, overstress, the
// presentation cues for buffer contact and coupler jerk, automatic coupling on
// hard buffing and the dropping of links to vehicles that stay apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "mover/mover.h"

namespace {

// A link is dropped when the bodies are farther apart than this, m.
constexpr double IdleLinkMaxGap = 405.0;
// ... or when this many calls in a row found them apart and uncoupled.
constexpr std::int32_t IdleLinkMaxSteps = 1000;

// Speed differences (m/s) above which the cues fire.
constexpr double BufferContactSpeed = 0.04;  // closing onto the buffers
constexpr double BufferHardSpeed = 0.5;      // ... hard enough for the jerk cue
constexpr double StretchSpeed = 0.01;        // coupler going into tension
constexpr double StretchHardSpeed = 0.1;     // ... hard enough for the jerk cue

}  // namespace

// Gap between two bodies whose reference points are a and b (horizontal
// distance in the X-Y plane) less half of each body length, m. Negative when
// the buffers are compressed.
//   gap = sqrt((b.X - a.X)² + (b.Y - a.Y)²) - d.Length / 2 - c.Length / 2
double CouplerGap(const Vector3& a, const Vector3& b, const BodySize& c, const BodySize& d) {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    return std::sqrt(dx * dx + dy * dy) - d.Length / 2.0 - c.Length / 2.0;
}

std::int32_t OppositeSide(std::int32_t side) {
    if (side == 0) return 1;
    if (side == 1) return 0;
    return side;
}

double SideSign(std::int32_t side) {
    if (side == 0) return -1.0;
    if (side == 1) return 1.0;
    return 0.0;
}

// Force on the vehicle from its coupler on side s, N. With c this coupler,
// c' the neighbour's mating coupler (the opposite side), g the gap and
// dV the speed of this vehicle relative to the neighbour:
//   tension (g > 0, coupled):  F = SideSign(s)·(−(kC + kC')·g/2) − G·dV·β
//   compression (g < 0):       F = SideSign(s)·(−(kB + kB')·g/2) − G·dV·β
// Uncoupled: β = c.beta, G = c.FmaxC + c.FmaxB (this vehicle's own values).
// Coupled:   β = mean of both betas, G = half the sum of all four force limits.
// The travel limits are the sums of both couplers'. A coupler linked to an
// empty slot, or a side other than 0 and 1, has no neighbour: F = 0.
double ComputeCouplerForce(TMoverParameters& vehicle, std::int32_t side, double /*dt*/) {
    if (side != 0 && side != 1) return 0.0;
    CouplerParams& c = vehicle.CouplerPair[static_cast<std::size_t>(side)];
    if (c.Neighbour == nullptr || !*c.Neighbour) return 0.0;
    TMoverParameters& other = **c.Neighbour;
    CouplerParams& mate = other.CouplerPair[static_cast<std::size_t>(OppositeSide(side))];

    c.Overstressed = false;
    double force = 0.0;
    const double gap = CouplerGap(vehicle.Position, other.Position, vehicle.Dimensions, other.Dimensions);
    const bool coupled = c.LinkBits != 0;

    if (!coupled && gap > 0.0) {
        // Apart and not coupled: count the idle call; drop the link both ways
        // when the neighbour is too far or has stayed apart too long.
        if (vehicle.LinkIdleSteps < std::numeric_limits<std::int32_t>::max()) ++vehicle.LinkIdleSteps;
        if (gap > IdleLinkMaxGap || vehicle.LinkIdleSteps > IdleLinkMaxSteps) {
            mate.Neighbour = nullptr;
            c.Neighbour = nullptr;
            vehicle.LinkIdleSteps = 0;
        }
    } else {
        double beta = 0.0;
        double forceScale = 0.0;
        if (!coupled) {
            beta = c.beta;
            forceScale = c.FmaxC + c.FmaxB;
        } else {
            beta = (c.beta + mate.beta) / 2.0;
            forceScale = (c.FmaxC + c.FmaxB + mate.FmaxC + mate.FmaxB) / 2.0;
        }
        const double dV = vehicle.Velocity - other.Velocity;
        const double speed = std::fabs(dV);

        // Cues compare the new gap with the previous one; the jerk cue only
        // comes with a newly raised contact or stretch cue.
        if (gap < 0.0 && c.Gap > 0.0 && speed > BufferContactSpeed) {
            if (ChangeFlags(vehicle.CueBits, CueBufferContact) && speed > BufferHardSpeed) {
                ChangeFlags(vehicle.CueBits, CueHard);
            }
        } else if (gap > 0.0 && c.Gap < 0.0 && speed > StretchSpeed && coupled) {
            if (ChangeFlags(vehicle.CueBits, CueCouplerStretch) && speed > StretchHardSpeed) {
                ChangeFlags(vehicle.CueBits, CueHard);
            }
        }
        c.Gap = gap;

        if (gap > 0.0) {
            force = SideSign(side) * (-(c.kC + mate.kC) * gap / 2.0) - forceScale * dV * beta;
            if (c.DmaxC + mate.DmaxC < gap) c.Overstressed = true;
        } else if (gap < 0.0) {
            force = SideSign(side) * (-(c.kB + mate.kB) * gap / 2.0) - forceScale * dV * beta;
            if (-gap > c.DmaxB + mate.DmaxB) {
                c.Overstressed = true;
                // An automatic coupler couples itself when buffed this hard.
                if (c.CouplerKind == CouplerAutomatic && c.LinkBits == 0) c.LinkBits = 1;
            }
        }
        // gap exactly 0: no spring and no damping force.
    }

    if (c.LinkBits != 0) mate.LinkForce = -force;
    return force;
}
