// Command interpreter of one vehicle and cargo handling. Commands arrive from
// a neighbour's relay as a name and two values A and B (B is the cab side of
// the vehicle that started the command, or the rate limit of a cargo
// command). The controls a whole train shares pass themselves on; the cargo
// commands move cargo in batches and complete when the asked quantity is
// moved or the vehicle is full or empty.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "mover/mover.h"

namespace {

// A cargo command acts only while the vehicle stands within this gap of the
// command's place, m.
constexpr double CargoPlaceReach = 3.0;

std::int32_t Trunc(double x) { return TruncateToInt<std::int32_t>(x); }

// Whole numbers kept inside -max..max, so that their negation exists.
std::int32_t TruncSymmetric(double x) {
    const std::int32_t t = Trunc(x);
    return t == std::numeric_limits<std::int32_t>::min() ? -std::numeric_limits<std::int32_t>::max() : t;
}

// Adds delta to a cargo amount, saturating at the range of the member.
std::int32_t AddCargo(std::int32_t amount, std::int64_t delta) {
    const std::int64_t sum = static_cast<std::int64_t>(amount) + delta;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

double FullAmount(const TMoverParameters& vehicle) {
    return (1.0 + vehicle.OverLoadFactor) * static_cast<double>(vehicle.MaxLoad);
}

bool AtCommandPlace(const TMoverParameters& vehicle) {
    return CouplerGap(vehicle.Position, vehicle.PendingCommand.Place, vehicle.Dimensions, vehicle.Dimensions) <
           CargoPlaceReach;
}

// A controller position command stores trunc(A) when it lies within
// 0..positions. A negative value is not a position and would wrap in the
// byte member, so it leaves the position unchanged.
void SetControllerPosition(std::uint8_t& position, std::uint8_t positions, double a) {
    const std::int32_t t = Trunc(a);
    if (t >= 0 && t <= positions) position = static_cast<std::uint8_t>(t);
}

// "Load=<kind>": loads at MinOf(LoadSpeed, B) while standing at the command's
// place, below full, with a kind the vehicle accepts. A command that cannot
// be carried out completes at once.
bool ExecuteLoad(TMoverParameters& vehicle, const std::string& name, double b) {
    bool result = true;
    if (vehicle.Velocity == 0.0 && vehicle.MaxLoad > 0 && vehicle.CargoAmount < FullAmount(vehicle) &&
        AtCommandPlace(vehicle)) {
        const std::string kind = ValueAfterEquals(name);
        if (!kind.empty() && vehicle.LoadAccepted.find(kind) != std::string::npos) {
            result = TransferCargo(vehicle, kind, MinOf(vehicle.LoadSpeed, b));
        }
    }
    if (result) vehicle.CargoTransfer = 0;
    return result;
}

// "UnLoad=<kind>": unloads at MinOf(UnLoadSpeed, B) while standing at the
// command's place with cargo of exactly that kind aboard.
bool ExecuteUnload(TMoverParameters& vehicle, const std::string& name, double b) {
    bool result = true;
    if (vehicle.Velocity == 0.0 && vehicle.CargoAmount > 0 && AtCommandPlace(vehicle)) {
        const std::string kind = ValueAfterEquals(name);
        if (kind == vehicle.CargoKind) {
            result = TransferCargo(vehicle, kind, -MinOf(vehicle.UnLoadSpeed, b));
        }
    }
    if (result) vehicle.CargoTransfer = 0;
    return result;
}

}  // namespace

// Names are tried in a fixed order and the first match decides: fourteen
// exact names, then the prefixes "Load=" and "UnLoad=". Rows that relay
// return the relay's result; an unknown name does nothing and returns false.
bool ExecuteCommand(TMoverParameters& vehicle, const std::string& name, double a, double b) {
    if (name == "MainCtrl") {
        SetControllerPosition(vehicle.MainControllerPosition, vehicle.MCPN, a);
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "ScndCtrl") {
        SetControllerPosition(vehicle.SecondaryControllerPosition, vehicle.SCPN, a);
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "BrakeCtrl") {
        const std::int32_t t = Trunc(a);
        if (t > vehicle.BCPN) return false;
        vehicle.BrakeCtrlSetting = t;
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "MainSwitch") {
        // Without the checks of SetMainSwitch. Opening first means the relay
        // that follows is refused, so an opening goes no further.
        vehicle.MainSwitchOn = (a == 1.0);
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "Direction") {
        vehicle.DirectionLever = Trunc(a);
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "CabActivisation") {
        if (vehicle.Power > 0.01) {
            const std::int32_t t = Trunc(a);
            vehicle.CabSide = t == 1 ? -1 : (t == 2 ? 1 : 0);
        }
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "AutoRelaySwitch") {
        vehicle.AutoRelayOn = (a == 1.0 && vehicle.AutoRelay == AutoRelayOptional);
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "FuseSwitch") {
        // The overload relay is reset only with the switchgear at rest and
        // the main switch closed.
        if (a == 1.0 && vehicle.EngineType == EngineElectricSeriesMotor && vehicle.OverloadTripped &&
            vehicle.MainPositionReached == 0 && vehicle.SecondaryPositionReached == 0 && vehicle.MainSwitchOn) {
            vehicle.OverloadTripped = false;
        }
        return RelayToNeighbour(vehicle, name, a, b);
    }
    if (name == "MaxCurrentSwitch") return SelectMaxCurrent(vehicle, a == 1.0);
    if (name == "MinCurrentSwitch") return SelectMinCurrent(vehicle, a == 1.0);
    if (name == "SetDamage") {
        if (b == 1.0) return ChangeFlags(vehicle.DamageBits, TruncSymmetric(a));
        if (b == -1.0) return ChangeFlags(vehicle.DamageBits, -TruncSymmetric(a));
        return false;
    }
    if (name == "Emergency_brake") return SetEmergencyBrake(vehicle, Trunc(a) == 1);
    if (name == "SandDoseOn") return ToggleSanding(vehicle);
    if (name == "CabSignal") {
        if (vehicle.Security.AwareSystem <= AwareActive) return false;  // no cab signalling
        vehicle.Security.CabSignalValue1 = Trunc(a);
        vehicle.Security.CabSignalValue2 = Trunc(b);
        vehicle.Security.CabSignalTimer = 0.0;
        ChangeFlags(vehicle.Security.SecurityStatus, SecurityCabSignalReceived);
        return true;
    }
    if (name.starts_with("Load=")) return ExecuteLoad(vehicle, name, b);
    if (name.starts_with("UnLoad=")) return ExecuteUnload(vehicle, name, b);
    return false;
}

// One batch of rate·CargoTimer units (half of it while overloaded), moved
// when it is at least one whole unit; the timer then restarts. The asked
// quantity counts down in PendingCommand.Param1; the command is complete when
// it falls below zero, or when the vehicle is full (loading) or empty
// (unloading). Loading relabels all cargo aboard with the loaded kind.
bool TransferCargo(TMoverParameters& vehicle, const std::string& kind, double rate) {
    if (kind.empty()) return false;
    const double units = vehicle.CargoAmount > vehicle.MaxLoad ? rate * vehicle.CargoTimer / 2.0
                                                               : rate * vehicle.CargoTimer;
    const std::int64_t batch = std::llabs(static_cast<long long>(Trunc(units)));
    if (batch == 0) return false;
    vehicle.CargoTimer = 0.0;
    bool result = false;
    if (rate < 0.0) {
        vehicle.CargoTransfer = -1;
        vehicle.CargoAmount = AddCargo(vehicle.CargoAmount, -batch);
        vehicle.PendingCommand.Param1 -= static_cast<double>(batch);
        if (vehicle.CargoAmount < 0) vehicle.CargoAmount = 0;
        result = vehicle.CargoAmount == 0 || vehicle.PendingCommand.Param1 < 0.0;
        if (vehicle.CargoAmount == 0) vehicle.CargoKind.clear();
    } else {
        vehicle.CargoKind = kind;
        vehicle.CargoTransfer = 1;
        vehicle.CargoAmount = AddCargo(vehicle.CargoAmount, batch);
        vehicle.PendingCommand.Param1 -= static_cast<double>(batch);
        result = vehicle.CargoAmount >= FullAmount(vehicle) || vehicle.PendingCommand.Param1 < 0.0;
    }
    return result;
}
