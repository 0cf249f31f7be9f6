// Shared by the run tests and the run benchmark: sample vehicles loaded as the
// window loads them, vehicles built in code whose forces have closed forms,
// and a train assembled from them. Free of GoogleTest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mover/mover.h"
#include "run/run.h"

namespace run_support {

/// Loads examples/<typeName>.chk as the window's Load does (cab side 1,
/// random events off, CheckAfterLoad with 1); null when it does not load.
inline std::unique_ptr<TMoverParameters> LoadExample(const std::string& directory, const std::string& typeName) {
    RandomEventsDisabled = true;
    auto v = std::make_unique<TMoverParameters>();
    Create(*v, Vector3{}, Vector3{}, 0.0, typeName, "wagon", 0, "", 1);
    if (!ReadCharacteristics(*v, directory) || !CheckAfterLoad(*v, 1)) return nullptr;
    return v;
}

/// The sample freight wagon loaded to 80 t (its Mass set so, as a full load
/// of 58 t with 22 t of wagon weighs), for trains of loaded wagons.
inline std::unique_ptr<TMoverParameters> LoadedFreightWagon(const std::string& directory) {
    auto wagon = LoadExample(directory, "wagon_freight");
    if (wagon) wagon->Mass = 80000.0;
    return wagon;
}

/// A plain vehicle whose forces have closed forms: roller bearings, no air
/// drag, no brakes, 20 m long, screw couplers of 5 MN/m without damping.
/// With force > 0 a "Dumb" engine of unbounded power pulls with the constant
/// force·(1/1.01) (controller 1 of 1), switched on and facing forward.
///   resistance R(v) = (0.0015·v² + 2)·m·g/1000 while moving, 2.5 ‰ at rest
inline std::unique_ptr<TMoverParameters> MakePlainVehicle(double massKg, double force = 0.0) {
    auto v = std::make_unique<TMoverParameters>();
    Create(*v, Vector3{}, Vector3{}, 0.0, force > 0.0 ? "plain_pulling" : "plain", "wagon", 0, "", 1);
    v->CategoryCode = CategoryTrain;
    v->Mass = massKg;
    v->Vmax = 120.0;
    v->Dimensions = BodySize{3.0, 20.0, 4.0};
    v->Cx = 0.0;
    v->WheelDia = 1.0;
    v->AIM = 1000.0;
    v->AxleCount = 4;
    v->PoweredAxles = 0;
    v->BearingType = BearingRoll;
    for (CouplerParams& c : v->CouplerPair) {
        c.kB = 5.0e6;
        c.kC = 5.0e6;
        c.beta = 0.0;
        c.FmaxB = 850.0e3;
        c.FmaxC = 850.0e3;
        c.DmaxB = 0.1;
        c.DmaxC = 0.1;
        c.CouplerKind = CouplerScrew;
    }
    if (force > 0.0) {
        v->EngineType = EngineDumb;
        v->Power = 1.0e9;  // kW: the power curve never limits
        v->Ftmax = force;
        v->MCPN = 1;
        v->SCPN = 0;
        v->MainControllerPosition = 1;
        v->MainSwitchOn = true;
        v->DirectionLever = 1;
    }
    return v;
}

/// The Dumb engine's force at controller 1 of 1: Ftmax·1/(1 + 0.01).
inline double DumbForce(double ftmax) { return ftmax * 1.0 / 1.01; }

/// Assembles a train from owned records.
inline Train TrainOf(const std::vector<std::unique_ptr<TMoverParameters>>& records) {
    std::vector<const TMoverParameters*> pointers;
    for (const auto& r : records) pointers.push_back(r.get());
    return AssembleTrain(pointers);
}

/// A one-stretch route without end.
inline Route UniformRoute(double gradientPermille, double limitKmh = 500.0) {
    Route route;
    route.Name = "uniform";
    route.Stretches = {RouteStretch{0.0, gradientPermille, limitKmh, DefaultLineVoltageV}};
    route.LengthM = 0.0;
    return route;
}

}  // namespace run_support
