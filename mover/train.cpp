// Train assembly and cargo driving: linking the rear coupler of one vehicle
// with the front coupler of the next (links point at slots, so they reach
// whatever record a slot holds), and the per-step drive of a pending cargo
// command.
#include <cstddef>
#include <cstdint>

#include "mover/mover.h"

namespace {

constexpr std::size_t Front = 0;
constexpr std::size_t Rear = 1;

// Clears the link of the vehicle in slot on one side, and the neighbour's
// mating link when it points back at slot, so no one-way link is left over.
void Detach(VehicleSlot& slot, std::size_t side) {
    CouplerParams& coupler = slot->CouplerPair[side];
    VehicleSlot* other = coupler.Neighbour;
    if (other != nullptr && *other) {
        CouplerParams& mate = (*other)->CouplerPair[1 - side];
        if (mate.Neighbour == &slot) {
            mate.Neighbour = nullptr;
            mate.LinkBits = 0;
        }
    }
    coupler.Neighbour = nullptr;
    coupler.LinkBits = 0;
}

}  // namespace

void CoupleVehicles(VehicleSlot& front, VehicleSlot& rear, std::uint8_t linkBits) {
    if (!front || !rear) return;
    Detach(front, Rear);
    Detach(rear, Front);
    CouplerParams& frontRear = front->CouplerPair[Rear];
    CouplerParams& rearFront = rear->CouplerPair[Front];
    frontRear.Neighbour = &rear;
    frontRear.LinkBits = linkBits;
    rearFront.Neighbour = &front;
    rearFront.LinkBits = linkBits;
}

void UncoupleVehicles(VehicleSlot& front, VehicleSlot& rear) {
    if (front && front->CouplerPair[Rear].Neighbour == &rear) {
        front->CouplerPair[Rear].Neighbour = nullptr;
        front->CouplerPair[Rear].LinkBits = 0;
    }
    if (rear && rear->CouplerPair[Front].Neighbour == &front) {
        rear->CouplerPair[Front].Neighbour = nullptr;
        rear->CouplerPair[Front].LinkBits = 0;
    }
}

bool AdvanceCargo(TMoverParameters& vehicle, double dt) {
    vehicle.CargoTimer += dt;
    return RunPendingCommand(vehicle);
}

void SetCommandPlace(TMoverParameters& vehicle, const Vector3& place) { vehicle.PendingCommand.Place = place; }
