// Coupler forces between two linked vehicles, the geometric helpers, and
// train assembly (linking and unlinking slots).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mover/mover.h"

namespace {

// Both bodies have this length, so the gap between two vehicles on the X axis is the distance of
// their centres less 20.
constexpr double BodyLength = 20.0;

VehicleSlot MakeVehicle(double x) {
    auto vehicle = std::make_unique<TMoverParameters>();
    Create(*vehicle, Vector3{x, 0.0, 0.0}, Vector3{}, 0.0, "wagon", "wagon", 0, "", 0);
    // The middle value is the length, the only dimension the gap calculation reads.
    vehicle->Dimensions = BodySize{3.0, BodyLength, 4.0};
    return vehicle;
}

// Two vehicles: `self` is the one whose coupler on `side` is computed, `other`
// sits on that side of it, linked both ways (self's side with other's
// opposite side) with the given LinkBits and the bodies `gap` metres apart.
struct Pair {
    // The links hold the addresses of these two slots, not of the vehicles inside them. A Pair
    // must therefore stay where it was built, because moving it would leave both links pointing at
    // the old members.
    VehicleSlot self;
    VehicleSlot other;
    std::int32_t side = 0;

    Pair(std::int32_t side_, double gap, std::uint8_t linkBits) : side(side_) {
        // Side 0 faces +X: the neighbour ahead; side 1 the neighbour behind.
        const double distance = BodyLength + gap;
        // Both slots are filled before the coupling below, since CoupleVehicles does not link an
        // empty slot.
        self = MakeVehicle(0.0);
        other = MakeVehicle(side == 0 ? distance : -distance);
        // CoupleVehicles takes the vehicle in front first and joins its rear, side 1, to the
        // front, side 0, of the second. With side 0 the neighbour is ahead and so has to be the
        // first argument.
        if (side == 0) {
            CoupleVehicles(other, self, linkBits);
        } else {
            CoupleVehicles(self, other, linkBits);
        }
    }
    CouplerParams& Own() { return self->CouplerPair[static_cast<std::size_t>(side)]; }
    CouplerParams& Mate() { return other->CouplerPair[static_cast<std::size_t>(OppositeSide(side))]; }
    double Force() { return ComputeCouplerForce(*self, side, 0.01); }
    // Only the neighbour is moved. The Gap recorded by the last force call stays as it was, which
    // lets the next call see a change from contact to stretch or back.
    void SetGap(double gap) {
        const double distance = BodyLength + gap;
        other->Position.X = side == 0 ? distance : -distance;
    }
};

TEST(CouplerGeometry, GapIsHorizontalDistanceLessHalfLengths) {
    struct Case {
        Vector3 a, b;
        double lengthC, lengthD, expected;
    };
    // The distance is measured between centres in X and Y, so coinciding centres give -20: a
    // negative gap means that the bodies overlap. The row with Z values has distance 10, less 3
    // and 3, which leaves 4.
    const Case cases[] = {
        {{0, 0, 0}, {20, 0, 0}, 20, 20, 0.0},
        {{0, 0, 0}, {0, 0, 0}, 20, 20, -20.0},
        {{1, 1, 0}, {4, 5, 0}, 2, 4, 2.0},        // distance 5 less 1 and 2
        {{0, 0, -7}, {0, 10, 30}, 6, 6, 4.0},     // Z is ignored
        {{-3, 0, 0}, {-13, 0, 0}, 0, 0, 10.0},
    };
    for (const Case& c : cases) {
        // The other two dimensions are given odd and unequal values, so a calculation that read
        // one of them instead of the length would miss the expected gap.
        const BodySize bodyC{99.0, c.lengthC, 99.0};
        const BodySize bodyD{1.0, c.lengthD, 1.0};
        EXPECT_DOUBLE_EQ(CouplerGap(c.a, c.b, bodyC, bodyD), c.expected)
            << "a=(" << c.a.X << "," << c.a.Y << ") b=(" << c.b.X << "," << c.b.Y << ")";
    }
}

TEST(CouplerGeometry, SideHelpers) {
    struct Case {
        std::int32_t side, opposite;
        double sign;
    };
    // The sign gives the direction of the push from a compressed buffer: negative at the front,
    // positive at the rear. A side other than 0 and 1 comes back unchanged and has sign 0.
    const Case cases[] = {{0, 1, -1.0}, {1, 0, 1.0}, {2, 2, 0.0}, {-1, -1, 0.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(OppositeSide(c.side), c.opposite) << "side " << c.side;
        EXPECT_EQ(SideSign(c.side), c.sign) << "side " << c.side;
    }
}

// Spring and damper forces, overstress and what the mating coupler receives.
TEST(CouplerForce, SpringsDampingAndOverstress) {
    // The spring force is the gap times the mean stiffness of both couplers. Compression by 0.05
    // gives 0.05 · 6e6 = 300000, and a stretch of 0.01 gives 0.01 · 5e6 = 50000. Compression
    // pushes the vehicle away from its neighbour and stretch pulls it closer, so the sign turns
    // with both the side and the kind of load.
    struct Case {
        const char* label;
        std::int32_t side;
        double gap;
        std::uint8_t linkBits;
        double selfVelocity, otherVelocity;
        double expected;
        bool overstressed;
    };
    // Stiffness: kB 4e6 / 8e6 (mean 6e6), kC 3e6 / 7e6 (mean 5e6). Damping:
    // own beta 0.5, FmaxB 1e5, FmaxC 2e5; the neighbour's beta 0.1, FmaxB
    // 3e5, FmaxC 4e5. Travel limits 0.125 + 0.125 on both springs.
    const Case cases[] = {
        {"compressed, front", 0, -0.05, 0, 0.0, 0.0, -300000.0, false},
        {"compressed, rear", 1, -0.05, 0, 0.0, 0.0, 300000.0, false},
        {"compressed coupled, rear", 1, -0.05, 3, 0.0, 0.0, 300000.0, false},
        {"stretched coupled, front", 0, 0.01, 4, 0.0, 0.0, 50000.0, false},
        {"stretched coupled, rear", 1, 0.01, 4, 0.0, 0.0, -50000.0, false},
        {"apart, not coupled", 1, 0.01, 0, 1.0, 0.0, 0.0, false},
        {"touching exactly, moving", 1, 0.0, 4, 1.0, 0.0, 0.0, false},
        // Uncoupled damping uses only this vehicle's beta and limits:
        // 300000 - (1e5 + 2e5) · 0.2 · 0.5.
        {"compressed, damped by own values", 1, -0.05, 0, 0.7, 0.5, 300000.0 - 30000.0, false},
        // Coupled damping: beta (0.5 + 0.1) / 2, G (1e5 + 2e5 + 3e5 + 4e5) / 2.
        {"stretched coupled, damped by both", 0, 0.01, 1, -0.2, 0.0, 50000.0 + 5e5 * 0.2 * 0.3, false},
        {"buffer travel at the summed limit", 1, -0.25, 0, 0.0, 0.0, 1500000.0, false},
        {"buffer travel beyond the summed limit", 1, -0.26, 0, 0.0, 0.0, 1560000.0, true},
        {"coupler stretch at the summed limit", 1, 0.25, 1, 0.0, 0.0, -1250000.0, false},
        {"coupler stretch beyond the summed limit", 0, 0.26, 1, 0.0, 0.0, 1300000.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Pair pair(c.side, c.gap, c.linkBits);
        CouplerParams& own = pair.Own();
        CouplerParams& mate = pair.Mate();
        // The two couplers get different values throughout, so using one side's value where the
        // mean or the sum is needed changes the result.
        own.kB = 4e6;
        mate.kB = 8e6;
        own.kC = 3e6;
        mate.kC = 7e6;
        own.beta = 0.5;
        own.FmaxB = 1e5;
        own.FmaxC = 2e5;
        mate.beta = 0.1;
        mate.FmaxB = 3e5;
        mate.FmaxC = 4e5;
        // The limits add up to 0.25. These numbers are exact in binary, so the rows at the limit
        // test the strict comparison and not rounding: a gap of 0.25 passes, 0.26 is overstressed.
        own.DmaxB = own.DmaxC = 0.125;
        mate.DmaxB = mate.DmaxC = 0.125;
        own.Overstressed = !c.overstressed;  // cleared or set afresh by every call
        own.Gap = 0.0;  // no previous contact or stretch: no cue
        // The 123 is a marker no row would produce, which shows whether the call wrote to the
        // mating coupler.
        mate.LinkForce = 123.0;
        pair.self->Velocity = c.selfVelocity;
        pair.other->Velocity = c.otherVelocity;

        const double force = pair.Force();
        EXPECT_NEAR(force, c.expected, 1e-3);
        EXPECT_EQ(own.Overstressed, c.overstressed);
        if (c.linkBits != 0) {
            EXPECT_NEAR(mate.LinkForce, -c.expected, 1e-3) << "mating coupler shows the opposite force";
        } else {
            EXPECT_EQ(mate.LinkForce, 123.0) << "an uncoupled neighbour receives nothing";
        }
        // Uncoupled vehicles that don't touch take an early way out: no force, no recorded gap,
        // and one more idle step on the vehicle. Contact or any link bit leads to the full
        // calculation and leaves the counter alone.
        if (c.linkBits == 0 && c.gap > 0.0) {
            EXPECT_EQ(own.Gap, 0.0) << "gap is not recorded while apart";
            EXPECT_EQ(pair.self->LinkIdleSteps, 1);
        } else {
            EXPECT_NEAR(own.Gap, c.gap, 1e-9);
            EXPECT_EQ(pair.self->LinkIdleSteps, 0);
        }
        // Even the uncoupled row pressed beyond the limit stays uncoupled, because the coupler
        // kind is left as Create sets it. Coupling by pressure needs the automatic kind.
        EXPECT_EQ(own.LinkBits, c.linkBits);
        EXPECT_EQ(pair.self->CueBits, 0);
    }
}

TEST(CouplerForce, AutomaticCouplerCouplesWhenBuffedBeyondTheLimit) {
    struct Case {
        const char* label;
        std::uint8_t kind;
        double gap;
        bool couples;
    };
    // The travel limits are not set here, so they come from Create. The rows lie just either side
    // of a summed travel of 0.2.
    const Case cases[] = {
        {"automatic beyond the summed travel", CouplerAutomatic, -0.21, true},
        {"automatic within the summed travel", CouplerAutomatic, -0.19, false},
        {"screw coupler beyond the summed travel", CouplerScrew, -0.21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Pair pair(1, c.gap, 0);
        pair.Own().CouplerKind = c.kind;
        // Equal stiffness makes the mean 1e6, so a gap of -0.21 gives a force of 210000 on the
        // rear side.
        pair.Own().kB = pair.Mate().kB = 1e6;
        pair.Mate().LinkForce = 123.0;
        const double force = pair.Force();
        EXPECT_NEAR(force, -1e6 * c.gap, 1e-3);
        EXPECT_EQ(pair.Own().LinkBits, c.couples ? 1 : 0);
        // Overstress depends on the travel alone. The screw coupler at -0.21 is overstressed too
        // but does not couple.
        EXPECT_EQ(pair.Own().Overstressed, c.gap < -0.2);
        EXPECT_EQ(pair.Mate().LinkBits, 0) << "only this side couples";
        // The link bits are set before the force is handed over, so the neighbour receives the
        // opposite force in the very call that couples.
        EXPECT_EQ(pair.Mate().LinkForce, c.couples ? -force : 123.0);
    }
}

TEST(CouplerForce, IdleLinkIsDroppedOnCall1001) {
    Pair pair(1, 1.0, 0);
    // The link has to survive exactly 1000 calls, with each one counted. The fatal assertions stop
    // at the first wrong call instead of reporting every later one.
    for (int call = 1; call <= 1000; ++call) {
        ASSERT_EQ(pair.Force(), 0.0);
        ASSERT_EQ(pair.self->LinkIdleSteps, call);
    }
    ASSERT_NE(pair.Own().Neighbour, nullptr);
    ASSERT_NE(pair.Mate().Neighbour, nullptr);
    EXPECT_EQ(pair.Force(), 0.0);
    // The drop clears both ends in one call, so neither vehicle keeps a pointer to the other, and
    // the counter starts again at 0.
    EXPECT_EQ(pair.Own().Neighbour, nullptr);
    EXPECT_EQ(pair.Mate().Neighbour, nullptr);
    EXPECT_EQ(pair.self->LinkIdleSteps, 0);
}

TEST(CouplerForce, IdleCounterIsSharedByBothSidesAndNotResetOnContact) {
    // The neighbours stand 21 m away on either side, which leaves a gap of 1 m at both ends of the
    // middle vehicle.
    auto ahead = MakeVehicle(21.0);
    auto middle = MakeVehicle(0.0);
    auto behind = MakeVehicle(-21.0);
    CoupleVehicles(ahead, middle, 0);
    CoupleVehicles(middle, behind, 0);
    // The counter belongs to the vehicle and not to a side, so 500 rounds over two sides use up
    // all 1000 permitted steps.
    for (int call = 0; call < 500; ++call) {
        ComputeCouplerForce(*middle, 0, 0.01);
        ComputeCouplerForce(*middle, 1, 0.01);
    }
    EXPECT_EQ(middle->LinkIdleSteps, 1000);
    // The gap ahead becomes 19.5 - 20 = -0.5, while the gap behind grows to 2.5. Only the rear
    // side is still idle.
    middle->Position.X = 1.5;  // touches the vehicle ahead: not counted, not reset
    ComputeCouplerForce(*middle, 0, 0.01);
    EXPECT_EQ(middle->LinkIdleSteps, 1000);
    ComputeCouplerForce(*middle, 1, 0.01);  // call 1001 while apart
    // The link dropped is the one on the side being computed when the limit is passed, whichever
    // side ran up the count.
    EXPECT_EQ(middle->CouplerPair[1].Neighbour, nullptr);
    EXPECT_EQ(behind->CouplerPair[0].Neighbour, nullptr);
    EXPECT_EQ(middle->CouplerPair[0].Neighbour, &ahead) << "the other side keeps its link";
    EXPECT_EQ(middle->LinkIdleSteps, 0);
}

TEST(CouplerForce, FarNeighbourIsDroppedAtOnce) {
    struct Case {
        double gap;
        bool dropped;
    };
    // A gap of 406 m drops the link without waiting for the idle limit and without counting a
    // step. At 405 m the link is kept and the call counts as an ordinary idle one.
    const Case cases[] = {{406.0, true}, {405.0, false}};
    for (const Case& c : cases) {
        Pair pair(0, c.gap, 0);
        EXPECT_EQ(pair.Force(), 0.0);
        EXPECT_EQ(pair.Own().Neighbour == nullptr, c.dropped) << "gap " << c.gap;
        EXPECT_EQ(pair.Mate().Neighbour == nullptr, c.dropped) << "gap " << c.gap;
        EXPECT_EQ(pair.self->LinkIdleSteps, c.dropped ? 0 : 1) << "gap " << c.gap;
    }
}

TEST(CouplerForce, CoupledPairIsNeverDropped) {
    // The gap of 500 m is beyond the distance that drops an uncoupled neighbour, but a link bit
    // keeps the pair together and the coupler simply pulls: 500 · 1.0, negative at the rear.
    Pair pair(1, 500.0, 1);
    pair.Own().kC = pair.Mate().kC = 1.0;
    EXPECT_NEAR(pair.Force(), -500.0, 1e-9);
    EXPECT_NE(pair.Own().Neighbour, nullptr);
    EXPECT_EQ(pair.self->LinkIdleSteps, 0);
}

TEST(CouplerForce, CuesOnBufferContactAndCouplerStretch) {
    struct Case {
        const char* label;
        double before, after;  // gap of the previous and of this call
        std::uint8_t linkBits;
        double relativeSpeed;
        std::uint8_t cuesBefore, cuesAfter;
    };
    // A cue needs the gap to change sign between two calls, and a previous gap of exactly 0 counts
    // as neither contact nor stretch. The size of the relative speed decides, not its direction:
    // 0.3 m/s is enough for the contact cue, and 0.6 m/s adds the hard one. Stretching already
    // gives a cue at 0.05 m/s but needs a coupled link. A cue still set suppresses both itself and
    // the hard bit.
    const Case cases[] = {
        {"closing at 0.6 m/s", 0.01, -0.01, 1, 0.6, 0, CueBufferContact | CueHard},
        {"closing at 0.3 m/s", 0.01, -0.01, 1, 0.3, 0, CueBufferContact},
        {"closing at 0.03 m/s", 0.01, -0.01, 1, 0.03, 0, 0},
        {"closing at -0.6 m/s", 0.01, -0.01, 1, -0.6, 0, CueBufferContact | CueHard},
        {"closing again while the contact cue is set", 0.01, -0.01, 1, 0.6, CueBufferContact, CueBufferContact},
        {"closing from a gap of exactly 0", 0.0, -0.01, 1, 0.6, 0, 0},
        {"stretching at 0.6 m/s", -0.01, 0.01, 1, 0.6, 0, CueCouplerStretch | CueHard},
        {"stretching at 0.05 m/s", -0.01, 0.01, 1, 0.05, 0, CueCouplerStretch},
        {"stretching at 0.005 m/s", -0.01, 0.01, 1, 0.005, 0, 0},
        {"stretching again while the stretch cue is set", -0.01, 0.01, 1, 0.6, CueCouplerStretch,
         CueCouplerStretch},
        {"parting without coupling", -0.01, 0.01, 0, 0.6, 0, 0},
        {"staying compressed", -0.02, -0.01, 1, 0.6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Pair pair(1, c.before, c.linkBits);
        // The earlier gap is written directly in place of a first force call, and the neighbour is
        // then moved to the new gap.
        pair.Own().Gap = c.before;
        pair.SetGap(c.after);
        pair.self->CueBits = c.cuesBefore;
        pair.self->Velocity = c.relativeSpeed;
        pair.Force();
        EXPECT_EQ(pair.self->CueBits, c.cuesAfter);
    }
}

TEST(CouplerForce, CuesFollowTheGapAcrossCalls) {
    Pair pair(0, 0.02, 1);
    pair.self->Velocity = -0.6;  // closing onto the vehicle ahead
    pair.Force();                // stretched: records the gap, no cue yet
    EXPECT_EQ(pair.self->CueBits, 0);
    pair.SetGap(-0.02);
    pair.Force();
    EXPECT_EQ(pair.self->CueBits, CueBufferContact | CueHard);
    // A cue bit stays set until someone clears it, so without this line the contact bits would
    // still be there in the comparison below.
    pair.self->CueBits = 0;
    pair.SetGap(0.02);
    pair.Force();
    EXPECT_EQ(pair.self->CueBits, CueCouplerStretch | CueHard);
}

TEST(CouplerForce, LinkToEmptySlotOrBadSideGivesNoForce) {
    auto vehicle = MakeVehicle(0.0);
    VehicleSlot empty;
    // The link is written by hand because CoupleVehicles refuses an empty slot. The state can
    // still arise when a slot is emptied after coupling, so the force calculation has to check
    // what the slot holds.
    vehicle->CouplerPair[1].Neighbour = &empty;
    EXPECT_EQ(ComputeCouplerForce(*vehicle, 1, 0.01), 0.0);
    EXPECT_EQ(vehicle->LinkIdleSteps, 0);
    // The side is an index into CouplerPair, so values other than 0 and 1 have to be turned away
    // before the array is read.
    EXPECT_EQ(ComputeCouplerForce(*vehicle, 2, 0.01), 0.0);
    EXPECT_EQ(ComputeCouplerForce(*vehicle, -1, 0.01), 0.0);
}

TEST(TrainAssembly, CoupleLinksBothWaysThroughSlots) {
    auto a = MakeVehicle(0.0);
    auto b = MakeVehicle(-20.0);
    // The first vehicle's rear is joined to the second one's front, and both ends get the same
    // link bits. The outer ends stay free.
    CoupleVehicles(a, b, LinkPassesCommands | 1);
    EXPECT_EQ(a->CouplerPair[1].Neighbour, &b);
    EXPECT_EQ(b->CouplerPair[0].Neighbour, &a);
    EXPECT_EQ(a->CouplerPair[1].LinkBits, LinkPassesCommands | 1);
    EXPECT_EQ(b->CouplerPair[0].LinkBits, LinkPassesCommands | 1);
    EXPECT_EQ(a->CouplerPair[0].Neighbour, nullptr);
    EXPECT_EQ(b->CouplerPair[1].Neighbour, nullptr);

    // The link reaches whatever record the slot holds.
    b = MakeVehicle(-19.0);
    // The new record in slot b has its own settings, so the stiffness is set again. It overlaps a
    // by 1 m, which gives 1 · 1000 = 1000 at the rear, although only a's link was made before the
    // exchange.
    b->CouplerPair[0].kB = a->CouplerPair[1].kB = 1000.0;
    EXPECT_NEAR(ComputeCouplerForce(*a, 1, 0.01), 1000.0, 1e-9);
}

TEST(TrainAssembly, CouplingReplacesEarlierLinks) {
    auto a = MakeVehicle(0.0);
    auto b = MakeVehicle(-20.0);
    auto c = MakeVehicle(-40.0);
    CoupleVehicles(a, b, 5);
    // A coupler holds one link, so the new coupling first has to release b. Both b's pointer and
    // its link bits are cleared.
    CoupleVehicles(a, c, 4);  // a's rear now goes to c; b keeps no stale link to a
    EXPECT_EQ(a->CouplerPair[1].Neighbour, &c);
    EXPECT_EQ(c->CouplerPair[0].Neighbour, &a);
    EXPECT_EQ(b->CouplerPair[0].Neighbour, nullptr);
    EXPECT_EQ(b->CouplerPair[0].LinkBits, 0);
}

TEST(TrainAssembly, UncoupleUndoesOnlyTheLinkBetweenTheTwo) {
    auto a = MakeVehicle(0.0);
    auto b = MakeVehicle(-20.0);
    auto c = MakeVehicle(-40.0);
    CoupleVehicles(a, b, 5);
    CoupleVehicles(b, c, 5);
    // Both vehicles are linked to b but not to each other. The call has to compare the link's
    // target and not just find that a coupler is in use.
    UncoupleVehicles(a, c);  // not coupled to each other: nothing changes
    EXPECT_EQ(a->CouplerPair[1].Neighbour, &b);
    EXPECT_EQ(c->CouplerPair[0].Neighbour, &b);
    UncoupleVehicles(a, b);
    EXPECT_EQ(a->CouplerPair[1].Neighbour, nullptr);
    EXPECT_EQ(a->CouplerPair[1].LinkBits, 0);
    EXPECT_EQ(b->CouplerPair[0].Neighbour, nullptr);
    EXPECT_EQ(b->CouplerPair[0].LinkBits, 0);
    // Only the end facing a was released, so b's rear still holds c.
    EXPECT_EQ(b->CouplerPair[1].Neighbour, &c);
}

TEST(TrainAssembly, EmptySlotIsNotLinked) {
    auto a = MakeVehicle(0.0);
    VehicleSlot empty;
    CoupleVehicles(a, empty, 5);
    // The empty slot is tried in both places, as the rear vehicle and as the front one, so neither
    // of a's couplers may end up with a link.
    CoupleVehicles(empty, a, 5);
    EXPECT_EQ(a->CouplerPair[0].Neighbour, nullptr);
    EXPECT_EQ(a->CouplerPair[1].Neighbour, nullptr);
    UncoupleVehicles(a, empty);  // harmless
}

}  // namespace
