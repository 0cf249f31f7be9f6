// Numeric and flag helpers, the random failure test, the random source and
// the saturating real-to-whole conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <random>
#include <vector>

#include "mover/mover.h"

namespace {

// Shared special values: infinities probe comparisons and saturation at the ends of the range, and
// NaN shows what a helper gives when every ordered comparison is false.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(MaxMin, TieGivesTheSecondArgument) {
    EXPECT_EQ(MaxOf(-2.0, 3.0), 3.0);
    EXPECT_EQ(MaxOf(3.0, -2.0), 3.0);
    EXPECT_EQ(MinOf(-2.0, 3.0), -2.0);
    EXPECT_EQ(MinOf(3.0, -2.0), -2.0);
    // 0.0 and -0.0 compare equal: the sign shows which argument came back.
    EXPECT_TRUE(std::signbit(MaxOf(0.0, -0.0)));
    // The sign check is what pins the tie rule: a helper that returned its first argument on a tie
    // would pass the four checks with distinct values above and fail only on these zeros.
    EXPECT_FALSE(std::signbit(MaxOf(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(MinOf(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(MinOf(-0.0, 0.0)));
}

// The smallest denormal must still count as positive, so neither a tolerance around zero nor
// rounding to zero is allowed. NaN is neither above nor below zero and so falls through to 0.
TEST(SignOf, GivesPlusMinusOrZero) {
    EXPECT_EQ(SignOf(0.0), 0);
    EXPECT_EQ(SignOf(-0.0), 0);
    EXPECT_EQ(SignOf(-0.5), -1);
    EXPECT_EQ(SignOf(std::numeric_limits<double>::denorm_min()), 1);
    EXPECT_EQ(SignOf(-Inf), -1);
    EXPECT_EQ(SignOf(NaN), 0);
}

// A mask passes only when each of its bits is set: 5 is 4+1 and 6 is 4+2, so they share the 4 but
// the 2 is absent and the answer is false. A zero mask asks for nothing and therefore holds for
// any flags, zero included.
TEST(HasFlags, AllBitsOfTheMaskMustBeSet) {
    EXPECT_TRUE(HasFlags(0, 0));
    EXPECT_TRUE(HasFlags(173, 0));
    EXPECT_TRUE(HasFlags(5, 4));
    EXPECT_TRUE(HasFlags(5, 5));
    EXPECT_FALSE(HasFlags(5, 6));
    EXPECT_FALSE(HasFlags(0, 1));
}

// The sign of the mask picks the action: a positive mask sets its bits, a negative one clears the
// bits of its magnitude, and the result tells whether the flags changed. From 16, mask 7 gives 23;
// -(16+2) then finds both bits set and leaves 5; -(16+4) is refused because 16 is already clear,
// and the 4 stays set. Masks with bits above the byte are refused whole, even where their low bits
// would fit. The lowest int32 is included because its magnitude does not fit in an int32.
TEST(ChangeFlags, SetsOnlyWhenAllClearAndClearsOnlyWhenAllSet) {
    struct Step {
        std::int32_t mask;
        bool changed;
        std::uint8_t after;
    };
    struct Case {
        const char* label;
        std::uint8_t start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"set, set again, clear, clear again", 1, {{4, true, 5}, {4, false, 5}, {-4, true, 1}, {-4, false, 1}}},
        {"partly set masks change nothing", 1, {{3, false, 1}, {-3, false, 1}}},
        {"zero mask", 7, {{0, false, 7}}},
        {"whole byte", 0, {{255, true, 255}, {-255, true, 0}, {-1, false, 0}}},
        {"several bits at once", 16, {{1 + 2 + 4, true, 23}, {-(16 + 2), true, 5}, {-(16 + 4), false, 5}}},
        {"high bit", 0, {{128, true, 128}, {128, false, 128}, {-128, true, 0}}},
        {"masks outside the byte", 0xFF,
         {{256, false, 0xFF}, {-256, false, 0xFF}, {0x1FF, false, 0xFF}, {-0x1FF, false, 0xFF},
          {std::numeric_limits<std::int32_t>::min(), false, 0xFF},
          {std::numeric_limits<std::int32_t>::max(), false, 0xFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One byte runs through all the steps of a case, so each step starts from what the one
        // before left and the order of steps matters.
        std::uint8_t flags = c.start;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("mask " + std::to_string(step.mask));
            EXPECT_EQ(ChangeFlags(flags, step.mask), step.changed);
            // Checked after refused steps too, which shows that a refusal leaves the byte
            // untouched rather than partly changed.
            EXPECT_EQ(flags, step.after);
        }
    }
}

// Saves and restores the random switch and the random source.
class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch is a global that outlives the test, so its value is kept for TearDown, then
        // cleared so that RandomFailure may draw.
        savedDisabled_ = RandomEventsDisabled;
        RandomEventsDisabled = false;
    }
    void TearDown() override {
        RandomEventsDisabled = savedDisabled_;
        // The source installed by Feed captures this fixture, so it has to be removed before the
        // fixture is destroyed; a later draw would otherwise call through a dangling pointer.
        SetRandomSource({});
    }

    // Installs a source handing out the given draws; counts the calls.
    void Feed(std::vector<double> draws) {
        draws_ = std::move(draws);
        calls_ = 0;
        // Draws go out in order, and at() throws when more are asked for than were given, so a
        // surplus draw fails the test instead of reading past the end. Resetting the count lets
        // one test call Feed repeatedly.
        SetRandomSource([this] { return draws_.at(static_cast<std::size_t>(calls_++)); });
    }

    int calls_ = 0;

private:
    std::vector<double> draws_;
    bool savedDisabled_ = false;
};

TEST_F(RandomTest, NoDrawAtOrBelowTheThresholdOrWhileDisabled) {
    // A draw of 0.0 lies below any positive chance, so the false results must come from the
    // threshold or the switch and not from the draw. The count of zero calls at the end confirms
    // that the source was not even asked.
    Feed({0.0});
    EXPECT_FALSE(RandomFailure(1.0, 1.0, 1.0));
    EXPECT_FALSE(RandomFailure(0.5, 1.0, 1.0));
    EXPECT_FALSE(RandomFailure(-Inf, 1.0, 1.0));
    RandomEventsDisabled = true;
    EXPECT_FALSE(RandomFailure(10.0, 1.0, 1.0));
    EXPECT_EQ(calls_, 0);
}

// The chance is probability * threshold / value, so it shrinks as the value grows: at twice the
// threshold it is half the probability, and for 1.1 it is 0.01 / 1.1, which puts 0.009 below it
// and 0.0091 above.
TEST_F(RandomTest, FiresWhenTheDrawIsBelowProbabilityTimesThresholdOverValue) {
    struct Case {
        double value, threshold, probability, draw;
        bool fires;
    };
    const Case cases[] = {
        {2.0, 1.0, 1.0, 0.49, true},       // chance 0.5
        {2.0, 1.0, 1.0, 0.5, false},       // strictly below
        {1.1, 1.0, 0.01, 0.009, true},     // chance 0.00909...
        {1.1, 1.0, 0.01, 0.0091, false},
        {1.0000001, 1.0, 0.3, 0.2999, true},  // just above the threshold: about the probability
        {100.0, 10.0, 0.0, 0.0, false},    // zero probability never fires
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " draw " + std::to_string(c.draw));
        Feed({c.draw});
        EXPECT_EQ(RandomFailure(c.value, c.threshold, c.probability), c.fires);
        EXPECT_EQ(calls_, 1);  // exactly one draw above the threshold
    }
}

TEST_F(RandomTest, ObservedRatesMatchTheChancePerCall) {
    // The fixed seed makes the counts repeatable. The tolerances are wide against the spread of
    // 200000 calls: one standard deviation is about 0.0011 for the even chance and 0.0002 for the
    // small one.
    ReseedRandom(7);
    constexpr int calls = 200000;
    int half = 0;
    int small = 0;
    for (int i = 0; i < calls; ++i) {
        if (RandomFailure(2.0, 1.0, 1.0)) ++half;
        if (RandomFailure(1.1, 1.0, 0.01)) ++small;
    }
    EXPECT_NEAR(static_cast<double>(half) / calls, 0.5, 0.01);
    EXPECT_NEAR(static_cast<double>(small) / calls, 0.01 / 1.1, 0.001);
}

TEST_F(RandomTest, GeneratorDrawsLieInTheUnitIntervalAndRepeatAfterReseeding) {
    ReseedRandom(12345);
    std::vector<double> first;
    for (int i = 0; i < 10000; ++i) {
        const double r = RandomUniform();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        first.push_back(r);
    }
    ReseedRandom(12345);
    for (double r : first) EXPECT_EQ(RandomUniform(), r);
}

TEST_F(RandomTest, AnEmptySourceRestoresTheGenerator) {
    ReseedRandom(99);
    const double expected = RandomUniform();
    // Seeding again puts the generator back before its first number, so that number is still due
    // after the installed source has been used and removed.
    ReseedRandom(99);
    SetRandomSource([] { return 0.25; });
    EXPECT_EQ(RandomUniform(), 0.25);
    SetRandomSource({});
    EXPECT_EQ(RandomUniform(), expected);  // the installed source drew nothing from it
}

// A plain function installed as the thread's source: a generator of the
// shared generator's kind seeded alike gives the very draws RandomUniform
// gives; a null draw restores the generator where it stood. The thread's
// source goes before the process's function, which another thread still
// draws from.
TEST_F(RandomTest, APlainFunctionSourceDrawsAsTheGeneratorDoes) {
    ReseedRandom(7);
    std::vector<double> shared;
    for (int i = 0; i < 1000; ++i) shared.push_back(RandomUniform());
    // The 1001st draw is kept as the mark of where the generator stands. Reseeding and discarding
    // 1000 draws then brings it back to just before that number.
    const double next = RandomUniform();
    ReseedRandom(7);
    for (int i = 0; i < 1000; ++i) (void)RandomUniform();
    std::mt19937_64 own(7);
    // A lambda without captures converts to a plain function pointer, so the generator travels
    // through the void pointer instead. It is a local and must outlive the installation, which
    // ends with the null draw below.
    SetRandomDraw([](void* g) { return UniformFromBits((*static_cast<std::mt19937_64*>(g))()); }, &own);
    for (std::size_t i = 0; i < shared.size(); ++i) ASSERT_EQ(RandomUniform(), shared[i]) << i;
    SetRandomDraw(nullptr, nullptr);
    EXPECT_EQ(RandomUniform(), next);
    SetRandomSource([] { return 0.25; });
    // The call returns the thread's previous source. That is empty here because the null draw
    // cleared it; the function set by SetRandomSource is held separately and does not show up.
    const RandomDrawSource before = SetRandomDraw([](void*) { return 0.5; }, nullptr);
    EXPECT_EQ(before.Draw, nullptr);
    EXPECT_EQ(RandomUniform(), 0.5);
    SetRandomSource([] { return 0.25; });
    EXPECT_EQ(RandomUniform(), 0.5);
    double elsewhere = 0.0;
    // A new thread has no source of its own and falls back to the process's function. Joining at
    // once makes the result safe to read on the next line.
    std::thread([&elsewhere] { elsewhere = RandomUniform(); }).join();
    EXPECT_EQ(elsewhere, 0.25);
    SetRandomDraw(nullptr, nullptr);
    EXPECT_EQ(RandomUniform(), 0.25);
    // Only the upper 53 of the 64 bits count. All ones give (2^53 - 1) / 2^53, the largest result
    // and still below 1, while 0x7ff fills just the 11 dropped bits and gives 0.
    EXPECT_EQ(UniformFromBits(~0ull), 1.0 - 0x1.0p-53);
    EXPECT_EQ(UniformFromBits(0x7ffull), 0.0);
}

// Generators installed in several threads at once: each thread draws its
// own generator's sequence, as one thread alone would, and a scope nested in
// another gives the outer generator back where it stood.
TEST_F(RandomTest, EachThreadDrawsFromItsOwnGenerator) {
    constexpr int draws = 20000;
    const auto sequence = [](std::uint64_t seed) {
        std::mt19937_64 generator(seed);
        // Declared after the generator, so it is destroyed first and the thread stops using the
        // generator before that goes away.
        const ScopedRandomGenerator scope(generator);
        std::vector<double> out;
        for (int i = 0; i < draws; ++i) out.push_back(RandomUniform());
        return out;
    };
    // Each sequence is first drawn with nothing running beside it, as the reference for the
    // threaded runs. Those write to separate vectors that are read only after both joins.
    const std::vector<double> alone7 = sequence(7);
    const std::vector<double> alone8 = sequence(8);
    std::vector<double> in7;
    std::vector<double> in8;
    std::thread a([&] { in7 = sequence(7); });
    std::thread b([&] { in8 = sequence(8); });
    a.join();
    b.join();
    EXPECT_EQ(in7, alone7);
    EXPECT_EQ(in8, alone8);

    std::mt19937_64 outer(7);
    const ScopedRandomGenerator outerScope(outer);
    EXPECT_EQ(RandomUniform(), alone7[0]);
    {
        std::mt19937_64 inner(8);
        const ScopedRandomGenerator innerScope(inner);
        EXPECT_EQ(RandomUniform(), alone8[0]);
    }
    // The second number of seed 7 is due: the draw in the inner scope advanced only the inner
    // generator.
    EXPECT_EQ(RandomUniform(), alone7[1]);
}

TEST(TruncateToInt, TruncatesTowardZeroAndSaturates) {
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double x;
        std::int32_t expected;
    };
    // The edges sit on either side of the limits. 2147483647.9 still truncates to Max, while
    // 2147483648.0 is the first value that does not fit and is clamped; a plain cast of it would
    // be undefined behaviour. NaN has no nearest whole number and gives 0.
    const Case cases[] = {
        {NaN, 0},          {-NaN, 0},          {Inf, Max},          {-Inf, Min},
        {1e300, Max},      {-1e300, Min},      {2.9, 2},            {-2.9, -2},
        {-0.5, 0},         {2147483647.9, Max}, {2147483648.0, Max}, {-2147483648.9, Min},
        {-2147483649.0, Min}, {-2147483647.5, -2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(TruncateToInt<std::int32_t>(c.x), c.expected);
    }
}

// For an unsigned type the lower limit is 0, so -1.5 clamps to 0 and does not wrap to 255. The
// wide inputs lie just past 2^63 (about 9.22e18) and 2^64 (about 1.84e19), and the last check
// shows that a large value within range, -2^62, comes through exactly.
TEST(TruncateToInt, SaturatesForBytesAndWideTypes) {
    EXPECT_EQ(TruncateToInt<std::uint8_t>(-1.5), 0);
    EXPECT_EQ(TruncateToInt<std::uint8_t>(-0.5), 0);
    EXPECT_EQ(TruncateToInt<std::uint8_t>(255.9), 255);
    EXPECT_EQ(TruncateToInt<std::uint8_t>(256.0), 255);
    EXPECT_EQ(TruncateToInt<std::uint8_t>(NaN), 0);
    EXPECT_EQ(TruncateToInt<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TruncateToInt<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TruncateToInt<std::uint64_t>(1.9e19), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(TruncateToInt<std::int64_t>(-4611686018427387904.0), -4611686018427387904LL);
}

}  // namespace
