// Train assembly: copies of the loaded records stood in a row on the track,
// facing the same way, coupled rear to front with the model's CoupleVehicles.
#include <cstddef>
#include <memory>
#include <string>

#include "run/run.h"

namespace {

// Coupled, and control commands pass (the relay of multiple-unit control).
constexpr std::uint8_t RunLinkBits = LinkPassesCommands;

}  // namespace

Train AssembleTrain(std::span<const TMoverParameters* const> records) {
    Train train;
    train.Vehicles.reserve(records.size());
    for (const TMoverParameters* record : records) {
        auto copy = std::make_unique<TMoverParameters>(*record);
        // The copy's links point at someone else's slots: drop them.
        for (CouplerParams& coupler : copy->CouplerPair) {
            coupler.Neighbour = nullptr;
            coupler.LinkBits = 0;
            coupler.LinkForce = 0.0;
            coupler.Gap = 0.0;
        }
        train.Vehicles.push_back(std::move(copy));
    }
    // Front of the first vehicle at 0 m; each next one's front buffer meets
    // the previous one's rear buffer: every gap starts at 0.
    double front = 0.0;
    for (VehicleSlot& slot : train.Vehicles) {
        TMoverParameters& v = *slot;
        const double length = v.Dimensions.Length;
        v.Position = Vector3{front - length / 2.0, 0.0, 0.0};
        v.Velocity = 0.0;
        v.SpeedKmh = 0.0;
        front -= length;
    }
    // The driver sits in the front cab of the first vehicle, so commands
    // travel backwards along the train.
    if (!train.Vehicles.empty()) train.Vehicles.front()->CabSide = 1;
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        CoupleVehicles(train.Vehicles[i], train.Vehicles[i + 1], RunLinkBits);
    }
    return train;
}

Train CopyTrain(const Train& train) {
    Train copy;
    copy.Vehicles.reserve(train.Vehicles.size());
    for (const VehicleSlot& slot : train.Vehicles) {
        auto record = std::make_unique<TMoverParameters>(*slot);
        for (CouplerParams& coupler : record->CouplerPair) coupler.Neighbour = nullptr;
        copy.Vehicles.push_back(std::move(record));
    }
    // Relink the pairs that are linked in the original, with their bits.
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        const CouplerParams& rear = train.Vehicles[i]->CouplerPair[1];
        if (rear.Neighbour != &train.Vehicles[i + 1]) continue;
        CouplerParams& copyRear = copy.Vehicles[i]->CouplerPair[1];
        CouplerParams& copyFront = copy.Vehicles[i + 1]->CouplerPair[0];
        copyRear.Neighbour = &copy.Vehicles[i + 1];
        copyFront.Neighbour = &copy.Vehicles[i];
    }
    return copy;
}

std::string TrainName(const Train& train) {
    std::string name;
    const auto& v = train.Vehicles;
    for (std::size_t i = 0; i < v.size();) {
        std::size_t same = 1;
        while (i + same < v.size() && v[i + same]->TypeName == v[i]->TypeName) ++same;
        if (!name.empty()) name += " + ";
        if (same > 1) name += std::to_string(same) + " \u00d7 ";
        name += v[i]->TypeName;
        i += same;
    }
    return name;
}

double TrainMass(const Train& train) {
    double mass = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) mass += LadenMass(*slot);
    return mass;
}

double TrainLength(const Train& train) {
    double length = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) length += slot->Dimensions.Length;
    return length;
}
