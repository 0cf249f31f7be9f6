// What the locomotives of a train can give (pull.cpp): the force and current
// at a controller position, worked out with the model's own traction on a
// copy; the adhesion and the relay current the driver counts on; what keeps
// him from the next position; and what the locomotives give at a stand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "mover/mover.h"
#include "run/driver.h"
#include "run/route.h"
#include "run/train.h"

/// The lowest adhesion the model's scatter gives, as a share of its mean:
/// ScatteredAdhesion never gives less than 0.9 of the base.
inline constexpr double LowestAdhesionShare = 0.9;
/// Force (N, its size) and motor current (A, one branch) a vehicle gives at
/// controller positions, worked out on copy in its present state (wheel
/// speed) through the model's ComputeTractiveForce at lineVoltage, with the
/// main switch on, the direction forward and the relay reset; random faults
/// are kept out.
struct PositionPull {
    double ForceN = 0.0;
    double CurrentA = 0.0;
};
PositionPull PullAtPositions(TMoverParameters& copy, int main, int secondary, double lineVoltage);
/// The adhesion the driver counts on for a vehicle at a speed, N: the lowest
/// of the model's scatter, on the dry rail or sanded,
///   A = AdhesionUseShare · 0.9 · AdhesionBase(v, f, no slip, sanding) · m · g.
double UsableAdhesionN(const TMoverParameters& v, const DriverSettings& settings, double railFriction,
                       double speedKmh, bool sanding);
/// The largest current the driver takes below a relay threshold, A:
/// (1 − RelayMarginShare) · relayCurrent; infinite without a threshold.
double RelayMarginA(const DriverSettings& settings, double relayCurrent);

/// A vehicle with an engine and a main controller: one the driver's commands power.
inline bool IsPowered(const TMoverParameters& v) { return v.Power > 0.0 && v.MCPN > 0; }
/// Whether the vehicle can sand for the driver: it has sand, and he sands.
bool CanSand(const TMoverParameters& v, const DriverSettings& settings);
bool CanSand(const TMoverParameters& v, const Driver& driver);
/// The most current the driver takes at full power, A: the relay margin of
/// the vehicle's higher overload threshold (ImaxHi where it has one, which he
/// selects), RelayMarginA.
double FullPowerRelayMarginA(const DriverSettings& settings, const TMoverParameters& v);
/// The controller positions of step 1, 2, … of the driver's order: main
/// 1..MCPN, then secondary 1..SCPN with the last main position.
std::pair<int, int> PositionsOfStep(const TMoverParameters& v, int step);
/// The adhesion the driver counts on for a vehicle now (UsableAdhesionN
/// with his settings and the track's friction).
double UsableAdhesionN(const TMoverParameters& v, const Driver& driver, double speedKmh, bool sanding);
/// The current the driver notches to at his present level, A; infinite
/// where the vehicle has no current to watch (a Dumb engine) and no threshold.
double NotchLimitA(const Driver& driver, const TMoverParameters& v);
/// The next position in the driver's order (main 1..MCPN, then secondary
/// 1..SCPN); false at the last.
bool NextPosition(const TMoverParameters& driving, int& main, int& secondary);

/// What keeps the driver from the next position: nothing, nothing he can
/// change (the last position, or the sanded rail), the notching current, or
/// the dry rail (sand would lift it).
enum class NotchBlock : std::uint8_t { None, Last, Current, Adhesion };
/// Whether the next position may be taken: on every powered vehicle its
/// current stays within the notching current and its force within the
/// adhesion the driver counts on.
NotchBlock NextPositionBlock(const Driver& driver, const Train& train, const Route& route, double speedKmh);
/// The motor current of a powered vehicle has risen past its relay margin.
bool AboveRelayMargin(const Driver& driver, const Train& train);
/// Why the train cannot move where it stands, in figures: what the
/// locomotives give at a stand (positions in the driver's order up to the
/// first whose current passes the relay margin, ImaxHi where the vehicle has
/// one, or whose force passes the adhesion he counts on, sanded where it can
/// sand) against what the gradient and the starting resistance need; empty
/// when they can move it.
std::string WhyItCannotMove(const Driver& driver, const Train& train, const Route& route);
