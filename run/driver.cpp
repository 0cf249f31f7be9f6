// The driver: works the driving vehicle's controls through the model's
// control operations and command interpreter (so every command relays itself
// to the coupled vehicles), and the train's air brake, whose cylinders fill
// and release at stated rates. He holds the train with the brakes at the
// start and at stops, keeps the limit in force, and brakes in time for a
// lower limit or a stop ahead from what the train's brakes can do.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "run/run.h"

namespace {

// km/h the driver aims below a lower limit ahead, so that the front enters it
// at or below the limit.
constexpr double LimitMarginKmh = 1.0;
// s of reaction: a point ahead is braked for this much earlier.
constexpr double ReactionS = 1.0;
// Holding the limit: the brake demand rises or falls at this rate, 1/s.
constexpr double HoldBrakeRate = 0.5;
// km/h above the target at which power goes off at once, within the
// overspeed tolerance; between half the tolerance and this the driver
// notches back while the train still gains speed.
constexpr double ShutOffAboveKmh = 0.8;
// s the driver looks ahead at the present acceleration when nearing the target.
constexpr double AnticipationS = 2.0;
// The share of the train's full braking the driver plans with, keeping the
// rest in hand.
constexpr double ServiceBrakeShare = 0.7;
// m/s²: below this the brake is taken as still building up.
constexpr double MinFollowedBrakingMs2 = 0.05;
// m: the driver aims this far short of a stop, within its tolerance.
constexpr double StopAimShortM = 0.5;
// km/h: the highest speed for drawing up to a stop the train stood short of.
constexpr double CreepSpeedKmh = 10.0;

// Both controllers back to 0, secondary first.
void PowerOff(TMoverParameters& driving) {
    if (driving.SecondaryControllerPosition != 0) SendCommand(driving, "ScndCtrl", 0.0);
    if (driving.MainControllerPosition != 0) SendCommand(driving, "MainCtrl", 0.0);
}

bool PowerIsOff(const TMoverParameters& driving) {
    return driving.MainControllerPosition == 0 && driving.SecondaryControllerPosition == 0;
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
// when the controllers are at 0 already. A Dumb engine has no resistor steps:
// every position is a running one.
bool NotchBack(TMoverParameters& driving) {
    if (driving.SecondaryControllerPosition > 0) {
        SendCommand(driving, "ScndCtrl", driving.SecondaryControllerPosition - 1);
        return true;
    }
    const int main = driving.MainControllerPosition;
    if (main == 0) return false;
    int back = main - 1;
    if (driving.EngineType == EngineElectricSeriesMotor) {
        while (back > 0 && !RunningPosition(driving, back)) --back;
    }
    SendCommand(driving, "MainCtrl", back);
    return true;
}

bool Standing(const MotionState& motion) {
    return std::fabs(motion.SpeedMs) * 3.6 < StandingSpeedKmh;
}

// Whether the driver may take the next position: with a motor current and a
// threshold, while the current is below it; otherwise (a Dumb engine, no
// threshold) while the wheels grip. Never while they slip.
bool MayNotchUp(const DriverSettings& settings, const TMoverParameters& driving) {
    if (driving.WheelSlip) return false;
    const double threshold = NotchCurrentOf(settings, driving);
    if (driving.EngineType != EngineElectricSeriesMotor || !(threshold > 0.0)) return true;
    return std::fabs(driving.MotorCurrentNow) < threshold;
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

// The fraction of full pressure the train's cylinders hold (the driving
// vehicle's, or the first braked one's); 1 when none has an air brake.
double BrakeFill(const Train& train) {
    for (const VehicleSlot& slot : train.Vehicles) {
        if (slot->MaxBP > 0.0) return std::clamp(slot->CylinderPressure / slot->MaxBP, 0.0, 1.0);
    }
    return 1.0;
}

// What the train needs to move off where it stands and what it has.
struct StartForces {
    double NeedN = 0.0;
    double TractionN = 0.0;
};

StartForces ForcesAtStart(const Train& train, const MotionState& motion, const Route& route) {
    StartForces f;
    f.NeedN = ForceNeededToMoveN(train, route);
    for (const double traction : motion.Traction) f.TractionN += traction;
    return f;
}

// The speed the train must have come down to at a point ahead, and where.
struct PointAhead {
    double PositionM = 0.0;
    double SpeedKmh = 0.0;
    bool IsStop = false;
};

// m the driver allows for coming down from fromKmh to toKmh: the train's
// full braking scaled to ServiceBrakeShare, and a reaction time at the
// present speed.
double PlannedBrakingM(const Driver& driver, double fromKmh, double toKmh, double steepestDescent, double fillLeftS) {
    return BrakingDistanceM(driver.Braking, fromKmh, toKmh, steepestDescent, fillLeftS) / ServiceBrakeShare +
           fromKmh / 3.6 * ReactionS;
}

// The aim below a lower limit ahead.
double AimBelow(double limitKmh) { return std::max(limitKmh - LimitMarginKmh, limitKmh / 2.0); }

// The most pressing point ahead: the one whose braking must start first
// (least distance to spare). Points: every lower limit ahead within reach and
// the next stop. Sets spare to the distance left before braking must begin.
std::optional<PointAhead> PointToBrakeFor(const Driver& driver, const Route& route, double frontM, double speedKmh,
                                          double fillLeftS, double& spare) {
    std::optional<PointAhead> chosen;
    spare = std::numeric_limits<double>::infinity();
    auto consider = [&](const PointAhead& p, double steepestDescent) {
        if (speedKmh <= p.SpeedKmh) return;
        const double need = PlannedBrakingM(driver, speedKmh, p.SpeedKmh, steepestDescent, fillLeftS);
        const double left = p.PositionM - frontM - need;
        if (left < spare) {
            spare = left;
            chosen = p;
        }
    };
    // Reach: what the weakest braking considered (0.05 m/s²) needs from here.
    const double v = speedKmh / 3.6;
    const double reach = v * v / (2.0 * 0.05) + v * (fillLeftS + ReactionS);
    double steepest = route.At(frontM).GradientPermille;
    const RouteStretch* first = &route.At(frontM);
    const RouteStretch* end = route.Stretches.data() + route.Stretches.size();
    for (const RouteStretch* s = first + 1; s < end && s->StartM <= frontM + reach; ++s) {
        steepest = std::min(steepest, s[-1].GradientPermille);
        if (s->SpeedLimitKmh < s[-1].SpeedLimitKmh) {
            consider(PointAhead{s->StartM, AimBelow(s->SpeedLimitKmh), false}, std::min(steepest, s->GradientPermille));
        }
    }
    const std::vector<RouteStop>& stops = driver.Settings.Stops;
    if (driver.NextStop < stops.size()) {
        const RouteStop& stop = stops[driver.NextStop];
        double descent = route.At(frontM).GradientPermille;
        for (const RouteStretch* s = first + 1; s < end && s->StartM < stop.PositionM; ++s) {
            descent = std::min(descent, s->GradientPermille);
        }
        consider(PointAhead{stop.PositionM - StopAimShortM, 0.0, true}, descent);
    }
    return chosen;
}

// Braking to a point ahead: the deceleration needed to come down to its
// speed there,
//   a = (v² − v_p²) / (2·d),
// against what the train gives now: the demand is the present fill scaled by
// their ratio (the braking grows with the cylinder pressure), so it follows
// the curve without pumping. The cylinders release slowly, and a braking that
// dies away over fill·BrakeReleaseTimeS still takes off about two sevenths of the
// present braking times that time: for a lower limit the driver lets go once
// that is all the speed left to lose.
void BrakeToward(Driver& driver, const Train& train, const MotionState& motion) {
    const double d = std::max(driver.AheadM - motion.DistanceM, 0.05);
    const double v = motion.SpeedMs;
    const double vp = driver.AheadKmh / 3.6;
    const double needed = std::max(0.0, v * v - vp * vp) / (2.0 * d);
    const double braking = -motion.AccelerationMs2;
    const double fill = BrakeFill(train);
    if (!driver.AheadIsStop) {
        const double stillShed = std::max(braking, 0.0) * fill * driver.Settings.BrakeReleaseTimeS / 3.5;
        if (v - vp <= stillShed) {
            driver.BrakeDemand = 0.0;
            return;
        }
    }
    if (braking < MinFollowedBrakingMs2 || fill < 0.05) {
        driver.BrakeDemand = 1.0;  // the brake is still building up
        return;
    }
    driver.BrakeDemand = std::clamp(fill * needed / braking, 0.0, 1.0);
}

void Notch(Driver& driver, TMoverParameters& driving, const MotionState& motion, double speedKmh, double target) {
    const double now = motion.TimeS;
    const bool notchDue = now - driver.LastNotchS >= driver.Settings.NotchDelayS;
    if (speedKmh > target + ShutOffAboveKmh) {
        PowerOff(driving);  // at the limit: shut off at once
        return;
    }
    // Where the speed will be in AnticipationS at the present acceleration.
    const double ahead = speedKmh + 3.6 * motion.AccelerationMs2 * AnticipationS;
    if (ahead > target + OverspeedToleranceKmh / 2.0 && motion.AccelerationMs2 > 0.0) {
        // Running over the target and still gaining: back one running position per notch delay.
        if (notchDue && NotchBack(driving)) driver.LastNotchS = now;
        return;
    }
    if (speedKmh > target + OverspeedToleranceKmh / 2.0) return;  // over it and slowing: hold
    if (speedKmh >= target - driver.Settings.HoldBandKmh) return;  // hold the present position
    if (!notchDue) return;
    if (PowerIsOff(driving) && driving.SwitchingTimer <= driving.SCDelay) {
        return;  // the switchgear needs SCDelay after the main switch closed
    }
    if (!MayNotchUp(driver.Settings, driving)) return;
    if (driving.MainControllerPosition < driving.MCPN) {
        SendCommand(driving, "MainCtrl", driving.MainControllerPosition + 1);
        driver.LastNotchS = now;
    } else if (driving.SecondaryControllerPosition < driving.SCPN) {
        SendCommand(driving, "ScndCtrl", driving.SecondaryControllerPosition + 1);
        driver.LastNotchS = now;
    }
}

// Holding the limit with the brakes once power is off: the demand rises while
// the train is at the target or gaining speed near it, and falls once it is
// well below or slowing.
void HoldWithBrakes(Driver& driver, const MotionState& motion, double speedKmh, double target, double dt) {
    const double gaining = motion.AccelerationMs2;
    if (speedKmh > target - 0.5 && gaining > -0.02) {
        const double push = 1.0 + std::max(0.0, speedKmh - target);
        driver.BrakeDemand = std::min(1.0, driver.BrakeDemand + dt * HoldBrakeRate * push);
    } else if (speedKmh < target - 1.5 || gaining < -0.1) {
        driver.BrakeDemand = std::max(0.0, driver.BrakeDemand - dt * HoldBrakeRate);
    }
}

void Power(Driver& driver, Train& train, const MotionState& motion, const Route& route, double dt) {
    TMoverParameters& driving = *train.Vehicles.front();
    const double now = motion.TimeS;
    const double front = motion.DistanceM;
    const double speedKmh = motion.SpeedMs * 3.6;
    if (!driving.MainSwitchOn) {  // thrown off by a protection: start again
        driver.Phase = DriverPhase::Prepare;
        return;
    }
    if (driving.OverloadTripped) {
        // Controllers to 0; once the switchgear is back at 0, reset the relay.
        PowerOff(driving);
        if (driving.MainPositionReached == 0 && driving.SecondaryPositionReached == 0) {
            SendCommand(driving, "FuseSwitch", 1.0);
        }
        driver.LastNotchS = now;
        return;
    }
    if (driver.Settings.SandOnSlip && driving.WheelSlip != driving.SandingOn) ToggleSanding(driving);

    const std::vector<RouteStop>& stops = driver.Settings.Stops;
    const bool braking = driver.BrakingAhead || driver.BrakeDemand > 0.0 || BrakeFill(train) > 0.1;
    if (Standing(motion) && !driver.StartHold && driver.MovedSinceHold &&
        (braking || driver.NextStop >= stops.size() || front < stops[driver.NextStop].PositionM - StopToleranceM)) {
        driver.MovedSinceHold = false;
        driver.StartHold = true;  // from a stand the train starts as at the beginning
        driver.BrakingAhead = false;
        if (driver.NextStop < stops.size() && front >= stops[driver.NextStop].PositionM - StopToleranceM) {
            // A stop reached: the front stands at or past the aim.
            PowerOff(driving);
            driver.BrakeDemand = 1.0;
            driver.DwellUntilS = now + stops[driver.NextStop].DwellS;
            driver.Phase = DriverPhase::Dwell;
            return;
        }
        // Came to a stand under power with the brakes off: the train cannot
        // go on here. Else it stood short of a stop and draws up to it.
        if (!braking) driver.Stalled = true;
        driver.BrakeDemand = 1.0;
    }
    if (speedKmh >= StandingSpeedKmh && !driver.StartHold) driver.MovedSinceHold = true;

    const double target = TargetSpeedKmh(driver, train, route, motion.RearM, front);
    if (driver.StartHold) {
        // Brakes on while notching; off once the motors pull more than the
        // gradient and the starting resistance need.
        const StartForces f = ForcesAtStart(train, motion, route);
        if (f.TractionN > f.NeedN && !PowerIsOff(driving) && !driver.Stalled) {
            driver.StartHold = false;
            driver.BrakeDemand = 0.0;
        } else {
            driver.BrakeDemand = 1.0;
            Notch(driver, driving, motion, speedKmh, target);
            return;
        }
    }

    if (driver.BrakingAhead && !driver.AheadIsStop &&
        (front >= driver.AheadM || speedKmh <= driver.AheadKmh - LimitMarginKmh)) {
        driver.BrakingAhead = false;  // the lower limit is reached
    }
    if (!driver.BrakingAhead) {
        const double fillLeft = driver.Settings.BrakeFillTimeS * (1.0 - BrakeFill(train));
        double spare = 0.0;
        const std::optional<PointAhead> ahead = PointToBrakeFor(driver, route, front, speedKmh, fillLeft, spare);
        if (ahead && spare <= 0.0) {
            driver.BrakingAhead = true;
            driver.AheadM = ahead->PositionM;
            driver.AheadKmh = ahead->SpeedKmh;
            driver.AheadIsStop = ahead->IsStop;
        }
    }
    if (driver.BrakingAhead) {
        // Follow the braking curve to the point ahead.
        PowerOff(driving);
        BrakeToward(driver, train, motion);
        return;
    }
    // Drawing up to a stop the train stood short of: slowly.
    double aim = target;
    if (driver.NextStop < stops.size()) {
        const double left = stops[driver.NextStop].PositionM - front;
        if (left < 200.0) aim = std::min(aim, std::max(3.0, std::min(CreepSpeedKmh, left / 10.0)));
    }
    if (PowerIsOff(driving) && speedKmh > aim - 1.5) {
        HoldWithBrakes(driver, motion, speedKmh, aim, dt);
    } else if (driver.BrakeDemand > 0.0 && speedKmh < aim - 1.5) {
        driver.BrakeDemand = std::max(0.0, driver.BrakeDemand - dt * HoldBrakeRate);
    }
    // Near the limit power goes off at once, whatever the brakes are doing.
    if (speedKmh > aim + ShutOffAboveKmh) PowerOff(driving);
    if (driver.BrakeDemand > 0.0 && speedKmh >= aim - 1.5) return;  // braking: no power
    if (BrakeFill(train) > 0.05 && speedKmh > 0.5 * aim) return;     // not against the brakes
    Notch(driver, driving, motion, speedKmh, aim);
}

}  // namespace

double LowestVmaxKmh(const Train& train) {
    double lowest = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) {
        const double vmax = slot->Vmax;
        if (vmax > 0.0 && (lowest == 0.0 || vmax < lowest)) lowest = vmax;
    }
    return lowest > 0.0 ? lowest : DefaultSpeedLimitKmh;
}

double ForceNeededToMoveN(const Train& train, const Route& route) {
    double need = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) {
        const TMoverParameters& v = *slot;
        need += LadenMass(v) * Gravity * route.At(v.Position.X).GradientPermille / 1000.0 + v.ResistanceForce;
    }
    return need;
}

double NotchCurrentOf(const DriverSettings& settings, const TMoverParameters& driving) {
    return settings.NotchCurrentA > 0.0 ? settings.NotchCurrentA : static_cast<double>(driving.IminSelected);
}

bool SendCommand(TMoverParameters& driving, const std::string& name, double value) {
    return ExecuteCommand(driving, name, value, driving.CabSide);
}

double TargetSpeedKmh(const Driver& driver, const Train& train, const Route& route, double rearM, double frontM) {
    const double vmax = driver.TrainVmaxKmh > 0.0 ? driver.TrainVmaxKmh : LowestVmaxKmh(train);
    const double wanted = driver.Settings.TargetSpeedKmh > 0.0 ? std::min(driver.Settings.TargetSpeedKmh, vmax) : vmax;
    return std::min(wanted, route.LimitOver(rearM, frontM));
}

void DriveStep(Driver& driver, Train& train, const MotionState& motion, const Route& route, double dt) {
    TMoverParameters& driving = *train.Vehicles.front();
    if (driver.TrainVmaxKmh == 0.0) {
        driver.TrainVmaxKmh = LowestVmaxKmh(train);
        double top = driver.TrainVmaxKmh;
        for (const RouteStretch& s : route.Stretches) top = std::max(top, s.SpeedLimitKmh);
        driver.Braking = MakeBrakingTable(train, std::min(top, 2.0 * driver.TrainVmaxKmh) + 20.0);
        if (driver.StartHold) {
            // The train stands with its brakes applied.
            driver.BrakeDemand = 1.0;
            for (VehicleSlot& slot : train.Vehicles) {
                if (slot->MaxBP > 0.0) slot->CylinderPressure = slot->MaxBP;
            }
        }
    }
    const double now = motion.TimeS;
    const double distance = motion.DistanceM;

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
    case DriverPhase::Power:
        Power(driver, train, motion, route, dt);
        break;
    case DriverPhase::Dwell:
        if (now >= driver.DwellUntilS) {
            ++driver.NextStop;
            driver.StartHold = true;
            driver.LastNotchS = now;
            driver.Phase = DriverPhase::Power;
        }
        break;
    case DriverPhase::Brake:
        if (Standing(motion)) driver.Phase = DriverPhase::Stopped;
        break;
    case DriverPhase::Stopped:
        break;
    }
    WorkBrakes(train, driver.Settings, driver.BrakeDemand, dt);
}

std::vector<BrakingCurve> PlannedBrakingCurves(const Driver& driver, const Route& route, double endM, double topKmh) {
    std::vector<BrakingCurve> curves;
    if (driver.Braking.DecelerationMs2.empty()) return curves;
    // The steepest descent over from..to, as the driver takes it for a point ahead.
    auto steepestOver = [&route](double fromM, double toM) {
        const RouteStretch* s = &route.At(fromM);
        const RouteStretch* end = route.Stretches.data() + route.Stretches.size();
        double steepest = s->GradientPermille;
        for (++s; s < end && s->StartM < toM; ++s) steepest = std::min(steepest, s->GradientPermille);
        return steepest;
    };
    auto curveTo = [&](double pointM, double aimKmh, double fromKmh, bool toStop) {
        BrakingCurve curve;
        curve.ToStop = toStop;
        const double top = std::min(fromKmh, topKmh);
        // From the fastest speed down, so the points rise in distance.
        for (double v = top; v > aimKmh - 1e-9; v -= BrakingCurveStepKmh) {
            const double level = PlannedBrakingM(driver, v, aimKmh, 0.0, driver.Settings.BrakeFillTimeS);
            const double descent = std::min(0.0, steepestOver(pointM - level, pointM));
            const double need = PlannedBrakingM(driver, v, aimKmh, descent, driver.Settings.BrakeFillTimeS);
            if (!std::isfinite(need)) continue;  // the brakes cannot hold the descent: no curve from here
            curve.Points.emplace_back(pointM - need, v);
        }
        if (curve.Points.size() < 2) return;
        curve.Points.emplace_back(pointM, aimKmh);
        curves.push_back(std::move(curve));
    };
    for (std::size_t i = 1; i < route.Stretches.size(); ++i) {
        const RouteStretch& s = route.Stretches[i];
        if (s.StartM > endM) break;
        const double before = route.Stretches[i - 1].SpeedLimitKmh;
        if (s.SpeedLimitKmh < before) curveTo(s.StartM, AimBelow(s.SpeedLimitKmh), before, false);
    }
    for (const RouteStop& stop : driver.Settings.Stops) {
        if (stop.PositionM > endM) break;
        curveTo(stop.PositionM - StopAimShortM, 0.0, route.LimitOver(stop.PositionM, stop.PositionM), true);
    }
    return curves;
}
