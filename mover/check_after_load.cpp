// The check after a successful read: three consistency rules between
// sections, and the starting state of the air brake, the sand supply and the
// automatic relay.
#include <cstdint>
#include <string>

#include "mover/mover.h"

// With an individual-drive arrangement ("o" in Bo'Bo') and series motors,
// the motors of the first resistor step, branches times motors per branch,
// must be the powered axles; the rule is not applied otherwise. The cargo
// aboard must be one the vehicle accepts. A brake kind needs a brake system.
PostLoadRules EvaluatePostLoadRules(const TMoverParameters& vehicle) {
    PostLoadRules rules;
    const RListEntry& first = vehicle.RList[1];
    rules.Motors = static_cast<int>(first.Branches) * static_cast<int>(first.SeriesMotors);
    rules.AxleRuleApplies =
        vehicle.AxleLayout.find('o') != std::string::npos && vehicle.EngineType == EngineElectricSeriesMotor;
    rules.AxlesMatchMotors = !rules.AxleRuleApplies || rules.Motors == static_cast<int>(vehicle.PoweredAxles);
    rules.CargoAccepted =
        vehicle.CargoKind.empty() || vehicle.LoadAccepted.find(vehicle.CargoKind) != std::string::npos;
    rules.BrakeSystemGiven = !(vehicle.BrakeSystem == BrakeSystemNone && vehicle.BrakeType != BrakeTypeNone);
    return rules;
}

// The flag selects the starting brake: not 0 charged and released (the pipe
// at HiPP, the reservoir filled to between 9.8 and 10.8 times Vv·MinCP), 0
// discharged (the pipe at LoPP).
bool CheckAfterLoad(TMoverParameters& vehicle, std::uint8_t flag) {
    bool ok = true;
    vehicle.AutoRelayOn = vehicle.AutoRelay == AutoRelayYes;
    vehicle.SandLeft = static_cast<double>(vehicle.SandCap);

    const PostLoadRules rules = EvaluatePostLoadRules(vehicle);
    if (!rules.AxlesMatchMotors) ok = false;
    // A cargo the vehicle does not accept is emptied.
    if (!rules.CargoAccepted) {
        vehicle.CargoAmount = 0;
        ok = false;
    }
    if (!rules.BrakeSystemGiven) ok = false;

    const bool pneumaticWithController = vehicle.BrakeSystem == BrakeSystemPneumatic && vehicle.BCPN > 0;
    if (flag != 0) {
        vehicle.AirStore = vehicle.CylinderVolume * vehicle.HiPP * 10.0;
        const double r = RandomUniform();
        vehicle.ReservoirAir = (r + 9.8) * (vehicle.Vv * vehicle.MinCP);
        vehicle.PipePressure = vehicle.HiPP;
        vehicle.HandBrakeSetting = 0;
        // An occupied cab keeps its brake controller where it is.
        if (pneumaticWithController && vehicle.CabSide == 0) vehicle.BrakeCtrlSetting = -2;
    } else {
        vehicle.AirStore = vehicle.CylinderVolume * vehicle.HiPP * 9.0;
        vehicle.ReservoirAir = vehicle.Vv * vehicle.MinCP * 5.0;
        vehicle.PipePressure = vehicle.LoPP;
        vehicle.HandBrakeSetting = 0;
        if (pneumaticWithController) vehicle.BrakeCtrlSetting = -2;
    }
    return ok;
}
