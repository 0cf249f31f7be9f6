// Control operations of one vehicle, the pending command, and the relay of
// commands along chains, rings and a full train of coupled vehicles.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mover/mover.h"

namespace {

// A series-motor vehicle ready to drive: controllers, brake, sand and both
// current thresholds configured, main switch closed.
VehicleSlot MakeVehicle(std::int32_t cabSide) {
    // Callers that don't couple the returned vehicle get one with no neighbours, so an operation
    // called on it acts on that vehicle alone. The cab side decides which way a coupled vehicle
    // relays: 1 to the rear, -1 to the front, 0 not at all.
    auto v = std::make_unique<TMoverParameters>();
    Create(*v, Vector3{}, Vector3{}, 0.0, "unit", "unit", 0, "", cabSide);
    // SelectMaxCurrent and SelectMinCurrent refuse other engine types, so the threshold and relay
    // tests depend on this value.
    v->EngineType = EngineElectricSeriesMotor;
    v->MCPN = 6;
    v->SCPN = 2;
    // Five brake positions leave room for the BrakeCtrl values 3 and 4 used by the relay tests.
    // Tests that need a refusal lower this to 1.
    v->BCPN = 5;
    v->BrakeSystem = BrakeSystemPneumatic;
    v->SandCap = 100;
    v->SandLeft = 50.0;
    v->ImaxLo = 400;
    v->ImaxHi = 600;
    // The selection starts at the low threshold, because a switch to high is accepted only from
    // there. The same holds for IminSelected below.
    v->ImaxSelected = 400;
    v->IminLo = 200;
    v->IminHi = 300;
    v->IminSelected = 200;
    // Closing the main switch needs a SwitchingTimer strictly above this delay: 1.5 is enough, 1.0
    // is not.
    v->SCDelay = 1.0;
    // A vehicle with its main switch open relays nothing, so the relay tests need this closed from
    // the start.
    v->MainSwitchOn = true;
    return v;
}

// Vehicles coupled front to rear in slot order, every link with bit 4.
std::vector<VehicleSlot> MakeTrain(std::size_t count, std::int32_t cabSide, bool ring = false) {
    std::vector<VehicleSlot> train;
    train.reserve(count);  // links point at the slots: they must not move
    for (std::size_t i = 0; i < count; ++i) train.push_back(MakeVehicle(cabSide));
    // Writing the bound as i + 1 < count keeps it correct for a count of 0, where count - 1 would
    // wrap round to a huge unsigned value.
    for (std::size_t i = 0; i + 1 < count; ++i) CoupleVehicles(train[i], train[i + 1], LinkPassesCommands);
    // The last vehicle's rear is joined to the first one's front, which closes the loop. A ring
    // needs a count of at least 1, since the index would wrap otherwise.
    if (ring) CoupleVehicles(train[count - 1], train[0], LinkPassesCommands);
    // Returning the vector moves or elides it, and either way the heap buffer stays where it is.
    // The slot addresses held by the links therefore remain valid in the caller.
    return train;
}

TEST(Controls, DirectionUp) {
    struct Case {
        std::int32_t lever;
        std::uint8_t mcpn, mainPosition;
        bool result;
        std::int32_t leverAfter;
    };
    // The lever moves up one step only when it is below 1, the vehicle has main controller
    // positions and that controller stands at 0. The step is a plain increment, not a jump to a
    // direction: -5 becomes -4.
    const Case cases[] = {
        {-1, 6, 0, true, 0}, {0, 6, 0, true, 1}, {1, 6, 0, false, 1},
        {0, 6, 1, false, 0}, {0, 0, 0, false, 0}, {-5, 6, 0, true, -4},
    };
    for (const Case& c : cases) {
        auto v = MakeVehicle(1);
        v->DirectionLever = c.lever;
        v->MCPN = c.mcpn;
        v->MainControllerPosition = c.mainPosition;
        // The braces turn the 8-bit count into an int, since a stream would print a std::uint8_t
        // as a character.
        EXPECT_EQ(DirectionUp(*v), c.result) << "lever " << c.lever << " mcpn " << int{c.mcpn};
        EXPECT_EQ(v->DirectionLever, c.leverAfter) << "lever " << c.lever;
    }
}

TEST(Controls, SetMainSwitch) {
    struct Case {
        const char* label;
        bool on, wanted;
        double timer;
        std::uint8_t mcpn, mainPosition, secondaryPosition, damage;
        bool result;
    };
    // Closing is checked against the timer, both controllers, the damage bits and the present
    // state. Opening skips the first three: it succeeds with a timer of 0.2, controllers at 3 and
    // 1, and the damage bit that blocks closing. Both directions need main controller positions
    // and a real change of state.
    const Case cases[] = {
        {"close after the delay", false, true, 1.5, 6, 0, 0, 0, true},
        {"close at exactly the delay", false, true, 1.0, 6, 0, 0, 0, false},
        {"close with the main controller up", false, true, 1.5, 6, 1, 0, 0, false},
        {"close with the secondary controller up", false, true, 1.5, 6, 0, 1, 0, false},
        {"close with damage 128", false, true, 1.5, 6, 0, 0, DamageNoMainSwitch | 1, false},
        {"close with other damage", false, true, 1.5, 6, 0, 0, DamageMotor, true},
        {"close without controller", false, true, 1.5, 0, 0, 0, 0, false},
        {"close when closed", true, true, 1.5, 6, 0, 0, 0, false},
        {"open", true, false, 0.2, 6, 3, 1, DamageNoMainSwitch, true},
        {"open without controller", true, false, 0.2, 0, 0, 0, 0, false},
        {"open when open", false, false, 0.2, 6, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto v = MakeVehicle(1);
        v->MainSwitchOn = c.on;
        v->SwitchingTimer = c.timer;
        v->MCPN = c.mcpn;
        v->MainControllerPosition = c.mainPosition;
        v->SecondaryControllerPosition = c.secondaryPosition;
        v->DamageBits = c.damage;
        // The 7 is a marker that differs from both values a successful call writes, 1 on closing
        // and 0 on opening, so a refused call that touched the field would show up.
        v->Security.SecurityStatus = 7;
        // One cue is set beforehand to show that opening adds its own bit to the existing ones
        // instead of overwriting them.
        v->CueBits = CueHard;
        EXPECT_EQ(SetMainSwitch(*v, c.wanted), c.result);
        if (c.result) {
            EXPECT_EQ(v->MainSwitchOn, c.wanted);
            // Each successful switch restarts the timer, so the next closing has to wait out the
            // delay again.
            EXPECT_EQ(v->SwitchingTimer, 0.0);
            EXPECT_EQ(v->Security.SecurityStatus, c.wanted ? 1 : 0);
            EXPECT_EQ(v->CueBits, c.wanted ? CueHard : CueHard | CueMainSwitchOff);
        } else {
            // A refusal must leave no trace: switch, timer, security status and cues all keep
            // their earlier values.
            EXPECT_EQ(v->MainSwitchOn, c.on);
            EXPECT_EQ(v->SwitchingTimer, c.timer);
            EXPECT_EQ(v->Security.SecurityStatus, 7);
            EXPECT_EQ(v->CueBits, CueHard);
        }
    }
}

TEST(Controls, ToggleSanding) {
    struct Case {
        std::int32_t sandCap;
        bool sanding;
        double sandLeft;
        bool result, sandingAfter;
    };
    // A capacity of 0 or less refuses the call and leaves the flag as it was, even when sanding is
    // on. With a positive capacity the call returns true even if there is no sand to start with:
    // off with 0.0 left gives true, yet sanding stays off. Switching off doesn't depend on the
    // sand left.
    const Case cases[] = {
        {0, false, 10.0, false, false}, {-1, true, 10.0, false, true}, {100, true, 10.0, true, false},
        {100, true, 0.0, true, false},  {100, false, 10.0, true, true}, {100, false, 0.0, true, false},
    };
    for (const Case& c : cases) {
        auto v = MakeVehicle(0);
        v->SandCap = c.sandCap;
        v->SandingOn = c.sanding;
        v->SandLeft = c.sandLeft;
        EXPECT_EQ(ToggleSanding(*v), c.result) << "cap " << c.sandCap << " on " << c.sanding << " left " << c.sandLeft;
        EXPECT_EQ(v->SandingOn, c.sandingAfter) << "cap " << c.sandCap << " on " << c.sanding;
    }
}

TEST(Controls, SetEmergencyBrake) {
    struct Case {
        const char* label;
        std::uint8_t brakeSystem, bcpn;
        bool applied, wanted;
        double velocity;
        bool result, appliedAfter;
    };
    // Applying works at any of the speeds tried, but releasing needs the vehicle almost at rest:
    // 0.05 m/s in either direction is accepted and 0.1 m/s is not. The two directions also differ
    // on repetition: applying an applied brake returns false, while releasing a released one
    // returns true.
    const Case cases[] = {
        {"apply", 1, 5, false, true, 10.0, true, true},
        {"apply when applied", 1, 5, true, true, 0.0, false, true},
        {"release at 0.05 m/s", 1, 5, true, false, 0.05, true, false},
        {"release at -0.05 m/s", 1, 5, true, false, -0.05, true, false},
        {"confirm a release at rest", 1, 5, false, false, 0.0, true, false},
        {"release at 0.1 m/s", 1, 5, true, false, 0.1, false, true},
        {"release at -0.1 m/s", 1, 5, true, false, -0.1, false, true},
        {"no brake system", 0, 5, false, true, 0.0, false, false},
        {"no brake positions", 2, 0, false, true, 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto v = MakeVehicle(1);
        v->BrakeSystem = c.brakeSystem;
        v->BCPN = c.bcpn;
        v->EmergencyBrakeOn = c.applied;
        v->Velocity = c.velocity;
        EXPECT_EQ(SetEmergencyBrake(*v, c.wanted), c.result);
        EXPECT_EQ(v->EmergencyBrakeOn, c.appliedAfter);
    }
}

// SelectMaxCurrent and SelectMinCurrent share one table.
TEST(Controls, SelectCurrentThresholds) {
    struct Thresholds {
        const char* name;
        // A function pointer and three member pointers describe one operation, so the same rows
        // run against the Imax and the Imin fields without duplicated code.
        bool (*select)(TMoverParameters&, bool);
        std::int32_t TMoverParameters::*lo;
        std::int32_t TMoverParameters::*hi;
        std::int32_t TMoverParameters::*selected;
    };
    const Thresholds operations[] = {
        {"MaxCurrentSwitch", SelectMaxCurrent, &TMoverParameters::ImaxLo, &TMoverParameters::ImaxHi,
         &TMoverParameters::ImaxSelected},
        {"MinCurrentSwitch", SelectMinCurrent, &TMoverParameters::IminLo, &TMoverParameters::IminHi,
         &TMoverParameters::IminSelected},
    };
    struct Case {
        const char* label;
        std::uint8_t engine;
        std::int32_t lo, hi, selected;
        bool high, result;
        std::int32_t selectedAfter;
    };
    // The selection changes only if it currently equals the opposite threshold and high lies above
    // low. A selection of 15 between 10 and 20 is refused, and so is going high from 30 to 20.
    // Every refusal keeps the selected value.
    const Case cases[] = {
        {"low to high", 3, 10, 20, 10, true, true, 20},
        {"high again", 3, 10, 20, 20, true, false, 20},
        {"high to low", 3, 10, 20, 20, false, true, 10},
        {"low again", 3, 10, 20, 10, false, false, 10},
        {"selected is neither", 3, 10, 20, 15, true, false, 15},
        {"equal thresholds", 3, 20, 20, 20, false, false, 20},
        {"high below low", 3, 30, 20, 30, true, false, 30},
        {"not a series motor", 1, 10, 20, 10, true, false, 10},
    };
    for (const Thresholds& op : operations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ": " + c.label);
            auto v = MakeVehicle(0);
            v->EngineType = c.engine;
            (*v).*op.lo = c.lo;
            (*v).*op.hi = c.hi;
            (*v).*op.selected = c.selected;
            EXPECT_EQ(op.select(*v, c.high), c.result);
            EXPECT_EQ((*v).*op.selected, c.selectedAfter);
        }
    }
}

TEST(PendingCommand, StoredUnlessTheSameIsPending) {
    auto v = MakeVehicle(0);
    // Place is filled in before the store to show that SetPendingCommand writes only the text and
    // the two parameters.
    v->PendingCommand.Place = Vector3{1.0, 2.0, 3.0};
    v->CargoTimer = 5.0;
    EXPECT_TRUE(SetPendingCommand(*v, "MainCtrl", 2.0, 1.0));
    EXPECT_EQ(v->PendingCommand.CommandText, "MainCtrl");
    EXPECT_EQ(v->PendingCommand.Param1, 2.0);
    EXPECT_EQ(v->PendingCommand.Param2, 1.0);
    EXPECT_EQ(v->PendingCommand.Place.Y, 2.0) << "Place is kept";
    EXPECT_EQ(v->CargoTimer, 0.0);

    v->CargoTimer = 5.0;
    // Name and both values match what is pending, so nothing is stored. The relay relies on this
    // refusal to stop a command that comes round to a vehicle still holding it.
    EXPECT_FALSE(SetPendingCommand(*v, "MainCtrl", 2.0, 1.0));
    EXPECT_EQ(v->CargoTimer, 5.0) << "a refused store keeps the cargo timer";

    struct Case {
        const char* name;
        double value1, value2;
    };
    // Each row differs from the pending command in just one part, and one difference is enough for
    // a new store. The first row shows that names are compared with regard to case.
    const Case differing[] = {{"mainctrl", 2.0, 1.0}, {"MainCtrl", 2.5, 1.0}, {"MainCtrl", 2.0, -1.0}};
    for (const Case& c : differing) {
        // A successful store overwrites the pending command, so the baseline is put back before
        // each row.
        v->PendingCommand = TCommand{"MainCtrl", 2.0, 1.0, Vector3{}};
        EXPECT_TRUE(SetPendingCommand(*v, c.name, c.value1, c.value2)) << c.name << " " << c.value1 << " " << c.value2;
    }
}

TEST(PendingCommand, NaNValuesCountAsTheSameCommand) {
    auto v = MakeVehicle(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is not equal to itself, so a plain comparison would take every repeat for a new command.
    // A command with such a value could then circle a ring without end.
    EXPECT_TRUE(SetPendingCommand(*v, "MainCtrl", nan, 1.0));
    EXPECT_FALSE(SetPendingCommand(*v, "MainCtrl", nan, 1.0));
}

TEST(PendingCommand, RunEmptiesOnlyACompletedCommand) {
    auto v = MakeVehicle(0);
    EXPECT_FALSE(RunPendingCommand(*v)) << "nothing pending";

    v->PendingCommand = TCommand{"SetDamage", 8.0, 1.0, Vector3{4.0, 5.0, 6.0}};
    // The command sets damage bit 8 and completes, after which the whole record is reset, Place
    // included, although storing a command leaves Place alone.
    EXPECT_TRUE(RunPendingCommand(*v));
    EXPECT_EQ(v->DamageBits & 8, 8);
    EXPECT_EQ(v->PendingCommand.CommandText, "");
    EXPECT_EQ(v->PendingCommand.Param1, 0.0);
    EXPECT_EQ(v->PendingCommand.Param2, 0.0);
    EXPECT_EQ(v->PendingCommand.Place.X, 0.0);
    EXPECT_EQ(v->PendingCommand.Place.Y, 0.0);
    EXPECT_EQ(v->PendingCommand.Place.Z, 0.0);

    v->PendingCommand = TCommand{"SetDamage", 8.0, 1.0, Vector3{4.0, 5.0, 6.0}};  // bit already set: refused
    // A refused command stays pending with all its fields. That keeps it available for another
    // run, but also means that an identical command is not stored again.
    EXPECT_FALSE(RunPendingCommand(*v));
    EXPECT_EQ(v->PendingCommand.CommandText, "SetDamage");
    EXPECT_EQ(v->PendingCommand.Place.Z, 6.0);
}

// Three vehicles coupled front (0) to rear (2). The command starts at the end
// its cab side points away from, so it has to cross both links.
TEST(Relay, ChainOfThree) {
    struct Case {
        const char* label;
        std::int32_t cabSide;
        bool firstLinkPasses, secondLinkPasses;
        // Zero marks a vehicle the command did not reach. In the row forwards with the second link
        // closed to commands, vehicle 2 starts and vehicles 0 and 1 keep lever 0.
        std::int32_t levers[3];  // DirectionLever after DirectionUp on the starting vehicle
    };
    const Case cases[] = {
        {"rearwards, both links pass", 1, true, true, {1, 1, 1}},
        {"rearwards, first link without bit 4", 1, false, true, {1, 0, 0}},
        {"rearwards, second link without bit 4", 1, true, false, {1, 1, 0}},
        {"forwards, both links pass", -1, true, true, {1, 1, 1}},
        {"forwards, second link without bit 4", -1, true, false, {0, 0, 1}},
        {"forwards, first link without bit 4", -1, false, true, {0, 1, 1}},
        {"no cab", 0, true, true, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto train = MakeTrain(3, c.cabSide);
        // MakeTrain has already coupled these pairs. Coupling them again replaces the link bits,
        // and bit 1 keeps the vehicles linked when the command bit is absent.
        CoupleVehicles(train[0], train[1], c.firstLinkPasses ? LinkPassesCommands | 1 : 1);
        CoupleVehicles(train[1], train[2], c.secondLinkPasses ? LinkPassesCommands | 1 : 1);
        const std::size_t start = c.cabSide < 0 ? 2 : 0;
        // The result reports the starting vehicle's own lever. It is true even in the row without
        // a cab, where nothing can be relayed.
        EXPECT_TRUE(DirectionUp(*train[start]));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(train[i]->DirectionLever, c.levers[i]) << "vehicle " << i;
            EXPECT_EQ(train[i]->PendingCommand.CommandText, "") << "vehicle " << i;
        }
    }
}

TEST(Relay, ResultOfRelayToNeighbour) {
    struct Case {
        const char* label;
        double cabSide;
        bool senderOn, linkPasses, neighbourRefuses;
        bool result, delivered;
    };
    // True does not always mean delivered. A link without the command bit or a missing neighbour
    // counts as success with nothing done, while a missing cab side, an open switch at the sender
    // or a refusal by the neighbour gives false.
    const Case cases[] = {
        {"delivered and completed", 1.0, true, true, false, true, true},
        {"delivered, refused there", 1.0, true, true, true, false, true},
        {"no cab side", 0.0, true, true, false, false, false},
        {"sender's switch open", 1.0, false, true, false, false, false},
        {"link without bit 4", 1.0, true, false, false, true, false},
        {"no neighbour on the front", -1.0, true, true, false, true, false},
        {"cab side 0.3 counts as rear", 0.3, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both vehicles have cab side 0, so the direction comes only from the argument passed to
        // RelayToNeighbour, and the receiver has no cab side to pass the command on with.
        auto train = MakeTrain(2, 0);
        if (!c.linkPasses) CoupleVehicles(train[0], train[1], 1);
        train[0]->MainSwitchOn = c.senderOn;
        // With one brake position the setting 3 is out of reach and is refused; with five it is
        // accepted.
        train[1]->BCPN = c.neighbourRefuses ? 1 : 5;
        EXPECT_EQ(RelayToNeighbour(*train[0], "BrakeCtrl", 3.0, c.cabSide), c.result);
        EXPECT_EQ(train[1]->BrakeCtrlSetting, c.delivered && !c.neighbourRefuses ? 3 : 0);
        // Only a delivered and refused command remains on the neighbour. A completed one is
        // cleared, and an undelivered one was never stored.
        EXPECT_EQ(train[1]->PendingCommand.CommandText, c.delivered && c.neighbourRefuses ? "BrakeCtrl" : "");
    }
}

TEST(Relay, SameCommandPendingIsNotRunAgain) {
    auto train = MakeTrain(2, 1);
    train[1]->BCPN = 1;  // refuses BrakeCtrl 3: it stays pending
    EXPECT_FALSE(RelayToNeighbour(*train[0], "BrakeCtrl", 3.0, 1.0));
    // The setting would be accepted from here on, so a value still at 0 below proves that the
    // repeat was not run, rather than refused a second time.
    train[1]->BCPN = 5;
    train[1]->CargoTimer = 2.0;
    // The identical command is already pending, so the store is refused and the run is skipped,
    // but the relay still reports success. The cargo timer stays at 2.0 because only a real store
    // resets it.
    EXPECT_TRUE(RelayToNeighbour(*train[0], "BrakeCtrl", 3.0, 1.0));
    EXPECT_EQ(train[1]->BrakeCtrlSetting, 0) << "not run again";
    EXPECT_EQ(train[1]->CargoTimer, 2.0);
    // The value 4 differs from the pending 3, so this command replaces the stuck one and runs at
    // once.
    EXPECT_TRUE(RelayToNeighbour(*train[0], "BrakeCtrl", 4.0, 1.0));
    EXPECT_EQ(train[1]->BrakeCtrlSetting, 4);
}

TEST(Relay, MainSwitchOpeningStopsAtTheNextVehicle) {
    auto train = MakeTrain(3, 1);
    EXPECT_TRUE(SetMainSwitch(*train[0], false));
    EXPECT_FALSE(train[0]->MainSwitchOn);
    EXPECT_FALSE(train[1]->MainSwitchOn);
    EXPECT_TRUE(train[2]->MainSwitchOn) << "the opened vehicle cannot relay any further";
    // Vehicle 1 opened its switch but could not pass the command on, so the command did not
    // complete and stays pending with the value for open.
    EXPECT_EQ(train[1]->PendingCommand.CommandText, "MainSwitch");
    EXPECT_EQ(train[1]->PendingCommand.Param1, 0.0);

    // Vehicle 2 was not reached by the opening. It is opened by hand so that the closing below has
    // something to change there.
    train[2]->MainSwitchOn = false;
    // The opening reset the starter's timer to 0, and closing needs more than the delay of 1.0.
    train[0]->SwitchingTimer = 2.0;
    // The closing command has another value than the opening one still pending on vehicle 1, so it
    // replaces it. Every switch is closed when a vehicle relays, which lets the command complete
    // along the whole train.
    EXPECT_TRUE(SetMainSwitch(*train[0], true));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(train[i]->MainSwitchOn) << "vehicle " << i;
        EXPECT_EQ(train[i]->PendingCommand.CommandText, "") << "vehicle " << i;
    }
}

TEST(Relay, OperationsRelayWithTheirOwnCabSide) {
    auto train = MakeTrain(3, 1);
    EXPECT_TRUE(ToggleSanding(*train[0]));
    EXPECT_TRUE(SelectMaxCurrent(*train[0], true));
    EXPECT_TRUE(SelectMinCurrent(*train[0], true));
    // One call on the first vehicle is enough for each operation. The values 600 and 300 are the
    // high thresholds set in MakeVehicle.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(train[i]->SandingOn) << "vehicle " << i;
        EXPECT_EQ(train[i]->ImaxSelected, 600) << "vehicle " << i;
        EXPECT_EQ(train[i]->IminSelected, 300) << "vehicle " << i;
    }
    EXPECT_TRUE(SelectMaxCurrent(*train[0], false));
    EXPECT_EQ(train[2]->ImaxSelected, 400);

    // The middle vehicle's cab faces the front: it sends the sanding back.
    auto other = MakeTrain(3, 1);
    // A relayed command goes on by the receiver's cab side, not the sender's. Vehicle 1 therefore
    // sends it towards vehicle 0, and vehicle 2 never hears of it.
    other[1]->CabSide = -1;
    EXPECT_TRUE(ToggleSanding(*other[0]));
    EXPECT_FALSE(other[2]->SandingOn);
}

// A ring: the relay comes back to the vehicle that started it, which runs the
// command once more; the next vehicle still holds it pending, so it ends.
TEST(Relay, RingEnds) {
    auto ring = MakeTrain(3, 1, true);
    // The second run on the starter must not add another step: every lever ends at 1, and the
    // command completes everywhere.
    EXPECT_TRUE(DirectionUp(*ring[0]));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ring[i]->DirectionLever, 1) << "vehicle " << i;
        EXPECT_EQ(ring[i]->PendingCommand.CommandText, "") << "vehicle " << i;
    }

    auto sanding = MakeTrain(3, 1, true);
    // Vehicles 0, 1 and 2 switch on in turn, then vehicle 0 runs again and switches off. Its next
    // relay finds the command still pending on vehicle 1 and stops there. The pending commands are
    // cleared only as the nested calls return.
    EXPECT_TRUE(ToggleSanding(*sanding[0]));
    EXPECT_FALSE(sanding[0]->SandingOn) << "the starter toggles again when the command comes round";
    EXPECT_TRUE(sanding[1]->SandingOn);
    EXPECT_TRUE(sanding[2]->SandingOn);

    // Both directions at once: every vehicle's cab faces another way.
    auto mixed = MakeTrain(4, 1, true);
    // Vehicles 0 and 1 now face each other, as do 2 and 3, so a command bounces within a pair
    // instead of going round. What matters is that both calls return.
    mixed[1]->CabSide = -1;
    mixed[3]->CabSide = -1;
    EXPECT_TRUE(ToggleSanding(*mixed[0]));
    EXPECT_TRUE(ToggleSanding(*mixed[2]));
}

TEST(Relay, RingEndsWithNaNValue) {
    auto ring = MakeTrain(5, 1, true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(RelayToNeighbour(*ring[0], "ScndCtrl", nan, 1.0));
    // The front neighbour of vehicle 0 is vehicle 4, through the closing link of the ring. Vehicle
    // 4 has cab side 1 and sends the command rearwards to vehicle 0 and on, so the vehicle the
    // relay started from reaches position 2 as well.
    EXPECT_TRUE(RelayToNeighbour(*ring[0], "MainCtrl", 2.0, nan));  // NaN cab side relays through the front
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ring[i]->MainControllerPosition, 2) << "vehicle " << i;
        EXPECT_EQ(ring[i]->PendingCommand.CommandText, "") << "vehicle " << i;
    }
}

// 31 vehicles (a full set of slots): each runs a relayed command exactly once,
// so the nesting is a few calls per vehicle. Sanding toggles on every run, so
// a vehicle that ran twice would show sanding off.
TEST(Relay, ThirtyOneVehicleTrain) {
    constexpr std::size_t Count = 31;
    auto train = MakeTrain(Count, 1);
    EXPECT_TRUE(ToggleSanding(*train[0]));
    EXPECT_TRUE(DirectionUp(*train[0]));
    // This call bypasses the starter's own operation and goes straight to its neighbour. Vehicle 0
    // thus keeps main controller position 0, while the other 30 move to 3.
    EXPECT_TRUE(RelayToNeighbour(*train[0], "MainCtrl", 3.0, 1.0));
    for (std::size_t i = 0; i < Count; ++i) {
        EXPECT_TRUE(train[i]->SandingOn) << "vehicle " << i;
        EXPECT_EQ(train[i]->DirectionLever, 1) << "vehicle " << i;
        EXPECT_EQ(train[i]->MainControllerPosition, i == 0 ? 0 : 3) << "vehicle " << i;
        EXPECT_EQ(train[i]->PendingCommand.CommandText, "") << "vehicle " << i;
    }

    // From the rear forwards, the cab facing the front.
    auto reverse = MakeTrain(Count, -1);
    // The start is the last slot, since cab side -1 sends commands towards slot 0.
    EXPECT_TRUE(ToggleSanding(*reverse[Count - 1]));
    for (std::size_t i = 0; i < Count; ++i) EXPECT_TRUE(reverse[i]->SandingOn) << "vehicle " << i;

    // A ring of 31: every vehicle other than the starter runs once.
    auto ring = MakeTrain(Count, 1, true);
    EXPECT_TRUE(ToggleSanding(*ring[0]));
    // The starter ran twice, once by the call and once when the command came round, so its sanding
    // is off again.
    EXPECT_FALSE(ring[0]->SandingOn);
    for (std::size_t i = 1; i < Count; ++i) EXPECT_TRUE(ring[i]->SandingOn) << "vehicle " << i;
}

}  // namespace
