// The driver: works the driving vehicle's controls through the model's
// control operations and command interpreter (so every command relays itself
// to the coupled vehicles), and the train's air brake, whose cylinders fill
// and release at stated rates. He drives as a sequence of behaviours an
// engineer recognises, each a function below with its rule above it: release
// and start, accelerate, cruise, brake for a limit or a stop, dwell, hold on a
// descent, anti-slip, and the stall where the locomotives cannot move the train.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "run/driver.h"
#include "run/pull.h"
#include "text/number_text.h"

namespace {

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

// The present position is one to run on (a Dumb engine's every position is).
bool OnRunningPosition(const TMoverParameters& v) {
    if (v.EngineType != EngineElectricSeriesMotor) return true;
    return RunningPosition(v, v.MainControllerPosition);
}

// One step back through the running positions: a field-shunting step, else
// the highest running main position below the present one, else off. False
// when the controllers are at 0 already. A Dumb engine has no resistor steps:
// every position is a running one.
bool NotchBackToRunning(TMoverParameters& driving) {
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

// One position back, whatever it is: a field-shunting step, else the main
// position below. False when the controllers are at 0 already.
bool NotchBackOne(TMoverParameters& driving) {
    if (driving.SecondaryControllerPosition > 0) {
        SendCommand(driving, "ScndCtrl", driving.SecondaryControllerPosition - 1);
        return true;
    }
    if (driving.MainControllerPosition == 0) return false;
    SendCommand(driving, "MainCtrl", driving.MainControllerPosition - 1);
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

// The fraction of full pressure the train's cylinders hold (the driving
// vehicle's, or the first braked one's); 1 when none has an air brake.
double BrakeFill(const Train& train) {
    for (const VehicleSlot& slot : train.Vehicles) {
        if (slot->MaxBP > 0.0) return std::clamp(slot->CylinderPressure / slot->MaxBP, 0.0, 1.0);
    }
    return 1.0;
}

// Every cylinder at or below ReleasedShare of its MaxBP. Once they are and
// the driver asks for no brake, they stay so: the answer is kept until he
// asks for a brake again.
bool BrakesReleased(Driver& driver, const Train& train) {
    if (driver.BrakesOff) return true;
    for (const VehicleSlot& slot : train.Vehicles) {
        if (slot->MaxBP > 0.0 && slot->CylinderPressure > driver.Settings.ReleasedShare * slot->MaxBP) return false;
    }
    driver.BrakesOff = driver.BrakeDemand == 0.0;
    return true;
}

// The gradient's pull on the train, N, positive where it holds the train
// back (a climb):  Σ m·g·gradient/1000 under each vehicle, as the last step
// applied it; before the first step, from the route.
double GradientPullN(const Train& train, const Route& route, const MotionState& motion) {
    if (motion.Steps > 0) return motion.GradientPullN;
    double pull = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) {
        pull += LadenMass(*slot) * Gravity * route.At(slot->Position.X).GradientPermille / 1000.0;
    }
    return pull;
}

double TractionN(const MotionState& motion) {
    double traction = 0.0;
    for (const double t : motion.Traction) traction += t;
    return traction;
}

// The wheels of a powered vehicle slip under traction.
bool AnySlipping(const Driver& driver, const Train& train) {
    for (const std::size_t i : driver.Powered) {
        if (WheelsSlipping(*train.Vehicles[i])) return true;
    }
    return false;
}



double RelayMarginA(const Driver& driver, double relayCurrent) { return RelayMarginA(driver.Settings, relayCurrent); }






// Sanding on every powered vehicle as wanted. Sanding toggles through the
// relay; a vehicle the relay does not reach (behind one without sand) is
// toggled itself, front to rear, so each toggle only reaches vehicles still
// to be looked at.
void SetSanding(Train& train, bool on) {
    for (VehicleSlot& slot : train.Vehicles) {
        TMoverParameters& v = *slot;
        if (!IsPowered(v) || v.SandCap <= 0) continue;
        if (v.SandingOn != on && (on ? v.SandLeft > 0.0 : true)) ToggleSanding(v);
    }
}

// The index of the stretch under a distance.
std::size_t StretchIndex(const Route& route, double distanceM) {
    return static_cast<std::size_t>(&route.At(distanceM) - route.Stretches.data());
}

// The speed the train must have come down to at a point ahead, and where.
struct PointAhead {
    double PositionM = 0.0;
    double SpeedKmh = 0.0;
    bool IsStop = false;
};

double ServiceShare(const DriverSettings& settings) {
    return DrivesAsFastest(settings.Style) ? 1.0 : settings.ServiceBrakeShare;
}

// m the driver allows for coming down from fromKmh to toKmh: the train's
// full braking scaled to the share he plans with, and a reaction time at the
// present speed.
double PlannedBrakingM(const Driver& driver, double fromKmh, double toKmh, double steepestDescent, double fillLeftS) {
    return BrakingDistanceM(driver.Braking, fromKmh, toKmh, steepestDescent, fillLeftS) /
               ServiceShare(driver.Settings) +
           fromKmh / 3.6 * driver.Settings.ReactionS;
}

// The aim below a lower limit ahead.
double AimBelow(const DriverSettings& settings, double limitKmh) {
    return std::max(limitKmh - settings.LimitMarginKmh, limitKmh / 2.0);
}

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
    // Reach: what the weakest braking considered needs from here.
    const double v = speedKmh / 3.6;
    const double reach =
        v * v / (2.0 * driver.Settings.LookAheadBrakingMs2) + v * (fillLeftS + driver.Settings.ReactionS);
    const std::size_t here = StretchIndex(route, frontM);
    // Each lower limit ahead, with the steepest descent from here to it and on it.
    for (const std::size_t drop : driver.LookAhead.LimitDropsWithin(route, frontM, frontM + reach)) {
        if (drop <= here) continue;
        const RouteStretch& s = route.Stretches[drop];
        consider(PointAhead{s.StartM, AimBelow(driver.Settings, s.SpeedLimitKmh), false}, driver.LookAhead.SteepestOver(here, drop));
    }
    const std::vector<RouteStop>& stops = driver.Settings.Stops;
    if (driver.NextStop < stops.size()) {
        const RouteStop& stop = stops[driver.NextStop];
        // The stretches from here to the last one that starts before the stop.
        const std::size_t last = std::max(here, StretchIndex(route, std::nextafter(stop.PositionM, -1.0e300)));
        consider(PointAhead{stop.PositionM - driver.Settings.StopAimShortM, 0.0, true}, driver.LookAhead.SteepestOver(here, last));
    }
    return chosen;
}

// ---------------------------------------------------------------------------
// The behaviours
// ---------------------------------------------------------------------------

// Anti-slip: when the wheels of any powered vehicle slip, every powered
// vehicle sands, and the driver notches back one position per
// SlipNotchBackS until all wheels grip; he notches up again no sooner than
// AfterSlipS later, and the sand runs SandAfterSlipS after the last slip (or
// while the driver needs more than the dry rail gives). True while the
// wheels slip (the driver does nothing else then).
bool AntiSlip(Driver& driver, Train& train, const MotionState& motion) {
    TMoverParameters& driving = *train.Vehicles.front();
    const double now = motion.TimeS;
    const bool slipping = AnySlipping(driver, train);
    if (slipping) driver.LastSlipS = now;
    if (driver.Settings.SandOnSlip) {
        // Only a change is sent: every powered vehicle follows the last one.
        const bool sand = now - driver.LastSlipS < driver.Settings.SandAfterSlipS || driver.SandForForce;
        if (sand != driver.Sanding) {
            SetSanding(train, sand);
            driver.Sanding = sand;
        }
    }
    if (!slipping) return false;
    driver.Doing = Behaviour::AntiSlip;
    if (now - driver.LastNotchS >= driver.Settings.SlipNotchBackS && NotchBackOne(driving)) driver.LastNotchS = now;
    return true;
}

// The notching current back to the vehicle's low thresholds once the train
// no longer needs more force, when the current allows it.
void LowerCurrentLevel(Driver& driver, Train& train, double now) {
    if (driver.CurrentLevel == 0 || DrivesAsFastest(driver.Settings.Style)) return;
    TMoverParameters& driving = *train.Vehicles.front();
    for (const VehicleSlot& slot : train.Vehicles) {
        if (IsPowered(*slot) && std::fabs(slot->MotorCurrentNow) > RelayMarginA(driver, slot->ImaxLo)) return;
    }
    SelectMaxCurrent(driving, false);
    SelectMinCurrent(driving, false);
    driver.CurrentLevel = 0;
    driver.SandForForce = false;
    driver.LevelSinceS = now;
}

// More force wanted: first the high low-threshold (SelectMinCurrent), then
// notching up to the relay margin with ImaxHi selected where the vehicle has
// one (SelectMaxCurrent), then sand where the dry rail is what limits.
void RaiseCurrentLevel(Driver& driver, Train& train, NotchBlock block, double now) {
    TMoverParameters& driving = *train.Vehicles.front();
    if (block == NotchBlock::Adhesion) {
        if (!driver.SandForForce) {
            driver.SandForForce = true;
            driver.LevelSinceS = now;
        }
        return;
    }
    if (block != NotchBlock::Current) return;
    if (driver.CurrentLevel == 0) {
        driver.CurrentLevel = 1;
        // Without a higher threshold to select the level goes on at once.
        if (driver.Settings.NotchCurrentA > 0.0 || !SelectMinCurrent(driving, true)) driver.CurrentLevel = 2;
    } else if (driver.CurrentLevel == 1) {
        driver.CurrentLevel = 2;
    }
    if (driver.CurrentLevel == 2) SelectMaxCurrent(driving, true);
    driver.LevelSinceS = now;
}

double NotchDelay(const DriverSettings& settings) {
    return DrivesAsFastest(settings.Style) ? settings.FastNotchDelayS : settings.NotchDelayS;
}

// Accelerate: one position at a time (the careful driver once per
// NotchDelayS, the fastest as fast as the switchgear follows), the next
// position taken only while its motor current stays within the notching
// current and its force within the adhesion. Where that blocks the next
// position while the train stands or gains less than NeedAccelerationMs2
// below the aim, the driver raises the notching current (RaiseCurrentLevel).
void Accelerate(Driver& driver, Train& train, const MotionState& motion, const Route& route, double speedKmh) {
    TMoverParameters& driving = *train.Vehicles.front();
    const double now = motion.TimeS;
    driver.Doing = Behaviour::Accelerate;
    if (now - driver.LastNotchS < NotchDelay(driver.Settings)) return;
    if (now - driver.LastSlipS < driver.Settings.AfterSlipS) return;
    if (PowerIsOff(driving) && driving.SwitchingTimer <= driving.SCDelay) {
        return;  // the switchgear needs SCDelay after the main switch closed
    }
    // The fastest driver notches to the relay margin from the start.
    if (DrivesAsFastest(driver.Settings.Style) && driver.CurrentLevel < 2) {
        RaiseCurrentLevel(driver, train, NotchBlock::Current, now);
        return;
    }
    if (now < driver.NextBlockCheckS) return;
    const NotchBlock block = NextPositionBlock(driver, train, route, speedKmh);
    // Blocked: looked at again a notch delay later, not every step.
    if (block != NotchBlock::None) driver.NextBlockCheckS = now + driver.Settings.NotchRecheckS;
    if (block == NotchBlock::None) {
        int main = 0;
        int secondary = 0;
        NextPosition(driving, main, secondary);
        if (main != driving.MainControllerPosition) {
            SendCommand(driving, "MainCtrl", main);
        } else {
            SendCommand(driving, "ScndCtrl", secondary);
        }
        driver.LastNotchS = now;
        driver.NeedSinceS = -1.0;
        return;
    }
    const bool needsMore = Standing(motion) || motion.AccelerationMs2 < driver.Settings.NeedAccelerationMs2;
    if (block == NotchBlock::Last || !needsMore) {
        driver.NeedSinceS = -1.0;
        return;
    }
    if (driver.NeedSinceS < 0.0) driver.NeedSinceS = now;
    if (now - driver.NeedSinceS >= NotchDelay(driver.Settings) && now - driver.LevelSinceS >= driver.Settings.NotchDelayS) {
        RaiseCurrentLevel(driver, train, block, now);
        driver.NeedSinceS = -1.0;
    }
}

// Cruise: within the band below the aim the driver holds a running position
// (no starting resistance); on a resistor position he goes on to the next
// running one while the train loses speed and back to the one below while
// it gains. Nearing the aim while still gaining, back one running position
// per notch delay; more than driver.Settings.ShutOffAboveKmh above it, power off at once.
// True when cruising (no notching up wanted).
bool Cruise(Driver& driver, Train& train, const MotionState& motion, double speedKmh, double aim) {
    TMoverParameters& driving = *train.Vehicles.front();
    const double now = motion.TimeS;
    const bool notchDue = now - driver.LastNotchS >= NotchDelay(driver.Settings);
    const double band = DrivesAsFastest(driver.Settings.Style) ? driver.Settings.FastestBandKmh
                                                                       : driver.Settings.HoldBandKmh;
    if (speedKmh > aim + driver.Settings.ShutOffAboveKmh) {
        driver.Doing = Behaviour::Cruise;
        PowerOff(driving);
        return true;
    }
    // Where the speed will be in driver.Settings.AnticipationS at the present acceleration.
    const double ahead = speedKmh + 3.6 * motion.AccelerationMs2 * driver.Settings.AnticipationS;
    if (ahead > aim + OverspeedToleranceKmh / 2.0 && motion.AccelerationMs2 > 0.0) {
        driver.Doing = Behaviour::Cruise;
        if (notchDue && NotchBackToRunning(driving)) driver.LastNotchS = now;
        return true;
    }
    if (speedKmh > aim + OverspeedToleranceKmh / 2.0) {  // over it and slowing: hold
        driver.Doing = Behaviour::Cruise;
        return true;
    }
    if (speedKmh < aim - band) return false;
    driver.Doing = Behaviour::Cruise;
    LowerCurrentLevel(driver, train, now);
    if (OnRunningPosition(driving) || PowerIsOff(driving)) return true;
    // On a resistor position: on to the next running one while slowing.
    if (motion.AccelerationMs2 > 0.0) {
        if (notchDue && NotchBackToRunning(driving)) driver.LastNotchS = now;
        return true;
    }
    return false;
}

// Brake for a limit or a stop ahead: the deceleration needed to come down
// to its speed there,
//   a = (v² − v_p²) / (2·d),
// against what the train gives now: the demand is the present fill scaled by
// their ratio (the braking grows with the cylinder pressure), so it follows
// the curve without pumping. The cylinders release slowly, and a braking that
// dies away over fill·BrakeReleaseTimeS still takes off about two sevenths of the
// present braking times that time: for a lower limit the driver lets go once
// that is all the speed left to lose.
void BrakeForPoint(Driver& driver, Train& train, const MotionState& motion) {
    PowerOff(*train.Vehicles.front());
    driver.Doing = driver.AheadIsStop ? Behaviour::BrakeForStop : Behaviour::BrakeForLimit;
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
    if (braking < driver.Settings.MinFollowedBrakingMs2 || fill < driver.Settings.ReleasedShare) {
        driver.BrakeDemand = 1.0;  // the brake is still building up
        return;
    }
    driver.BrakeDemand = std::clamp(fill * needed / braking, 0.0, 1.0);
}

// Gravity alone takes the train past the aim here: on the gradient under the
// train, the pull downhill exceeds the running resistance at the aim.
bool GravityRunsAway(const Driver& driver, double downhillN, double aimKmh) {
    const double downhill = downhillN;
    if (!(downhill > 0.0)) return false;
    return downhill > driver.Braking.MassKg * driver.Braking.ResistanceAt(aimKmh);
}

// Hold on a descent: power off, and the train brake holds the speed just
// below the aim: the demand is what holds the gradient at the present speed
// (the pull downhill less the running resistance, over the train's full
// brake force there) plus a proportional and an integral part of the speed
// error, so the slow cylinders settle on the pressure that holds. Below the
// aim by driver.Settings.DescentReleaseBelowKmh the brakes are let go.
void HoldOnDescent(Driver& driver, Train& train, const MotionState& motion, double downhillN, double speedKmh,
                   double aim, double dt) {
    PowerOff(*train.Vehicles.front());
    driver.Doing = Behaviour::HoldOnDescent;
    const double mass = driver.Braking.MassKg;
    const double downhill = downhillN;
    const double brakeOnly = mass * (driver.Braking.At(speedKmh) - driver.Braking.ResistanceAt(speedKmh));
    const double holding = brakeOnly > 0.0
                               ? (downhill - mass * driver.Braking.ResistanceAt(speedKmh)) / brakeOnly
                               : 1.0;
    // The speed the train will have gained while the cylinders fill up to
    // the holding pressure, counted in the error so the brake comes in in time.
    const double fillTimeS = std::max(0.0, holding - BrakeFill(train)) * driver.Settings.BrakeFillTimeS;
    const double error =
        speedKmh + 3.6 * std::max(motion.AccelerationMs2, 0.0) * fillTimeS - (aim - driver.Settings.DescentAimBelowKmh);
    if (speedKmh < aim - driver.Settings.DescentReleaseBelowKmh &&
        motion.AccelerationMs2 < driver.Settings.DescentReleaseGainMs2) {
        driver.HoldIntegral = 0.0;
        driver.BrakeDemand = 0.0;
        return;
    }
    const double most = driver.Settings.DescentIntegralMost;
    driver.HoldIntegral = std::clamp(driver.HoldIntegral + driver.Settings.DescentIntegralPerKmhS * error * dt, -most, most);
    driver.BrakeDemand = std::clamp(std::max(holding, 0.0) + driver.Settings.DescentGainPerKmh * error + driver.HoldIntegral, 0.0, 1.0);
}


// Stalled: the brakes hold the train where the locomotives cannot move it.
void Stall(Driver& driver, Train& train, std::string reason) {
    PowerOff(*train.Vehicles.front());
    driver.Doing = Behaviour::Stalled;
    driver.Stalled = true;
    driver.StallReason = std::move(reason);
    driver.BrakeDemand = 1.0;
}

// Standing with the brakes off, the gradient would move the train back
// against its starting resistance.
bool RollsBack(const Train& train, const Route& route, const MotionState& motion) {
    double resistance = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) resistance += slot->ResistanceForce;
    return GradientPullN(train, route, motion) > resistance;
}

// Release and start: on the level and on descents the driver releases the
// train brake and takes power only once the brakes are off, so nothing pulls
// against them; on a climb, where the gradient would roll the train back
// against its starting resistance, he holds it with the brakes while
// notching up and releases once the motors pull more than the gradient and
// the starting resistance need. Before he starts, a train the locomotives
// cannot move is a stall. True while the start is still going on.
bool ReleaseAndStart(Driver& driver, Train& train, const MotionState& motion, const Route& route, double speedKmh) {
    TMoverParameters& driving = *train.Vehicles.front();
    driver.Doing = Behaviour::ReleaseAndStart;
    if (!driver.StartChecked) {
        driver.StartChecked = true;
        const bool downhill = GravityRunsAway(driver, -GradientPullN(train, route, motion), 0.0);
        if (!downhill) {
            std::string why = WhyItCannotMove(driver, train, route);
            if (!why.empty()) {
                Stall(driver, train, std::move(why));
                return true;
            }
        }
    }
    if (!RollsBack(train, route, motion)) {
        driver.BrakeDemand = 0.0;
        if (!BrakesReleased(driver, train)) {
            PowerOff(driving);
            return true;
        }
        driver.StartHold = false;
        return false;
    }
    // A hill start: the brakes hold until the motors pull enough.
    if (TractionN(motion) > ForceNeededToMoveN(train, route) && !PowerIsOff(driving)) {
        driver.StartHold = false;
        driver.HillStart = true;
        driver.BrakeDemand = 0.0;
        return false;
    }
    driver.BrakeDemand = 1.0;
    if (!AntiSlip(driver, train, motion)) Accelerate(driver, train, motion, route, speedKmh);
    driver.Doing = Behaviour::ReleaseAndStart;
    return true;
}

// Where the train came to a stand after moving: at the next stop, the dwell;
// short of it or after braking, a new start (it draws up to the stop); under
// power with the brakes off, a stall where the locomotives cannot move it
// here, else a new start, and a stall after driver.Settings.MaxRestartsHere at one place.
// True when the driver has nothing else to do this step.
bool CameToAStand(Driver& driver, Train& train, const MotionState& motion, const Route& route) {
    TMoverParameters& driving = *train.Vehicles.front();
    const std::vector<RouteStop>& stops = driver.Settings.Stops;
    const double front = motion.DistanceM;
    driver.MovedSinceHold = false;
    driver.BrakingAhead = false;
    driver.StartChecked = true;  // a new start, not the first one
    if (driver.NextStop < stops.size() && front >= stops[driver.NextStop].PositionM - StopToleranceM) {
        PowerOff(driving);
        driver.BrakeDemand = 1.0;
        driver.DwellUntilS = motion.TimeS + stops[driver.NextStop].DwellS;
        driver.Phase = DriverPhase::Dwell;
        driver.Doing = Behaviour::Dwell;
        return true;
    }
    driver.StartHold = true;
    if (std::fabs(front - driver.RestartAtM) <= driver.Settings.RestartPlaceM) {
        ++driver.RestartsHere;
    } else {
        driver.RestartAtM = front;
        driver.RestartsHere = 1;
    }
    std::string why = WhyItCannotMove(driver, train, route);
    if (!why.empty()) {
        Stall(driver, train, std::move(why));
        return true;
    }
    if (driver.RestartsHere > driver.Settings.MaxRestartsHere) {
        Stall(driver, train,
              FormatNumbers("the train came to a stand here %.0f times under power", driver.RestartsHere) +
                  " although the locomotives could move it: " + "the driver cannot keep it going");
        return true;
    }
    PowerOff(driving);
    driver.BrakeDemand = 1.0;
    return true;
}

void EndCoasting(Driver& driver) {
    driver.Coasting = false;
    driver.CoastAtS = -1.0;
    driver.LastMarginS = -1.0;
}

// Coast: power off and no brakes where coasting from here reaches the
// braking curve of the next lower limit or stop, or the present speed again
// over a descent, before the speed falls below
// (1 − share) of the present speed (CoastingMarginMs ≥ 0): the train's
// kinetic energy is then spent on the running resistance, or kept for the
// descent, instead of being burnt in the brakes. He looks every CoastCheckS;
// where the margin of his last two looks says it will reach 0 before the
// next one, he begins at the step it does, so the point where coasting
// begins follows the share without jumps. Once coasting, he coasts on until
// the braking curve takes over, while the speed stays above the floor of the
// speed it began at; below it he reckons anew from where he is, as if
// coasting began there, and takes power only where that rules it out (his
// reckoning, from the gradient under the front, is not looked at while above
// the floor: a train still partly on a climb does not make him take power for
// a moment). True while coasting.
bool Coast(Driver& driver, Train& train, const MotionState& motion, const Route& route, double speedKmh,
           double share) {
    if (!(share > 0.0) || Standing(motion)) {
        EndCoasting(driver);
        return false;
    }
    const double now = motion.TimeS;
    if (now >= driver.NextCoastCheckS) {
        driver.NextCoastCheckS = now + driver.Settings.CoastCheckS;
        const bool aboveFloor = driver.Coasting && speedKmh >= (1.0 - share) * driver.CoastFromKmh;
        // Below the floor, a new reckoning from here, as if coasting began now.
        const double margin = aboveFloor ? 0.0 : CoastingMarginMs(driver, route, motion.DistanceM, speedKmh, speedKmh, share);
        driver.CoastAtS = -1.0;
        if (margin >= 0.0) {
            if (!aboveFloor) driver.CoastFromKmh = speedKmh;
            driver.Coasting = true;
        } else if (driver.Coasting) {
            EndCoasting(driver);  // below the floor: a new look at the next one
        } else {
            if (driver.LastMarginS >= 0.0 && margin > driver.LastMarginMs) {
                const double at = now - margin * (now - driver.LastMarginS) / (margin - driver.LastMarginMs);
                if (at < driver.NextCoastCheckS) driver.CoastAtS = at;
            }
            driver.LastMarginMs = margin;
            driver.LastMarginS = now;
        }
    }
    if (!driver.Coasting && driver.CoastAtS >= 0.0 && now >= driver.CoastAtS) {
        driver.Coasting = true;
        driver.CoastFromKmh = speedKmh;
        driver.CoastAtS = -1.0;
    }
    if (!driver.Coasting) return false;
    PowerOff(*train.Vehicles.front());
    driver.Doing = Behaviour::Coast;
    return true;
}

void DrivePower(Driver& driver, Train& train, const MotionState& motion, const Route& route, double dt) {
    TMoverParameters& driving = *train.Vehicles.front();
    const double now = motion.TimeS;
    const double front = motion.DistanceM;
    const double speedKmh = motion.SpeedMs * 3.6;
    if (driver.Stalled) {
        driver.BrakeDemand = 1.0;
        return;
    }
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
    if (Standing(motion) && !driver.StartHold && driver.MovedSinceHold) {
        if (CameToAStand(driver, train, motion, route)) return;
    }
    if (speedKmh >= StandingSpeedKmh && !driver.StartHold) driver.MovedSinceHold = true;
    if (driver.HillStart && BrakesReleased(driver, train)) driver.HillStart = false;

    const SectionDriving section = SectionDrivingOf(driver);
    const double target = TargetSpeedKmh(driver, train, route, motion.RearM, front) * section.SpeedShare;
    // Drawing up to a stop ahead: slowly.
    double aim = target;
    const std::vector<RouteStop>& stops = driver.Settings.Stops;
    if (driver.NextStop < stops.size()) {
        const double left = stops[driver.NextStop].PositionM - front;
        const DriverSettings& s = driver.Settings;
        if (left < s.CreepFromM) aim = std::min(aim, std::max(s.CreepLowestKmh, std::min(s.CreepSpeedKmh, left * s.CreepKmhPerM)));
    }
    // The cruise cap bounds the speed taken under power only: a descent may
    // run on above it, up to the aim.
    const double powerAim = section.CapKmh > 0.0 ? std::min(aim, section.CapKmh) : aim;
    if (driver.StartHold) {
        if (ReleaseAndStart(driver, train, motion, route, speedKmh)) return;
    }

    if (driver.BrakingAhead && !driver.AheadIsStop &&
        (front >= driver.AheadM || speedKmh <= driver.AheadKmh - driver.Settings.LimitMarginKmh)) {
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
        EndCoasting(driver);
        BrakeForPoint(driver, train, motion);
        return;
    }
    // Gravity alone would take the train past the aim: no power, the brakes hold.
    const double downhill = -GradientPullN(train, route, motion);
    const bool runsAway = GravityRunsAway(driver, downhill, aim);
    if (runsAway || (PowerIsOff(driving) && driver.BrakeDemand > 0.0 && speedKmh > aim - driver.Settings.DescentReleaseBelowKmh)) {
        HoldOnDescent(driver, train, motion, downhill, speedKmh, aim, dt);
        if (driver.BrakeDemand > 0.0 || runsAway) return;
    }
    driver.BrakeDemand = 0.0;
    driver.HoldIntegral = 0.0;
    if (!BrakesReleased(driver, train) && !driver.HillStart) {  // never power against the brakes
        PowerOff(driving);
        return;
    }
    if (AntiSlip(driver, train, motion)) return;
    if (Coast(driver, train, motion, route, speedKmh, section.CoastShare)) return;
    // A hill start: the position that outpulls the gradient is held while
    // the brakes let go, so the couplers are not pulled against them.
    if (driver.HillStart && Standing(motion)) return;
    if (AboveRelayMargin(driver, train)) {
        // The current has risen past the relay margin: back one position.
        if (now - driver.LastNotchS >= driver.Settings.SlipNotchBackS && NotchBackOne(driving)) driver.LastNotchS = now;
        return;
    }
    if (Cruise(driver, train, motion, speedKmh, powerAim)) return;
    Accelerate(driver, train, motion, route, speedKmh);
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

SectionDriving SectionDrivingOf(const Driver& driver) {
    const std::vector<SectionDriving>& sections = driver.Settings.Sections;
    return driver.NextStop < sections.size() ? sections[driver.NextStop] : SectionDriving{};
}

// Coasting reckoned ahead in steps of CoastReckonStepS (the midpoint rule):
//   dv/dt = −r(v) − g·gradient/1000 · m/m_inertial
// with r the braking table's running resistance per inertial mass and the
// gradient under the front; each step it looks whether braking for the next
// lower limit or stop would begin there (as the driver looks ahead when
// running) and whether a descent has brought the speed back to refKmh; the
// run's end ends the reckoning (the train's speed there is not given away).
double CoastingMarginMs(const Driver& driver, const Route& route, double frontM, double speedKmh, double refKmh,
                        double share) {
    const BrakingTable& table = driver.Braking;
    const double floor = (1.0 - share) * refKmh / 3.6;
    if (table.DecelerationMs2.empty() || !(table.MassKg > 0.0)) return -floor;
    const double ref = refKmh / 3.6;
    const double gravity = Gravity / 1000.0 * table.LadenMassKg / table.MassKg;
    const double h = driver.Settings.CoastReckonStepS;
    std::size_t hint = StretchIndex(route, frontM);
    const auto deceleration = [&](double x, double v) {
        return table.ResistanceAt(v * 3.6) + gravity * route.At(x, hint).GradientPermille;
    };
    double x = frontM;
    double v = speedKmh / 3.6;
    double lowest = v;
    for (double t = 0.0; t < driver.Settings.CoastReckonMostS; t += h) {
        if (x >= driver.EndM) break;  // the run ends first
        double spare = 0.0;
        if (PointToBrakeFor(driver, route, x, v * 3.6, driver.Settings.BrakeFillTimeS, spare) && spare <= 0.0) {
            return lowest - floor;
        }
        const double a1 = -deceleration(x, v);
        const double vMid = v + a1 * h / 2.0;
        const double a2 = -deceleration(x + v * h / 2.0, vMid);
        x += vMid * h;
        v += a2 * h;
        if (!(v > StandingSpeedKmh / 3.6)) break;  // it would stand before any of them
        if (v >= ref && v > lowest) return lowest - floor;  // a descent gives the speed back
        lowest = std::min(lowest, v);
    }
    return -floor;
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
    const double limit =
        driver.LookAhead.Made() ? driver.LookAhead.LimitOver(route, rearM, frontM) : route.LimitOver(rearM, frontM);
    return std::min(wanted, limit);
}

void DriveStep(Driver& driver, Train& train, const MotionState& motion, const Route& route, double dt) {
    TMoverParameters& driving = *train.Vehicles.front();
    if (driver.TrainVmaxKmh == 0.0) {
        driver.TrainVmaxKmh = LowestVmaxKmh(train);
        double top = driver.TrainVmaxKmh;
        for (const RouteStretch& s : route.Stretches) top = std::max(top, s.SpeedLimitKmh);
        driver.Braking =
            MakeBrakingTable(train, std::min(top, 2.0 * driver.TrainVmaxKmh) + 20.0, driver.RotatingMasses);
        if (!driver.LookAhead.Made()) driver.LookAhead = RouteLookAhead(route);
        driver.Powered.clear();
        for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
            if (IsPowered(*train.Vehicles[i])) driver.Powered.push_back(i);
        }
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
        // the direction lever goes forward. Both relay along the train. On
        // the level and on descents the brakes are let go meanwhile.
        if (driver.StartHold && !driver.StartChecked && !RollsBack(train, route, motion)) driver.BrakeDemand = 0.0;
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
        DrivePower(driver, train, motion, route, dt);
        break;
    case DriverPhase::Dwell:
        if (now >= driver.DwellUntilS) {
            ++driver.NextStop;
            driver.StartHold = true;
            driver.StartChecked = false;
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
    if (driver.BrakeDemand > 0.0) driver.BrakesOff = false;
    WorkBrakes(train, driver.Settings, driver.BrakeDemand, dt);
}

std::vector<BrakingCurve> PlannedBrakingCurves(const Driver& driver, const Route& route, double endM, double topKmh) {
    std::vector<BrakingCurve> curves;
    if (driver.Braking.DecelerationMs2.empty()) return curves;
    // The steepest descent over from..to, as the driver takes it for a point ahead.
    auto steepestOver = [&](double fromM, double toM) {
        return driver.LookAhead.SteepestOver(StretchIndex(route, fromM),
                                             StretchIndex(route, std::nextafter(toM, -1.0e300)));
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
        if (s.SpeedLimitKmh < before) curveTo(s.StartM, AimBelow(driver.Settings, s.SpeedLimitKmh), before, false);
    }
    for (const RouteStop& stop : driver.Settings.Stops) {
        if (stop.PositionM > endM) break;
        curveTo(stop.PositionM - driver.Settings.StopAimShortM, 0.0, route.LimitOver(stop.PositionM, stop.PositionM), true);
    }
    return curves;
}
