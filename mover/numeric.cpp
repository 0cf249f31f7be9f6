// Numeric and bit-flag helpers, the random failure test and the shared
// random source.
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include "mover/mover.h"

bool RandomEventsDisabled = false;

namespace {

// Every program start draws the same sequence.
constexpr std::uint64_t FixedSeed = 20240917u;

std::mt19937_64& Generator() {
    static std::mt19937_64 generator(FixedSeed);
    return generator;
}

// The source RandomUniform draws from instead of the generator; no draw
// while the generator is in use. A std::function a test installs is held
// here and drawn from through Call.
struct InstalledSource {
    RandomDraw Draw = nullptr;
    void* Context = nullptr;
    std::function<double()> Function;
    static double Call(void* context) { return (*static_cast<std::function<double()>*>(context))(); }
};

InstalledSource& Installed() {
    static InstalledSource source;
    return source;
}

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
    const InstalledSource& source = Installed();
    if (source.Draw != nullptr) return source.Draw(source.Context);
    return UniformFromBits(Generator()());
}

void ReseedRandom(std::uint64_t seed) { Generator().seed(seed); }

void SetRandomSource(std::function<double()> source) {
    InstalledSource& installed = Installed();
    installed.Function = std::move(source);
    installed.Draw = installed.Function ? &InstalledSource::Call : nullptr;
    installed.Context = installed.Function ? &installed.Function : nullptr;
}

void SetRandomDraw(RandomDraw draw, void* context) {
    InstalledSource& installed = Installed();
    installed.Function = nullptr;
    installed.Draw = draw;
    installed.Context = draw != nullptr ? context : nullptr;
}
