// Shared by the traction and movement tests and the traction benchmark: a
// series-motor locomotive built in code, a fed random source and a check that
// the running state holds only finite numbers. Free of GoogleTest.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mover/mover.h"

namespace traction_support {

/// A 3 kV Bo'Bo' locomotive with four series motors: positions 1-5 in series
/// (one branch of four motors), 6-10 in parallel (two branches of two), two
/// field-shunting steps. Switched on, direction forward, cab 1, standing on
/// the default track with the line voltage applied; main position `position`.
inline void MakeSeriesMotorVehicle(TMoverParameters& v, std::uint8_t position = 0) {
    Create(v, Vector3{}, Vector3{}, 0.0, "ep_test", "lokomotywa", 0, "", 1);
    v.EngineType = EngineElectricSeriesMotor;
    v.Mass = 80000.0;
    v.Power = 2000.0;
    v.Vmax = 125.0;
    v.Dimensions = BodySize{3.0, 16.0, 4.3};
    v.Cx = 0.3;
    v.WheelDia = 1.25;
    v.TrackWidth = 1.435;
    v.AIM = 10000.0;
    v.AxleLayout = "Bo'Bo'";
    v.PoweredAxles = 4;
    v.AxleCount = 4;
    v.BearingType = BearingRoll;

    v.NBpA = 2;
    v.BrakeSystem = BrakeSystemPneumatic;
    v.BrakeType = BrakeTypeOerlikon;
    v.LocalBrake = LocalBrakeManual;
    v.MBF = 20.0;
    v.MaxBP = 5.0;
    v.BCN = 4;
    v.BCR = 0.2;
    v.BCM = 1.0;
    v.CylinderForceFactor = v.BCR * v.BCR * 1000.0 * Pi * v.BCM;

    v.MCPN = 10;
    v.SCPN = 2;
    v.BCPN = 5;
    // row: relay code, resistance, branches, motors in series, auto step
    v.RList[0] = RListEntry{0, 0.0, 0, 0, 0};
    const double seriesResistance[] = {8.0, 5.0, 3.0, 1.5, 0.0};
    const double parallelResistance[] = {3.0, 1.8, 1.0, 0.4, 0.0};
    for (std::size_t p = 0; p < 5; ++p) {
        v.RList[p + 1] = RListEntry{0, seriesResistance[p], 1, 4, 0};
        v.RList[p + 6] = RListEntry{0, parallelResistance[p], 2, 2, 0};
    }
    v.RListLast = 10;
    // torque coefficient, torque saturation, EMF coefficient, EMF saturation
    v.MotorParamTable[0] = MotorParamRow{16.0, 200.0, 100.0, 200.0, 0};
    v.MotorParamTable[1] = MotorParamRow{13.6, 200.0, 85.0, 200.0, 0};
    v.MotorParamTable[2] = MotorParamRow{11.2, 200.0, 70.0, 200.0, 0};

    v.TransDriving = 18;
    v.TransDriven = 79;
    v.TransmissionRatio = 79.0 / 18.0;
    v.Volt = 1500.0;
    v.WindingRes = 0.08;
    v.CircuitRes = 0.05;
    v.IminLo = 200;
    v.IminHi = 300;
    v.ImaxLo = 700;
    v.ImaxHi = 850;
    v.IminSelected = v.IminLo;
    v.ImaxSelected = v.ImaxLo;
    v.nmax = 2400.0 / 60.0;
    v.SCDelay = 1.0;
    v.RVent = RVentAutomatic;
    v.RVentnmax = 2000.0 / 60.0;
    v.RVentCutOff = 1.0;
    v.Ftmax = 300000.0;

    v.EngineSupply.SupplyKind = SourceCurrentCollector;
    v.EngineSupply.MaxVoltage = 3000.0;
    v.EngineSupply.MaxCurrent = 2000.0;
    v.EngineSupply.CollectorsNo = 2;

    // Ready to drive, as the plot run leaves it (fields set directly).
    v.MainSwitchOn = true;
    v.DirectionLever = 1;
    v.LineVoltage = 3000.0;
    v.MainControllerPosition = position;
    v.MainPositionReached = position;
}

/// Sets the speed the way the plot run does: Velocity in m/s, SpeedKmh, and
/// the rolling wheel revolutions.
inline void SetSpeed(TMoverParameters& v, double kmh) {
    v.Velocity = kmh / 3.6;
    v.SpeedKmh = std::fabs(kmh);
    v.WheelRps = WheelRevolutions(v);
}

/// Feeds chosen draws to the shared random source and counts them; once the
/// list is used up it keeps returning `rest`. Restores the generator when it
/// goes out of scope.
class RandomFeed {
public:
    explicit RandomFeed(std::vector<double> draws = {}, double rest = 0.5)
        : draws_(std::move(draws)), rest_(rest) {
        SetRandomSource([this] {
            const double r = count_ < draws_.size() ? draws_[count_] : rest_;
            ++count_;
            return r;
        });
    }
    ~RandomFeed() { SetRandomSource({}); }
    RandomFeed(const RandomFeed&) = delete;
    RandomFeed& operator=(const RandomFeed&) = delete;

    std::size_t Draws() const { return count_; }

private:
    std::vector<double> draws_;
    double rest_;
    std::size_t count_ = 0;
};

/// Sets RandomEventsDisabled for one scope and restores it afterwards.
class RandomEventsSwitch {
public:
    explicit RandomEventsSwitch(bool disabled) : saved_(RandomEventsDisabled) { RandomEventsDisabled = disabled; }
    ~RandomEventsSwitch() { RandomEventsDisabled = saved_; }
    RandomEventsSwitch(const RandomEventsSwitch&) = delete;
    RandomEventsSwitch& operator=(const RandomEventsSwitch&) = delete;

private:
    bool saved_;
};

/// Name of the first real of the running state that is NaN or infinite, or
/// "" when all are finite.
inline std::string FirstNonFinite(const TMoverParameters& v) {
    const std::pair<const char*, double> values[] = {
        {"SpeedKmh", v.SpeedKmh},
        {"WheelRps", v.WheelRps},
        {"PowerDrawn", v.PowerDrawn},
        {"BrakingForce", v.BrakingForce},
        {"ResistanceForce", v.ResistanceForce},
        {"DrivingForce", v.DrivingForce},
        {"RetardingForce", v.RetardingForce},
        {"NetForce", v.NetForce},
        {"ShoeForce", v.ShoeForce},
        {"SwitchingTimer", v.SwitchingTimer},
        {"MotorRevs", v.MotorRevs},
        {"MotorCurrentNow", v.MotorCurrentNow},
        {"TotalCurrent", v.TotalCurrent},
        {"MotorTorqueNow", v.MotorTorqueNow},
        {"AxleTorque", v.AxleTorque},
        {"WheelForce", v.WheelForce},
        {"TractiveForce", v.TractiveForce},
        {"MotorVoltage", v.MotorVoltage},
        {"MotorTimer", v.MotorTimer},
        {"FanRevs", v.FanRevs},
        {"DrivenForce", v.DrivenForce},
        {"DrivenTimer", v.DrivenTimer},
        {"PhaseAngle", v.PhaseAngle},
        {"LinkForce front", v.CouplerPair[0].LinkForce},
        {"LinkForce rear", v.CouplerPair[1].LinkForce},
    };
    for (const auto& [name, value] : values) {
        if (!std::isfinite(value)) return name;
    }
    return "";
}

}  // namespace traction_support
