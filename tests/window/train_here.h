// The train as a fresh rolvega-cli or window loads it, loaded inside a test
// so its results can be compared with what the program wrote.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "files/chosen_file.h"
#include "mover/mover.h"

/// The seed the random source starts from in every process (mover/numeric.cpp).
constexpr std::uint64_t ProcessStartSeed = 20240917u;

/// Loads files in order as rolvega-cli and the window do, after starting the
/// random source where a fresh process starts it.
inline std::vector<VehicleSlot> LoadTrainHere(const QStringList& files) {
    ReseedRandom(ProcessStartSeed);
    std::vector<VehicleSlot> train;
    for (int i = 0; i < files.size(); ++i) {
        RandomEventsDisabled = true;
        const ChosenFile chosen = SplitChosenFile(QFile::encodeName(files[i]).toStdString());
        auto vehicle = std::make_unique<TMoverParameters>();
        Create(*vehicle, Vector3{}, Vector3{}, 0.0, chosen.TypeName, i == 0 ? "lokomotywa" : "wagon", 0, "", 1);
        EXPECT_TRUE(ReadCharacteristics(*vehicle, chosen.Directory) && CheckAfterLoad(*vehicle, 1))
            << files[i].toStdString();
        train.push_back(std::move(vehicle));
    }
    return train;
}

/// The vehicles of a train after its driving vehicle.
inline std::vector<TMoverParameters*> Further(const std::vector<VehicleSlot>& train) {
    std::vector<TMoverParameters*> further;
    for (std::size_t i = 1; i < train.size(); ++i) further.push_back(train[i].get());
    return further;
}
