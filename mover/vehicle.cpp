// Create: the defaults of a vehicle record, on a new record or in place on
// one that already holds a loaded vehicle. Members Create does not assign
// keep their values (zero on a new record, the earlier file's on a reused
// one). The assignments follow a fixed order; only the track data reads
// other members (the category and the track width).
#include <cmath>
#include <cstdint>
#include <string>

#include "mover/mover.h"

namespace {

// Heating and lighting supplies: no source, a small internal resistance. The
// first variant member of each source kind is cleared; the others keep their
// values.
void ResetAuxiliarySupply(PowerSourceParams& supply) {
    supply.MaxVoltage = 0.0;
    supply.MaxCurrent = 0.0;
    supply.IntR = 0.001;
    supply.SupplyKind = SourceNotDefined;
    supply.PowerType = PowerNone;
    supply.GeneratorEngine = EngineNone;
    supply.CollectorsNo = 0;
    supply.PowerTrans = PowerNone;
}

}  // namespace

void Create(TMoverParameters& vehicle, const Vector3& position, const Vector3& aux, double speedKmh,
            const std::string& typeName, const std::string& name, std::int32_t cargoAmount,
            const std::string& cargoKind, std::int32_t cabSide) {
    // Copies, so that arguments taken from the record itself keep their
    // values while the record is being assigned.
    const Vector3 newPosition = position;
    const Vector3 newAux = aux;
    const std::string newTypeName = typeName;
    const std::string newName = name;
    const std::string newCargoKind = cargoKind;

    // 1. Category and engine.
    vehicle.CategoryCode = CategoryTrain;
    vehicle.EngineType = EngineNone;

    // 2. Resistor list rows 1..64; row 0 keeps its values.
    for (int row = 1; row <= RListLastRow; ++row) vehicle.RList[static_cast<std::size_t>(row)] = RListEntry{};

    // 3. Wheels and brake controller.
    vehicle.WheelDia = 1.0;
    vehicle.BCPN = 0;

    // 4. Brake-pressure values; the rows' brake systems keep their values.
    for (int row = BrakeStepFirst + 1; row <= BrakeStepLast; ++row) {
        vehicle.BrakeStepTable[row].Value1 = 0.0;
        vehicle.BrakeStepTable[row].Value2 = 0.0;
        vehicle.BrakeStepTable[row].Value3 = 0.0;
    }
    vehicle.BrakeStepTable[BrakeStepFirst].Value1 = -1.0;
    vehicle.BrakeStepTable[BrakeStepFirst].Value2 = -1.0;
    vehicle.BrakeStepTable[BrakeStepFirst].Value3 = 0.0;

    // 5. Transmission and control kinds.
    vehicle.TransmissionRatio = 1.0;
    vehicle.NBpA = 0;
    vehicle.DynamicBrakeType = DynamicBrakeNone;
    vehicle.ASB = AsbNone;
    vehicle.AutoRelay = AutoRelayNo;

    // 6. Coupler parameters; beta keeps its value.
    for (CouplerParams& coupler : vehicle.CouplerPair) {
        coupler.CouplerKind = CouplerNone;
        coupler.kB = 1.0;
        coupler.kC = 1.0;
        coupler.DmaxB = 0.1;
        coupler.FmaxB = 1000.0;
        coupler.DmaxC = 0.1;
        coupler.FmaxC = 1000.0;
    }

    // 7. Power and cargo parameters.
    vehicle.Power = 0.0;
    vehicle.MaxLoad = 0;
    vehicle.LoadAccepted.clear();
    vehicle.LoadSpeed = 0.0;
    vehicle.UnLoadSpeed = 0.0;
    vehicle.HeatingP = 0.0;
    vehicle.LightP = 0.0;

    // 8. Heating and lighting supplies; engine and system supplies keep theirs.
    ResetAuxiliarySupply(vehicle.HeatingSupply);
    ResetAuxiliarySupply(vehicle.AltHeatingSupply);
    ResetAuxiliarySupply(vehicle.LightingSupply);
    ResetAuxiliarySupply(vehicle.AltLightingSupply);

    // 9. Type name.
    vehicle.TypeName = newTypeName;

    // 10. Brake pipe and cylinders.
    vehicle.HiPP = 0.0;
    vehicle.LoPP = 0.0;
    vehicle.PipePressureSpan = 0.0;
    vehicle.BCN = 0;
    vehicle.BCR = 0.0;
    vehicle.BCD = 0.0;
    vehicle.BCM = 1.0;
    vehicle.Vv = 0.0;
    vehicle.CylinderVolume = 0.0;

    // 11. Placement.
    vehicle.Position = newPosition;
    vehicle.AuxVector = newAux;

    // 12. Coupler state: unlinked; Gap keeps its value.
    for (CouplerParams& coupler : vehicle.CouplerPair) {
        coupler.LinkBits = 0;
        coupler.Neighbour = nullptr;
        coupler.LinkForce = 0.0;
        coupler.Overstressed = false;
    }

    // 13. Controls.
    vehicle.LinkIdleSteps = 0;
    vehicle.BrakeCtrlSetting = 0;
    vehicle.EmergencyBrakeOn = false;
    vehicle.MainControllerPosition = 0;
    vehicle.SecondaryControllerPosition = 0;
    vehicle.MainPositionReached = 0;
    vehicle.SecondaryPositionReached = 0;
    vehicle.MainSwitchOn = false;
    vehicle.DirectionLever = 0;
    vehicle.CabSide = cabSide;

    // 14. Switches, engine state and brake kinds.
    vehicle.WheelSlip = false;
    vehicle.SandingOn = false;
    vehicle.OverloadTripped = false;
    vehicle.ResistorsActive = false;
    vehicle.FanRevs = 0.0;
    vehicle.MotorRevs = 0.0;
    vehicle.TotalCurrent = 0.0;
    vehicle.PowerDrawn = 0.0;
    vehicle.CylinderPressure = 0.0;
    vehicle.LocalBrakePressure = 0.0;
    vehicle.DynamicBrakeOn = false;
    vehicle.BrakeSystem = BrakeSystemNone;
    vehicle.BrakeType = BrakeTypeNone;

    // 15. Forces and events.
    vehicle.TractiveForce = 0.0;
    vehicle.ResistanceForce = 0.0;
    vehicle.BrakingForce = 0.0;
    vehicle.NetForce = 0.0;
    vehicle.RetardingForce = 0.0;
    vehicle.DrivingForce = 0.0;
    vehicle.ProtectionEvent = false;
    vehicle.CueBits = 0;

    // 16. Speed: km/h given signed; Velocity in m/s keeps the sign.
    vehicle.SpeedKmh = std::fabs(speedKmh);
    vehicle.Velocity = speedKmh / 3.6;

    // 17. Timers.
    vehicle.SwitchingTimer = 0.0;
    vehicle.MotorTimer = 0.0;

    // 18. Engine-kind state.
    vehicle.DrivenForce = 0.0;
    vehicle.DrivenTimer = 0.0;
    vehicle.DrivenCount = 0;
    vehicle.PhaseAngle = 1.5;

    // 19. Track geometry: level, 100 m.
    vehicle.TrackGeometry.GeometryA = 0.0;
    vehicle.TrackGeometry.GeometryLength = 100.0;
    vehicle.TrackGeometry.GeometryRise = 0.0;
    vehicle.TrackGeometry.GeometryD = 0.0;

    // 20. Track category from the vehicle category (train, set in step 1).
    vehicle.TrackData.TrackCategory = vehicle.CategoryCode;

    // 21. Track data; the gauge is the track width as it stands: 0 on a new
    // record, the earlier file's on a reused one.
    vehicle.TrackData.Gauge = vehicle.TrackWidth;
    vehicle.TrackData.Friction = 0.15;
    vehicle.TrackData.TrackCode1 = 20;
    vehicle.TrackData.TrackCode2 = 0;
    vehicle.TrackData.TrackExtra = 100.0;

    // 22. Supply voltage.
    vehicle.LineVoltage = 0.0;

    // 23. No pending command.
    vehicle.PendingCommand.CommandText.clear();
    vehicle.PendingCommand.Param1 = 0.0;
    vehicle.PendingCommand.Param2 = 0.0;
    vehicle.PendingCommand.Place = Vector3{};

    // 24. Security devices; the cab-signal timer keeps its value.
    vehicle.Security.AwareSystem = 0;
    vehicle.Security.AwareDelay = -1.0;
    vehicle.Security.SoundSignalDelay = -1.0;
    vehicle.Security.EmergencyBrakeDelay = -1.0;
    vehicle.Security.SecurityStatus = 0;
    vehicle.Security.CabSignalValue1 = -1;
    vehicle.Security.CabSignalValue2 = -1;

    // 25. Cargo aboard.
    vehicle.CargoKind = newCargoKind;
    vehicle.CargoAmount = cargoAmount;
    vehicle.CargoTransfer = 0;
    vehicle.CargoTimer = 0.0;

    // 26. Vehicle name.
    vehicle.Name = newName;
}
