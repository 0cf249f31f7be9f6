// The driver: works the driving vehicle's controls through the model's
// control operations and command interpreter (so every command relays itself
// to the coupled vehicles), and the train's air brake, whose cylinders fill
// and release at stated rates.
#include <algorithm>
#include <cmath>

#include "run/run.h"

namespace {

double LowestVmax(const Train& train) {
    double lowest = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) {
        const double vmax = slot->Vmax;
        if (vmax > 0.0 && (lowest == 0.0 || vmax < lowest)) lowest = vmax;
    }
    return lowest > 0.0 ? lowest : DefaultSpeedLimitKmh;
}

// Both controllers back to 0, secondary first.
void PowerOff(TMoverParameters& driving) {
    if (driving.SecondaryControllerPosition != 0) SendCommand(driving, "ScndCtrl", 0.0);
    if (driving.MainControllerPosition != 0) SendCommand(driving, "MainCtrl", 0.0);
}

// A main position the train can run on for good: no starting resistance in
// circuit and a motor connected.
bool RunningPosition(const TMoverParameters& v, int position) {
    if (position < 0 || position > RListLastRow) return false;  // no such row
    const RListEntry& row = v.RList[static_cast<std::size_t>(position)];
    return row.Resistance <= 0.01 && row.Branches > 0;
}

// One step back through the running positions: a field-shunting step, else
// the highest running main position below the present one, else off. False
// when the controllers are at 0 already.
bool NotchBack(TMoverParameters& driving) {
    if (driving.SecondaryControllerPosition > 0) {
        SendCommand(driving, "ScndCtrl", driving.SecondaryControllerPosition - 1);
        return true;
    }
    const int main = driving.MainControllerPosition;
    if (main == 0) return false;
    int back = main - 1;
    while (back > 0 && !RunningPosition(driving, back)) --back;
    SendCommand(driving, "MainCtrl", back);
    return true;
}

bool Standing(const MotionState& motion) {
    return std::fabs(motion.SpeedMs) * 3.6 < StandingSpeedKmh;
}

// Moves every brake cylinder toward demand × MaxBP:
//   p ← p + MaxBP·dt/fillTime    while below the aim,
//   p ← p − MaxBP·dt/releaseTime while above it.
void WorkBrakes(Train& train, const DriverSettings& settings, double demand, double dt) {
    for (VehicleSlot& slot : train.Vehicles) {
        TMoverParameters& v = *slot;
        if (!(v.MaxBP > 0.0)) continue;  // no air brake
        const double aim = demand * v.MaxBP;
        if (v.CylinderPressure < aim) {
            v.CylinderPressure = std::min(aim, v.CylinderPressure + v.MaxBP * dt / settings.BrakeFillTimeS);
        } else if (v.CylinderPressure > aim) {
            v.CylinderPressure = std::max(aim, v.CylinderPressure - v.MaxBP * dt / settings.BrakeReleaseTimeS);
        }
    }
}

}  // namespace

double NotchCurrentOf(const DriverSettings& settings, const TMoverParameters& driving) {
    return settings.NotchCurrentA > 0.0 ? settings.NotchCurrentA : static_cast<double>(driving.IminSelected);
}

bool SendCommand(TMoverParameters& driving, const std::string& name, double value) {
    return ExecuteCommand(driving, name, value, driving.CabSide);
}

double TargetSpeedKmh(const Driver& driver, const Train& train, const Route& route, double frontM) {
    const double wanted = driver.Settings.TargetSpeedKmh > 0.0 ? driver.Settings.TargetSpeedKmh
                          : driver.TrainVmaxKmh > 0.0          ? driver.TrainVmaxKmh
                                                               : LowestVmax(train);
    return std::min(wanted, route.At(frontM).SpeedLimitKmh);
}

void DriveStep(Driver& driver, Train& train, const MotionState& motion, const Route& route, double dt) {
    TMoverParameters& driving = *train.Vehicles.front();
    if (driver.TrainVmaxKmh == 0.0) driver.TrainVmaxKmh = LowestVmax(train);
    const double now = motion.TimeS;
    const double distance = motion.DistanceM;
    const double speedKmh = motion.SpeedMs * 3.6;

    if (driver.Settings.BrakeAtM >= 0.0 && distance >= driver.Settings.BrakeAtM &&
        (driver.Phase == DriverPhase::Prepare || driver.Phase == DriverPhase::Power)) {
        // Shut off and apply the full brake; the brake controller goes to its
        // last position on every vehicle that has one.
        PowerOff(driving);
        if (driving.BCPN > 0) SendCommand(driving, "BrakeCtrl", driving.BCPN);
        driver.BrakeDemand = 1.0;
        driver.Phase = DriverPhase::Brake;
    }

    switch (driver.Phase) {
    case DriverPhase::Prepare:
        // The main switch closes once its switching delay has passed; then
        // the direction lever goes forward. Both relay along the train.
        if (!driving.MainSwitchOn) {
            PowerOff(driving);
            SetMainSwitch(driving, true);
        }
        if (driving.MainSwitchOn) {
            if (driving.DirectionLever < 1) DirectionUp(driving);
            if (driving.DirectionLever >= 1) {
                driver.Phase = DriverPhase::Power;
                driver.LastNotchS = now;
            }
        }
        break;
    case DriverPhase::Power: {
        if (!driving.MainSwitchOn) {  // thrown off by a protection: start again
            driver.Phase = DriverPhase::Prepare;
            break;
        }
        if (driving.OverloadTripped) {
            // Controllers to 0; once the switchgear is back at 0, reset the relay.
            PowerOff(driving);
            if (driving.MainPositionReached == 0 && driving.SecondaryPositionReached == 0) {
                SendCommand(driving, "FuseSwitch", 1.0);
            }
            driver.LastNotchS = now;
            break;
        }
        if (driver.Settings.SandOnSlip && driving.WheelSlip != driving.SandingOn) ToggleSanding(driving);
        const double target = TargetSpeedKmh(driver, train, route, distance);
        const bool notchDue = now - driver.LastNotchS >= driver.Settings.NotchDelayS;
        if (speedKmh > target + driver.Settings.HoldBandKmh) {
            // Too fast: back one running position at a time.
            if (notchDue && NotchBack(driving)) driver.LastNotchS = now;
            break;
        }
        if (speedKmh >= target - driver.Settings.HoldBandKmh) break;  // hold the present position
        if (!notchDue) break;
        if (driving.MainControllerPosition == 0 && driving.SecondaryControllerPosition == 0 &&
            driving.SwitchingTimer <= driving.SCDelay) {
            break;  // the switchgear needs SCDelay after the main switch closed
        }
        if (std::fabs(driving.MotorCurrentNow) >= NotchCurrentOf(driver.Settings, driving) || driving.WheelSlip) break;
        if (driving.MainControllerPosition < driving.MCPN) {
            SendCommand(driving, "MainCtrl", driving.MainControllerPosition + 1);
            driver.LastNotchS = now;
        } else if (driving.SecondaryControllerPosition < driving.SCPN) {
            SendCommand(driving, "ScndCtrl", driving.SecondaryControllerPosition + 1);
            driver.LastNotchS = now;
        }
        break;
    }
    case DriverPhase::Brake:
        if (Standing(motion)) driver.Phase = DriverPhase::Stopped;
        break;
    case DriverPhase::Stopped:
        break;
    }
    WorkBrakes(train, driver.Settings, driver.BrakeDemand, dt);
}
