// Numeric and bit-flag helpers, the random failure test and the shared
// random source.
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include "mover/mover.h"

std::atomic<bool> RandomEventsDisabled{false};

namespace {

std::mt19937_64& Generator() {
    static std::mt19937_64 generator(ProgramStartSeed);
    return generator;
}

// The source a test installs for the whole process, drawn from instead of
// the generator; empty while the generator is in use.
std::function<double()>& InstalledFunction() {
    static std::function<double()> function;
    return function;
}

// The calling thread's own source (a run's generator), drawn from before
// the installed function and the generator; none while it has none. Plain
// values, so a draw looks at the thread's state without a guard.
thread_local RandomDraw threadDraw = nullptr;
thread_local void* threadContext = nullptr;

}  // namespace

double MaxOf(double a, double b) { return a > b ? a : b; }

double MinOf(double a, double b) { return a < b ? a : b; }

std::int32_t SignOf(double x) {
    if (x > 0.0) return 1;
    if (x < 0.0) return -1;
    return 0;
}

bool HasFlags(std::int32_t flags, std::int32_t mask) { return (flags & mask) == mask; }

// A flag byte holds bits 1..128 only; a mask with bits outside the byte
// cannot be set or cleared there, so it changes nothing.
bool ChangeFlags(std::uint8_t& flags, std::int32_t mask) {
    if (mask > 0 && mask <= 0xFF) {
        if ((flags & mask) != 0) return false;
        flags = static_cast<std::uint8_t>(flags | mask);
        return true;
    }
    if (mask < 0 && mask >= -0xFF) {
        const std::int32_t bits = -mask;
        if ((flags & bits) != bits) return false;
        flags = static_cast<std::uint8_t>(flags & ~bits);
        return true;
    }
    return false;
}

// Chance per call: probability · threshold / value, so at most the stated
// probability just above the threshold, falling as the value rises. No number
// is drawn unless the value is above the threshold and random events are on.
bool RandomFailure(double value, double threshold, double probability) {
    if (value <= threshold) return false;
    if (RandomEventsDisabled) return false;
    const double draw = RandomUniform();
    return draw < probability * threshold / value;
}

// The top 53 bits scaled by 2^-53: every value lies in [0, 1).
double UniformFromBits(std::uint64_t x) { return static_cast<double>(x >> 11) * 0x1.0p-53; }

double RandomUniform() {
    if (threadDraw != nullptr) return threadDraw(threadContext);
    const std::function<double()>& function = InstalledFunction();
    if (function) return function();
    return UniformFromBits(Generator()());
}

void ReseedRandom(std::uint64_t seed) { Generator().seed(seed); }

void SetRandomSource(std::function<double()> source) { InstalledFunction() = std::move(source); }

RandomDrawSource SetRandomDraw(RandomDraw draw, void* context) {
    const RandomDrawSource previous{threadDraw, threadContext};
    threadDraw = draw;
    threadContext = draw != nullptr ? context : nullptr;
    return previous;
}

ScopedRandomGenerator::ScopedRandomGenerator(std::mt19937_64& generator)
    : previous_(SetRandomDraw(&Draw, &generator)) {}

ScopedRandomGenerator::~ScopedRandomGenerator() { SetRandomDraw(previous_.Draw, previous_.Context); }

double ScopedRandomGenerator::Draw(void* generator) {
    return UniformFromBits((*static_cast<std::mt19937_64*>(generator))());
}
