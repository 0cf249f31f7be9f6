// The command interpreter, row by row, and cargo loading and unloading driven
// step by step.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "mover/mover.h"

namespace {

// Builds a vehicle on which the commands have something to act on. The limits differ from each
// other (3 main, 2 secondary and 5 brake positions, loading at 5 and unloading at 3 units per
// second), so that mixing up two of them shows in the result. Many expected numbers below are
// worked out from these values; changing one here means recalculating those rows.
VehicleSlot MakeVehicle(std::int32_t cabSide) {
    auto v = std::make_unique<TMoverParameters>();
    Create(*v, Vector3{}, Vector3{}, 0.0, "unit", "unit", 0, "", cabSide);
    v->EngineType = EngineElectricSeriesMotor;
    v->Power = 100.0;
    v->MCPN = 3;
    v->SCPN = 2;
    v->BCPN = 5;
    v->BrakeSystem = BrakeSystemPneumatic;
    v->SandCap = 100;
    v->SandLeft = 50.0;
    v->ImaxLo = 400;
    v->ImaxHi = 600;
    v->ImaxSelected = 400;
    v->IminLo = 200;
    v->IminHi = 300;
    v->IminSelected = 200;
    // The switch starts closed because MainCtrl and FuseSwitch return false and are not relayed
    // while it is open.
    v->MainSwitchOn = true;
    // The second size, 14.0, is what the tests of reach subtract from the distance between the
    // vehicle and the place of the command.
    v->Dimensions = BodySize{3.0, 14.0, 4.0};
    v->MaxLoad = 10;
    v->OverLoadFactor = 0.5;  // full at 15 units
    // A kind is accepted when it is a piece of this text, compared with case: "oal" passes because
    // it lies inside "coal", while "oil" and "Coal" do not.
    v->LoadAccepted = "coal sand";
    v->LoadSpeed = 5.0;
    v->UnLoadSpeed = 3.0;
    return v;
}

using Setup = void (*)(TMoverParameters&);
using Check = void (*)(const TMoverParameters&);

// One row of the interpreter: the vehicle under test has its cab at the rear
// (cab side 1) and a follower coupled behind it with bit 4. A command stored
// in the follower restarts its cargo timer, which shows whether the command
// was relayed.
struct Case {
    const char* label;
    Setup setup;
    const char* name;
    // The command's two parameters. Where a whole number is needed the fraction is cut toward
    // zero: 2.9 becomes 2 and -1.7 becomes -1. For many commands B is the cab side that steers the
    // relay, so MainCtrl with B 0 sets the position but reaches no follower. SetDamage uses it
    // differently: B 1 sets the bits in A, B -1 or a negative A clears them, and B 0 or 2 is
    // refused.
    double a, b;
    // The expected return value. It does not tell whether the state changed: MainCtrl above MCPN
    // returns true and leaves the position alone, whereas MainSwitch 0 opens the switch and
    // returns false.
    bool result;
    // Kept apart from the result because the two can differ: MinCurrentSwitch without a cab
    // succeeds and relays nothing.
    bool relayed;
    Check check;
};

void Nothing(TMoverParameters&) {}
void NoCheck(const TMoverParameters&) {}

// The rows are independent of each other, since the loop builds new vehicles for each.
// Out-of-range positions are not treated alike: MainCtrl and ScndCtrl ignore them but still relay,
// BrakeCtrl refuses them and does not. MaxCurrentSwitch and SandDoseOn are relayed even with B 0,
// in contrast to MainCtrl.
const Case cases[] = {
    // 1 MainCtrl
    {"MainCtrl 2.9 sets position 2", Nothing, "MainCtrl", 2.9, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 2); }},
    {"MainCtrl at MCPN", Nothing, "MainCtrl", 3.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 3); }},
    {"MainCtrl above MCPN keeps the position, still relays", [](TMoverParameters& v) { v.MainControllerPosition = 1; },
     "MainCtrl", 4.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 1); }},
    {"MainCtrl negative keeps the position", [](TMoverParameters& v) { v.MainControllerPosition = 1; }, "MainCtrl",
     -1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 1); }},
    {"MainCtrl with the switch open is not relayed", [](TMoverParameters& v) { v.MainSwitchOn = false; }, "MainCtrl",
     2.0, 1.0, false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 2); }},
    {"MainCtrl with B 0 is not relayed", Nothing, "MainCtrl", 2.0, 0.0, false, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 2); }},
    // 2 ScndCtrl
    {"ScndCtrl 2", Nothing, "ScndCtrl", 2.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.SecondaryControllerPosition, 2); }},
    {"ScndCtrl above SCPN keeps the position", [](TMoverParameters& v) { v.SecondaryControllerPosition = 1; },
     "ScndCtrl", 3.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.SecondaryControllerPosition, 1); }},
    // 3 BrakeCtrl
    {"BrakeCtrl 5.9 sets 5", Nothing, "BrakeCtrl", 5.9, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.BrakeCtrlSetting, 5); }},
    {"BrakeCtrl -2 sets -2", Nothing, "BrakeCtrl", -2.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.BrakeCtrlSetting, -2); }},
    {"BrakeCtrl above BCPN is refused and not relayed", [](TMoverParameters& v) { v.BrakeCtrlSetting = 2; },
     "BrakeCtrl", 6.0, 1.0, false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.BrakeCtrlSetting, 2); }},
    // 4 MainSwitch
    {"MainSwitch 1 closes without the checks",
     [](TMoverParameters& v) {
         // The controller is off zero and the damage bit for the main switch is set, yet the
         // command closes the switch. Once it is closed the relay goes through as well.
         v.MainSwitchOn = false;
         v.MainControllerPosition = 2;
         v.DamageBits = DamageNoMainSwitch;
     },
     "MainSwitch", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_TRUE(v.MainSwitchOn); }},
    {"MainSwitch 0 opens, then its relay is refused", Nothing, "MainSwitch", 0.0, 1.0, false, false,
     [](const TMoverParameters& v) { EXPECT_FALSE(v.MainSwitchOn); }},
    {"MainSwitch 0.5 opens", Nothing, "MainSwitch", 0.5, 1.0, false, false,
     [](const TMoverParameters& v) { EXPECT_FALSE(v.MainSwitchOn); }},
    // 5 Direction
    {"Direction -1.7", Nothing, "Direction", -1.7, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.DirectionLever, -1); }},
    {"Direction 1", Nothing, "Direction", 1.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.DirectionLever, 1); }},
    // 6 CabActivisation
    {"CabActivisation 1 gives cab side -1, relay still by B", Nothing, "CabActivisation", 1.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CabSide, -1); }},
    {"CabActivisation 1.9 gives cab side -1", Nothing, "CabActivisation", 1.9, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CabSide, -1); }},
    {"CabActivisation 2 gives cab side 1", [](TMoverParameters& v) { v.CabSide = 0; }, "CabActivisation", 2.0, 1.0,
     true, true, [](const TMoverParameters& v) { EXPECT_EQ(v.CabSide, 1); }},
    {"CabActivisation 0 gives no cab", Nothing, "CabActivisation", 0.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CabSide, 0); }},
    {"CabActivisation without power changes nothing", [](TMoverParameters& v) { v.Power = 0.01; },
     "CabActivisation", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_EQ(v.CabSide, 1); }},
    // 7 AutoRelaySwitch
    {"AutoRelaySwitch 1 with optional relaying", [](TMoverParameters& v) { v.AutoRelay = AutoRelayOptional; },
     "AutoRelaySwitch", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_TRUE(v.AutoRelayOn); }},
    {"AutoRelaySwitch 1 with relaying always on turns it off",
     [](TMoverParameters& v) {
         // With AutoRelayYes a request for 1 ends with relaying off. The flag starts as true so
         // that the change can be seen.
         v.AutoRelay = AutoRelayYes;
         v.AutoRelayOn = true;
     },
     "AutoRelaySwitch", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_FALSE(v.AutoRelayOn); }},
    {"AutoRelaySwitch 0",
     [](TMoverParameters& v) {
         // Starting from true makes the row prove that 0 switches relaying off, and not merely
         // that it was off from the beginning.
         v.AutoRelay = AutoRelayOptional;
         v.AutoRelayOn = true;
     },
     "AutoRelaySwitch", 0.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_FALSE(v.AutoRelayOn); }},
    // 8 FuseSwitch
    {"FuseSwitch resets a tripped relay", [](TMoverParameters& v) { v.OverloadTripped = true; }, "FuseSwitch", 1.0,
     1.0, true, true, [](const TMoverParameters& v) { EXPECT_FALSE(v.OverloadTripped); }},
    {"FuseSwitch 0 does not reset",
     [](TMoverParameters& v) { v.OverloadTripped = true; }, "FuseSwitch", 0.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_TRUE(v.OverloadTripped); }},
    {"FuseSwitch with a main position reached",
     [](TMoverParameters& v) {
         // The trip stays when a main position has been reached, but the command still returns
         // true and is relayed. A caller cannot read a successful reset from the result.
         v.OverloadTripped = true;
         v.MainPositionReached = 1;
     },
     "FuseSwitch", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_TRUE(v.OverloadTripped); }},
    {"FuseSwitch with a secondary position reached",
     [](TMoverParameters& v) {
         // The main position is left at its initial value here, so the secondary one alone is
         // shown to block the reset.
         v.OverloadTripped = true;
         v.SecondaryPositionReached = 1;
     },
     "FuseSwitch", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_TRUE(v.OverloadTripped); }},
    {"FuseSwitch on another engine kind",
     [](TMoverParameters& v) {
         // Only the engine kind differs from the row that resets successfully, so the kind alone
         // keeps the relay tripped.
         v.OverloadTripped = true;
         v.EngineType = EngineDumb;
     },
     "FuseSwitch", 1.0, 1.0, true, true, [](const TMoverParameters& v) { EXPECT_TRUE(v.OverloadTripped); }},
    {"FuseSwitch with the switch open",
     [](TMoverParameters& v) {
         // Unlike the other blocked resets, an open main switch also makes the command return
         // false and stops the relay.
         v.OverloadTripped = true;
         v.MainSwitchOn = false;
     },
     "FuseSwitch", 1.0, 1.0, false, false, [](const TMoverParameters& v) { EXPECT_TRUE(v.OverloadTripped); }},
    // 9 MaxCurrentSwitch
    {"MaxCurrentSwitch 1", Nothing, "MaxCurrentSwitch", 1.0, 0.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.ImaxSelected, 600); }},
    {"MaxCurrentSwitch 1 when high", [](TMoverParameters& v) { v.ImaxSelected = 600; }, "MaxCurrentSwitch", 1.0, 1.0,
     false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.ImaxSelected, 600); }},
    {"MaxCurrentSwitch 2 asks for low", [](TMoverParameters& v) { v.ImaxSelected = 600; }, "MaxCurrentSwitch", 2.0,
     1.0, true, true, [](const TMoverParameters& v) { EXPECT_EQ(v.ImaxSelected, 400); }},
    // 10 MinCurrentSwitch
    {"MinCurrentSwitch 1", Nothing, "MinCurrentSwitch", 1.0, 1.0, true, true,
     [](const TMoverParameters& v) { EXPECT_EQ(v.IminSelected, 300); }},
    {"MinCurrentSwitch without a cab switches but relays nothing", [](TMoverParameters& v) { v.CabSide = 0; },
     "MinCurrentSwitch", 1.0, 1.0, true, false, [](const TMoverParameters& v) { EXPECT_EQ(v.IminSelected, 300); }},
    // 11 SetDamage
    {"SetDamage 4 sets the bit", [](TMoverParameters& v) { v.DamageBits = 1; }, "SetDamage", 4.0, 1.0, true, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 5); }},
    {"SetDamage 4 when set", [](TMoverParameters& v) { v.DamageBits = 5; }, "SetDamage", 4.9, 1.0, false, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 5); }},
    {"SetDamage 4 with B -1 clears", [](TMoverParameters& v) { v.DamageBits = 5; }, "SetDamage", 4.0, -1.0, true,
     false, [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 1); }},
    {"SetDamage -4 with B 1 clears", [](TMoverParameters& v) { v.DamageBits = 5; }, "SetDamage", -4.0, 1.0, true,
     false, [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 1); }},
    {"SetDamage with B 0", Nothing, "SetDamage", 4.0, 0.0, false, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 0); }},
    {"SetDamage with B 2", Nothing, "SetDamage", 4.0, 2.0, false, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 0); }},
    {"SetDamage with the most negative A", [](TMoverParameters& v) { v.DamageBits = 5; }, "SetDamage", -1e300, -1.0,
     false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.DamageBits, 5); }},
    // 12 Emergency_brake
    {"Emergency_brake 1.7 applies", Nothing, "Emergency_brake", 1.7, 1.0, true, false,
     [](const TMoverParameters& v) { EXPECT_TRUE(v.EmergencyBrakeOn); }},
    {"Emergency_brake 1 when applied", [](TMoverParameters& v) { v.EmergencyBrakeOn = true; }, "Emergency_brake",
     1.0, 1.0, false, false, [](const TMoverParameters& v) { EXPECT_TRUE(v.EmergencyBrakeOn); }},
    {"Emergency_brake 2 releases at rest", [](TMoverParameters& v) { v.EmergencyBrakeOn = true; }, "Emergency_brake",
     2.0, 1.0, true, false, [](const TMoverParameters& v) { EXPECT_FALSE(v.EmergencyBrakeOn); }},
    {"Emergency_brake 0 refused while moving",
     [](TMoverParameters& v) {
         // The row before releases the same brake at rest, so the speed of 1.0 is what causes the
         // refusal here.
         v.EmergencyBrakeOn = true;
         v.Velocity = 1.0;
     },
     "Emergency_brake", 0.0, 1.0, false, false, [](const TMoverParameters& v) { EXPECT_TRUE(v.EmergencyBrakeOn); }},
    // 13 SandDoseOn
    {"SandDoseOn", Nothing, "SandDoseOn", 0.0, 0.0, true, true,
     [](const TMoverParameters& v) { EXPECT_TRUE(v.SandingOn); }},
    {"SandDoseOn without sanding", [](TMoverParameters& v) { v.SandCap = 0; }, "SandDoseOn", 1.0, 1.0, false, false,
     [](const TMoverParameters& v) { EXPECT_FALSE(v.SandingOn); }},
    // 14 CabSignal
    {"CabSignal", [](TMoverParameters& v) {
         // Status bit 1 is set beforehand to show that the new bit is added to the status and does
         // not replace it. The timer starts at 5.0 so that its reset is visible.
         v.Security.AwareSystem = AwareActive | AwareCabSignal;
         v.Security.CabSignalTimer = 5.0;
         v.Security.SecurityStatus = 1;
     },
     "CabSignal", 2.9, -1.9, true, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.Security.CabSignalValue1, 2);
         // -1.9 is cut toward zero and gives -1; rounding down would give -2.
         EXPECT_EQ(v.Security.CabSignalValue2, -1);
         EXPECT_EQ(v.Security.CabSignalTimer, 0.0);
         EXPECT_EQ(v.Security.SecurityStatus, 1 | SecurityCabSignalReceived);
     }},
    {"CabSignal received again", [](TMoverParameters& v) {
         // The received bit is already set. A second signal must replace the values and leave the
         // bit as it is; adding the constant to the status instead of setting its bit would spoil
         // it.
         v.Security.AwareSystem = AwareCabSignal;
         v.Security.SecurityStatus = SecurityCabSignalReceived;
     },
     "CabSignal", 3.0, 4.0, true, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.Security.CabSignalValue2, 4);
         EXPECT_EQ(v.Security.SecurityStatus, SecurityCabSignalReceived);
     }},
    {"CabSignal with vigilance only", [](TMoverParameters& v) { v.Security.AwareSystem = AwareActive; }, "CabSignal",
     3.0, 1.0, false, false,
     [](const TMoverParameters& v) {
         // The value keeps its initial -1, not the 3 that was sent, because the vehicle has no cab
         // signal bit in AwareSystem.
         EXPECT_EQ(v.Security.CabSignalValue1, -1);
         EXPECT_EQ(v.Security.SecurityStatus, 0);
     }},
    // 15 Load=
    {"Load= starts a batch", [](TMoverParameters& v) {
         // One second at the lower of LoadSpeed 5 and B 10 makes a batch of 5 units, so Param1
         // falls from 20 to 15. Param1 is filled in by hand because ExecuteCommand is called
         // directly here and the transfer counts down the stored command. The false result means
         // that the command is not finished yet, not that it failed.
         v.CargoTimer = 1.0;
         v.PendingCommand.Param1 = 20.0;
     },
     "Load=coal", 20.0, 10.0, false, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.CargoAmount, 5);
         EXPECT_EQ(v.CargoKind, "coal");
         // CargoTransfer is 1 while loading, -1 while unloading and 0 when the command has ended.
         EXPECT_EQ(v.CargoTransfer, 1);
         EXPECT_EQ(v.PendingCommand.Param1, 15.0);
         EXPECT_EQ(v.CargoTimer, 0.0);
     }},
    {"Load= rate limited by B", [](TMoverParameters& v) {
         // B 2.5 is below LoadSpeed 5 and sets the rate. One second gives 2.5 units, of which 2
         // whole ones are loaded.
         v.CargoTimer = 1.0;
         v.PendingCommand.Param1 = 20.0;
     },
     "Load=coal", 20.0, 2.5, false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 2); }},
    {"Load= pending while no whole unit is due", [](TMoverParameters& v) { v.CargoTimer = 0.1; }, "Load=coal", 20.0,
     10.0, false, false,
     [](const TMoverParameters& v) {
         // 0.1 s at 5 units per second is half a unit. Nothing moves and the timer keeps its 0.1,
         // so that later steps can add to it; clearing it here would stop short steps from ever
         // loading anything.
         EXPECT_EQ(v.CargoAmount, 0);
         EXPECT_EQ(v.CargoTimer, 0.1);
         EXPECT_EQ(v.CargoTransfer, 0);
     }},
    {"Load= a piece of an accepted word", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "Load=oal", 0.0, 10.0,
     true, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoKind, "oal"); }},
    {"Load= moving at 0.001 m/s completes at once",
     [](TMoverParameters& v) {
         // Even this crawl counts as moving. True means that the command is over, although nothing
         // was loaded, and the preset CargoTransfer shows that a transfer under way is stopped.
         v.CargoTimer = 1.0;
         v.Velocity = 0.001;
         v.CargoTransfer = 1;
     },
     "Load=coal", 20.0, 10.0, true, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.CargoAmount, 0);
         EXPECT_EQ(v.CargoTransfer, 0);
     }},
    {"Load= without capacity", [](TMoverParameters& v) {
         // With no capacity the command must end at once; left pending, it would be run again at
         // every step.
         v.CargoTimer = 1.0;
         v.MaxLoad = 0;
     },
     "Load=coal", 20.0, 10.0, true, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"Load= when full", [](TMoverParameters& v) {
         // 15 is exactly the full mark, 10 · (1 + 0.5). Nothing is added, so the sand is not
         // relabelled as coal either.
         v.CargoTimer = 1.0;
         v.CargoAmount = 15;
         v.CargoKind = "sand";
     },
     "Load=coal", 20.0, 10.0, true, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.CargoAmount, 15);
         EXPECT_EQ(v.CargoKind, "sand");
     }},
    {"Load= too far from the place", [](TMoverParameters& v) {
         // The command has no place of its own here, so the distance is taken from the origin.
         v.CargoTimer = 1.0;
         v.Position = Vector3{0.0, 17.0, 0.0};  // gap 17 - 14 = 3
     },
     "Load=coal", 20.0, 10.0, true, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"Load= just within reach of the place", [](TMoverParameters& v) {
         v.CargoTimer = 1.0;
         v.PendingCommand.Param1 = 20.0;
         // This time the distance lies along the first axis: 16.5 - 14 = 2.5 is within reach,
         // while the 3 of the row above is not.
         v.Position = Vector3{16.5, 0.0, 0.0};
     },
     "Load=coal", 20.0, 10.0, false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 5); }},
    {"Load= of a kind not accepted", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "Load=oil", 20.0, 10.0, true,
     false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"Load= is case-sensitive", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "Load=Coal", 20.0, 10.0, true, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"Load= without a kind", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "Load=", 20.0, 10.0, true, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    // 16 UnLoad=
    {"UnLoad= starts a batch", [](TMoverParameters& v) {
         // One second at UnLoadSpeed 3, which is below B 10, takes 3 units: the cargo goes from 8
         // to 5 and Param1 from 20 to 17.
         v.CargoTimer = 1.0;
         v.CargoAmount = 8;
         v.CargoKind = "coal";
         v.PendingCommand.Param1 = 20.0;
     },
     "UnLoad=coal", 20.0, 10.0, false, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.CargoAmount, 5);
         EXPECT_EQ(v.CargoTransfer, -1);
         EXPECT_EQ(v.PendingCommand.Param1, 17.0);
     }},
    {"UnLoad= pending while no whole unit is due", [](TMoverParameters& v) {
         // The timer is left at its initial value, so no unit is due and the command stays
         // pending.
         v.CargoAmount = 8;
         v.CargoKind = "coal";
     },
     "UnLoad=coal", 20.0, 10.0, false, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 8); }},
    {"UnLoad= of another kind", [](TMoverParameters& v) {
         // A request for sand cannot take the coal. The command ends, and the preset -1 shows that
         // it also clears the transfer direction.
         v.CargoTimer = 1.0;
         v.CargoAmount = 8;
         v.CargoKind = "coal";
         v.CargoTransfer = -1;
     },
     "UnLoad=sand", 20.0, 10.0, true, false,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.CargoAmount, 8);
         EXPECT_EQ(v.CargoTransfer, 0);
     }},
    {"UnLoad= when empty", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "UnLoad=", 20.0, 10.0, true, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"UnLoad= while moving", [](TMoverParameters& v) {
         // The negative speed checks that rolling backwards counts as moving too.
         v.CargoTimer = 1.0;
         v.CargoAmount = 8;
         v.CargoKind = "coal";
         v.Velocity = -0.5;
     },
     "UnLoad=coal", 20.0, 10.0, true, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 8); }},
    {"UnLoad= too far from the place", [](TMoverParameters& v) {
         // Here the place is moved and the vehicle stays at the origin: 30 - 14 = 16 is out of
         // reach.
         v.CargoTimer = 1.0;
         v.CargoAmount = 8;
         v.CargoKind = "coal";
         v.PendingCommand.Place = Vector3{30.0, 0.0, 0.0};
     },
     "UnLoad=coal", 20.0, 10.0, true, false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 8); }},
    // Not commands
    {"unknown name", Nothing, "Horn", 1.0, 1.0, false, false, NoCheck},
    {"names are case-sensitive", Nothing, "mainctrl", 2.0, 1.0, false, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.MainControllerPosition, 0); }},
    {"a cargo word without =", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "Load", 1.0, 1.0, false, false,
     [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"a cargo prefix in capitals", [](TMoverParameters& v) { v.CargoTimer = 1.0; }, "LOAD=coal", 1.0, 1.0, false,
     false, [](const TMoverParameters& v) { EXPECT_EQ(v.CargoAmount, 0); }},
    {"empty name", Nothing, "", 1.0, 1.0, false, false, NoCheck},
};

TEST(ExecuteCommand, EveryRow) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // New vehicles for every row keep a switch, a damage bit or cargo left by one row from
        // affecting the next.
        VehicleSlot slots[2] = {MakeVehicle(1), MakeVehicle(1)};
        CoupleVehicles(slots[0], slots[1], LinkPassesCommands);
        // Any value other than 0 would do. It has to be set after coupling and before the command,
        // so that a timer of exactly 0.0 can only come from the relay.
        slots[1]->CargoTimer = 99.0;
        // The setup runs last, so it can override what MakeVehicle chose, such as the cab side or
        // the main switch.
        c.setup(*slots[0]);
        EXPECT_EQ(ExecuteCommand(*slots[0], c.name, c.a, c.b), c.result);
        EXPECT_EQ(slots[1]->CargoTimer == 0.0, c.relayed) << "relayed to the follower";
        c.check(*slots[0]);
    }
}

// Cargo driven step by step: the command is stored like a relayed one and run
// again once per step by AdvanceCargo.
struct CargoFixture {
    // Cab side 0 and no neighbour: these tests concern one vehicle on its own.
    VehicleSlot vehicle = MakeVehicle(0);

    // Stores the command and runs it once with the timer at 0. That first run has to leave it
    // pending, so cargo set before Start is still untouched afterwards. A failed ASSERT leaves
    // only Start, and the calling test goes on.
    void Start(const std::string& name, double quantity, double rateLimit) {
        ASSERT_TRUE(SetPendingCommand(*vehicle, name, quantity, rateLimit));
        ASSERT_FALSE(RunPendingCommand(*vehicle)) << "nothing is moved before time passes";
    }
};

TEST(Cargo, LoadingCompletesWhenTheQuantityIsPassed) {
    CargoFixture f;
    // Some sand is aboard when coal is loaded, to show that the kind of the last batch names the
    // whole cargo.
    f.vehicle->CargoAmount = 3;
    f.vehicle->CargoKind = "sand";
    f.Start("Load=coal", 10.0, 100.0);
    struct Step {
        std::int32_t amount;
        double remaining;
        bool done;
    };
    // B 100 leaves LoadSpeed 5 as the limit. From 3 units the batches give 8 and 13, with 5 and
    // then 0 remaining. Zero remaining is not the end: the command completes only when the count
    // drops below 0.
    const Step steps[] = {{8, 5.0, false}, {13, 0.0, false}, {15, -2.0, true}};
    // 13 is above MaxLoad 10: the third batch is halved to 2 units. It takes
    // Param1 below 0 and reaches full in the same batch.
    for (const Step& s : steps) {
        EXPECT_EQ(AdvanceCargo(*f.vehicle, 1.0), s.done) << "amount " << s.amount;
        EXPECT_EQ(f.vehicle->CargoAmount, s.amount);
        EXPECT_EQ(f.vehicle->CargoKind, "coal") << "all cargo aboard is relabelled";
        // A completed command is cleared, so its remaining quantity and direction can be compared
        // only while it is pending.
        if (!s.done) {
            EXPECT_EQ(f.vehicle->PendingCommand.Param1, s.remaining);
            EXPECT_EQ(f.vehicle->CargoTransfer, 1);
        }
    }
    EXPECT_EQ(f.vehicle->CargoTransfer, 0);
    // The empty text is what ends the work: later steps find no command to run.
    EXPECT_EQ(f.vehicle->PendingCommand.CommandText, "");
}

TEST(Cargo, LoadingTenUnitsInBatchesOfFiveTakesThreeBatches) {
    CargoFixture f;
    // The high limit keeps halved batches and the full mark out of this test, so that only the
    // quantity can end it.
    f.vehicle->MaxLoad = 100;
    f.Start("Load=coal", 10.0, 100.0);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    // All ten units are aboard and the count stands at exactly 0, but the command is still
    // pending. The next batch takes it to -5 and ends it, which is why 15 units are loaded for a
    // request of 10.
    EXPECT_EQ(f.vehicle->PendingCommand.Param1, 0.0);
    EXPECT_TRUE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 15);
}

TEST(Cargo, LoadingCompletesWhenFull) {
    CargoFixture f;
    f.vehicle->LoadSpeed = 4.0;
    // The quantity of 1000 is far out of reach, so only a full vehicle can end the loading.
    f.Start("Load=sand", 1000.0, 100.0);
    // At 8 the vehicle is not yet above MaxLoad, so a whole batch of 4 takes it to 12. Halves of 2
    // follow. The last one starts at 14, below the full mark of 15, and is not cut to fit, so
    // loading ends at 16.
    const std::int32_t amounts[] = {4, 8, 12, 14, 16};  // halved batches once above MaxLoad 10
    for (std::size_t i = 0; i < std::size(amounts); ++i) {
        // Only the last batch may report completion; an earlier true would mean that the command
        // stopped too soon.
        EXPECT_EQ(AdvanceCargo(*f.vehicle, 1.0), i + 1 == std::size(amounts)) << "batch " << i;
        EXPECT_EQ(f.vehicle->CargoAmount, amounts[i]) << "batch " << i;
    }
    EXPECT_EQ(f.vehicle->CargoTransfer, 0);
}

TEST(Cargo, PartialStepsAccumulateUntilAWholeUnitIsDue) {
    CargoFixture f;
    f.Start("Load=coal", 10.0, 2.0);  // 2 units per second
    // 0.25 s at 2 units per second is half a unit, which only the timer remembers. The second step
    // brings it to 0.5 s and one whole unit. Both times are exact in binary, so the comparisons
    // need no tolerance.
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 0.25));
    EXPECT_EQ(f.vehicle->CargoAmount, 0);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 0.25));
    EXPECT_EQ(f.vehicle->CargoAmount, 1);
    // The time is used up when a batch moves, so the next unit has to be earned from 0 again.
    EXPECT_EQ(f.vehicle->CargoTimer, 0.0);
}

TEST(Cargo, UnloadingCompletesWhenEmpty) {
    CargoFixture f;
    f.vehicle->CargoAmount = 7;
    f.vehicle->CargoKind = "coal";
    // 100 units are more than the vehicle holds, so running empty is what ends the command. At 3
    // units per second the cargo goes 7, 4, 1, and the last batch takes the single unit that is
    // left.
    f.Start("UnLoad=coal", 100.0, 10.0);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 4);
    EXPECT_EQ(f.vehicle->CargoTransfer, -1);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 1);
    EXPECT_TRUE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 0) << "never below empty";
    // An empty vehicle forgets its kind.
    EXPECT_EQ(f.vehicle->CargoKind, "");
    EXPECT_EQ(f.vehicle->CargoTransfer, 0);
    EXPECT_EQ(f.vehicle->PendingCommand.CommandText, "");
}

TEST(Cargo, UnloadingCompletesWhenTheQuantityIsPassed) {
    CargoFixture f;
    f.vehicle->MaxLoad = 100;
    f.vehicle->CargoAmount = 20;
    f.vehicle->CargoKind = "coal";
    // Batches of 3 take the remaining quantity from 5 to 2 and then to -1, which ends the command
    // at the second step. 6 units leave for a request of 5, and 14 of the 20 stay aboard with
    // their kind. MaxLoad is raised above because 20 units would otherwise count as overload and
    // halve the batches.
    f.Start("UnLoad=coal", 5.0, 10.0);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_TRUE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 14);
    EXPECT_EQ(f.vehicle->CargoKind, "coal");
}

TEST(Cargo, OverloadedVehicleUnloadsInHalfBatches) {
    CargoFixture f;
    f.vehicle->CargoAmount = 14;
    f.vehicle->CargoKind = "coal";
    f.Start("UnLoad=coal", 100.0, 10.0);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 13) << "3 · 1 / 2 truncated";
    // Two seconds make 6 units, halved to 3, which brings the cargo to 10. That is no longer above
    // MaxLoad, so the next second takes a whole batch of 3.
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 2.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 10);
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 7) << "full batches again at MaxLoad";
}

TEST(Cargo, CommandRelayedFromALocomotiveAtAGivenPlace) {
    // The locomotive has its cab at side 1, which points the relay at the wagon coupled behind it;
    // the wagon needs no cab of its own.
    VehicleSlot slots[2] = {MakeVehicle(1), MakeVehicle(0)};
    CoupleVehicles(slots[0], slots[1], LinkPassesCommands);
    TMoverParameters& wagon = *slots[1];
    wagon.Position = Vector3{-500.0, 40.0, 0.0};
    // Raised well above B, so that the cab side passed as B is what limits the rate.
    wagon.LoadSpeed = 100.0;
    // The place has to be known before the command runs. Measured from the origin the wagon would
    // be 500 - 14 = 486 away, and the command would end without loading.
    SetCommandPlace(wagon, Vector3{-501.0, 40.0, 9.0});
    // Relayed, B is the locomotive's cab side: 1 unit per second at most.
    EXPECT_FALSE(RelayToNeighbour(*slots[0], "Load=coal", 2.0, 1.0));
    // The false returned by the relay does not mean that the command was lost: it is stored in the
    // wagon, and its place is kept.
    EXPECT_EQ(wagon.PendingCommand.CommandText, "Load=coal");
    EXPECT_EQ(wagon.PendingCommand.Place.X, -501.0);
    // At 1 unit per second the quantity goes from 2 to 1 to 0, and 0 is still pending. The third
    // batch takes it to -1, so 3 units are loaded for a request of 2.
    for (int step = 0; step < 2; ++step) EXPECT_FALSE(AdvanceCargo(wagon, 1.0)) << "step " << step;
    EXPECT_TRUE(AdvanceCargo(wagon, 1.0));
    EXPECT_EQ(wagon.CargoAmount, 3);
    EXPECT_EQ(wagon.PendingCommand.Place.X, 0.0) << "a completed command forgets its place";
}

TEST(Cargo, CommandAwayFromItsPlaceCompletesAtOnce) {
    CargoFixture f;
    f.vehicle->Position = Vector3{100.0, 0.0, 0.0};
    SetCommandPlace(*f.vehicle, Vector3{80.0, 0.0, 0.0});  // gap 20 - 14 = 6
    // Stored directly and not through Start, which also runs the command once and demands that it
    // stays pending.
    ASSERT_TRUE(SetPendingCommand(*f.vehicle, "Load=coal", 10.0, 10.0));
    EXPECT_TRUE(AdvanceCargo(*f.vehicle, 1.0));
    EXPECT_EQ(f.vehicle->CargoAmount, 0);
    EXPECT_EQ(f.vehicle->PendingCommand.CommandText, "");
}

TEST(Cargo, AdvanceWithNothingPending) {
    CargoFixture f;
    EXPECT_FALSE(AdvanceCargo(*f.vehicle, 0.5));
    // Time is counted even when no command is waiting. Storing a command restarts the timer, so
    // this idle time does not count toward its first batch.
    EXPECT_EQ(f.vehicle->CargoTimer, 0.5);
}

// Calls the transfer itself, without a command text and its checks of place, speed and accepted
// kinds. The sign of the rate gives the direction: positive loads, negative unloads.
TEST(Cargo, TransferCargoDirect) {
    struct Case {
        const char* label;
        std::string kind;
        double rate, timer;
        std::int32_t amount;
        // True when the transfer has ended, as in the interpreter; a batch that moved with more to
        // come gives false.
        bool result;
        std::int32_t amountAfter;
        double timerAfter;
    };
    // Rate times timer, cut to whole units, is the batch: 2.5 gives 2, so 4 becomes 6. At 11 the
    // vehicle is above MaxLoad and 5 is halved to 2, giving 13. The timer goes back to 0 only when
    // a batch is moved; an empty kind or less than one unit leaves it alone. The last row needs a
    // limit before the conversion, because 1e300 does not fit a 32-bit integer and the sum must
    // not wrap around.
    const Case cases[] = {
        {"timer 0 moves nothing", "coal", 5.0, 0.0, 4, false, 4, 0.0},
        {"timer 0 moves nothing when unloading", "coal", -5.0, 0.0, 4, false, 4, 0.0},
        {"empty kind", "", 5.0, 1.0, 4, false, 4, 1.0},
        {"below one unit", "coal", 0.9, 1.0, 4, false, 4, 1.0},
        {"loading a batch", "coal", 2.5, 1.0, 4, false, 6, 0.0},
        {"overloaded: half a batch", "coal", 5.0, 1.0, 11, false, 13, 0.0},
        {"unloading past empty", "coal", -5.0, 1.0, 2, true, 0, 0.0},
        {"huge rate saturates", "coal", 1e300, 1.0, 4, true, std::numeric_limits<std::int32_t>::max(), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto v = MakeVehicle(0);
        v->CargoAmount = c.amount;
        v->CargoKind = "coal";
        v->CargoTimer = c.timer;
        // 50 is more than the small batches use up, so "unloading past empty" returns true because
        // the vehicle is empty and not because the quantity has run out.
        v->PendingCommand.Param1 = 50.0;
        EXPECT_EQ(TransferCargo(*v, c.kind, c.rate), c.result);
        EXPECT_EQ(v->CargoAmount, c.amountAfter);
        EXPECT_EQ(v->CargoTimer, c.timerAfter);
    }
}

}  // namespace
