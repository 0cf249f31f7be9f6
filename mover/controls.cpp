// Driver's controls of one vehicle and the relay that passes a control action
// on to the coupled neighbour. A relayed command is stored as the
// neighbour's pending command and run there at once; the interpreter relays it
// further, so a command walks along the train as a chain of nested calls.
// The chain ends where a coupler does not pass commands, where a vehicle's
// main switch is open, or where the neighbour already holds the very same
// command pending; the last rule also ends a relay around a ring.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mover/mover.h"

namespace {

// Two command values are the same when they compare equal, or when both are
// NaN: a NaN value relayed around a ring must still be recognised as already
// pending, or the relay would never end.
bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Shared by the overcurrent and the current thresholds: switches selected
// between lo and hi and relays the new choice (1.0 high, 0.0 low) when a
// cab is occupied.
bool SelectThreshold(TMoverParameters& vehicle, bool high, std::int32_t lo, std::int32_t hi, std::int32_t& selected,
                     const char* commandName) {
    if (vehicle.EngineType != EngineElectricSeriesMotor || hi <= lo) return false;
    if (high && selected == lo) {
        selected = hi;
        if (vehicle.CabSide != 0) RelayToNeighbour(vehicle, commandName, 1.0, vehicle.CabSide);
        return true;
    }
    if (!high && selected == hi) {
        selected = lo;
        if (vehicle.CabSide != 0) RelayToNeighbour(vehicle, commandName, 0.0, vehicle.CabSide);
        return true;
    }
    return false;
}

}  // namespace

// The sign of cabSide picks the coupler: positive the rear (1), negative the
// front (0). Nothing is relayed without a cab side or with the main switch
// open (false); a coupler without the command bit or without a neighbour ends
// the relay (true).
bool RelayToNeighbour(TMoverParameters& vehicle, const std::string& name, double value1, double cabSide) {
    if (cabSide == 0.0 || !vehicle.MainSwitchOn) return false;
    const std::int32_t k = (SignOf(cabSide) + 1) / 2;
    const CouplerParams& coupler = vehicle.CouplerPair[static_cast<std::size_t>(k)];
    if (!HasFlags(coupler.LinkBits, LinkPassesCommands) || coupler.Neighbour == nullptr || !*coupler.Neighbour) {
        return true;
    }
    TMoverParameters& neighbour = **coupler.Neighbour;
    if (!SetPendingCommand(neighbour, name, value1, cabSide)) return true;
    return RunPendingCommand(neighbour);
}

bool DirectionUp(TMoverParameters& vehicle) {
    if (vehicle.MCPN == 0 || vehicle.DirectionLever >= 1 || vehicle.MainControllerPosition != 0) return false;
    ++vehicle.DirectionLever;
    RelayToNeighbour(vehicle, "Direction", vehicle.DirectionLever, vehicle.CabSide);
    return true;
}

// Closing needs both controllers at 0, the switching delay passed (strictly)
// and no damage forbidding it. The relay needs the sender's switch closed, so
// an opening is relayed before the change and a closing after it.
bool SetMainSwitch(TMoverParameters& vehicle, bool on) {
    if (on == vehicle.MainSwitchOn || vehicle.MCPN == 0) return false;
    if (on && (vehicle.MainControllerPosition != 0 || vehicle.SecondaryControllerPosition != 0 ||
               !(vehicle.SwitchingTimer > vehicle.SCDelay) || HasFlags(vehicle.DamageBits, DamageNoMainSwitch))) {
        return false;
    }
    if (vehicle.MainSwitchOn) RelayToNeighbour(vehicle, "MainSwitch", 0.0, vehicle.CabSide);
    vehicle.MainSwitchOn = on;
    if (on) RelayToNeighbour(vehicle, "MainSwitch", 1.0, vehicle.CabSide);
    vehicle.SwitchingTimer = 0.0;
    if (!on) {
        ChangeFlags(vehicle.CueBits, CueMainSwitchOff);
        vehicle.Security.SecurityStatus = 0;
    } else {
        vehicle.Security.SecurityStatus = 1;
    }
    return true;
}

// Sanding switches on only with sand left. The relayed value is 1.0 either
// way: every receiving vehicle toggles its own sanding.
bool ToggleSanding(TMoverParameters& vehicle) {
    if (vehicle.SandCap <= 0) return false;
    if (vehicle.SandingOn) {
        vehicle.SandingOn = false;
    } else if (vehicle.SandLeft > 0.0) {
        vehicle.SandingOn = true;
    }
    if (vehicle.CabSide != 0) RelayToNeighbour(vehicle, "SandDoseOn", 1.0, vehicle.CabSide);
    return true;
}

// Applying needs the brake released; releasing needs the vehicle below
// 0.1 m/s (and is confirmed even when the brake was not applied).
bool SetEmergencyBrake(TMoverParameters& vehicle, bool on) {
    if (vehicle.BrakeSystem == BrakeSystemNone || vehicle.BCPN == 0) return false;
    if (on && !vehicle.EmergencyBrakeOn) {
        vehicle.EmergencyBrakeOn = true;
        return true;
    }
    if (!on && std::fabs(vehicle.Velocity) < 0.1) {
        vehicle.EmergencyBrakeOn = false;
        return true;
    }
    return false;
}

bool SelectMaxCurrent(TMoverParameters& vehicle, bool high) {
    return SelectThreshold(vehicle, high, vehicle.ImaxLo, vehicle.ImaxHi, vehicle.ImaxSelected, "MaxCurrentSwitch");
}

bool SelectMinCurrent(TMoverParameters& vehicle, bool high) {
    return SelectThreshold(vehicle, high, vehicle.IminLo, vehicle.IminHi, vehicle.IminSelected, "MinCurrentSwitch");
}

// Refuses (false, nothing changed) when exactly this command is pending
// already; otherwise stores it, keeps its Place and restarts the cargo timer.
bool SetPendingCommand(TMoverParameters& vehicle, const std::string& name, double value1, double value2) {
    TCommand& pending = vehicle.PendingCommand;
    if (pending.CommandText == name && SameValue(pending.Param1, value1) && SameValue(pending.Param2, value2)) {
        return false;
    }
    pending.CommandText = name;
    pending.Param1 = value1;
    pending.Param2 = value2;
    vehicle.CargoTimer = 0.0;
    return true;
}

// A command that completes is emptied; one that does not stays pending.
bool RunPendingCommand(TMoverParameters& vehicle) {
    if (vehicle.PendingCommand.CommandText.empty()) return false;
    // Copies: a relay that comes back round a ring may store another command
    // in this vehicle while this one is running.
    const std::string name = vehicle.PendingCommand.CommandText;
    const double value1 = vehicle.PendingCommand.Param1;
    const double value2 = vehicle.PendingCommand.Param2;
    const bool done = ExecuteCommand(vehicle, name, value1, value2);
    if (done) {
        vehicle.PendingCommand.CommandText.clear();
        vehicle.PendingCommand.Param1 = 0.0;
        vehicle.PendingCommand.Param2 = 0.0;
        vehicle.PendingCommand.Place = Vector3{};
    }
    return done;
}
