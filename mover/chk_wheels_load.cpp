// Sections "Load:" (accepted cargo and loading rates) and "Wheels:" (wheels,
// bearings and the axle arrangement with its axle counts).
#include <cstdint>
#include <string>

#include "mover/chk_sections.h"
#include "mover/mover.h"

namespace {

// Only the letters A to Z change; every other byte stays as it is.
std::string LowerAsciiLetters(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// Axle arrangement: a capital letter is a group of powered axles (A one, B two,
// ..., Z twenty-six). The sum is a byte and wraps modulo 256 like one.
std::uint8_t CountPoweredAxles(const std::string& layout) {
    unsigned sum = 0;  // unsigned: wraps, and 256 divides its range
    for (const char c : layout) {
        if (c >= 'A' && c <= 'Z') sum += static_cast<unsigned>(c - 'A' + 1);
    }
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

// Axle arrangement: a digit 1 to 9 is that many unpowered axles. The sum is a
// byte and wraps modulo 256 like one.
std::uint8_t CountUnpoweredAxles(const std::string& layout) {
    unsigned sum = 0;
    for (const char c : layout) {
        if (c >= '1' && c <= '9') sum += static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

// The other five keys count only for a vehicle that accepts some cargo; for
// any other they are not looked at, malformed or not.
void ReadLoadSection(TMoverParameters& vehicle, const std::string& line) {
    vehicle.LoadAccepted = LowerAsciiLetters(KeyValue(line, "LoadAccepted="));
    if (vehicle.LoadAccepted.empty()) return;
    vehicle.MaxLoad = StrictTextToInt(KeyValue(line, "MaxLoad="));
    vehicle.LoadQ = KeyValue(line, "LoadQ=");
    vehicle.OverLoadFactor = TextToReal(KeyValue(line, "OverLoadFactor="));
    vehicle.LoadSpeed = StrictTextToReal(KeyValue(line, "LoadSpeed="));
    vehicle.UnLoadSpeed = StrictTextToReal(KeyValue(line, "UnLoadSpeed="));
}

void ReadWheelsSection(TMoverParameters& vehicle, const std::string& line) {
    vehicle.WheelDia = StrictTextToReal(KeyValue(line, "D="));
    vehicle.TrackWidth = StrictTextToReal(KeyValue(line, "Tw="));
    vehicle.AIM = TextToReal(KeyValue(line, "AIM="));
    if (!(vehicle.AIM > 0.0)) vehicle.AIM = 1.0;
    vehicle.AxleLayout = KeyValue(line, "Axle=");
    vehicle.PoweredAxles = CountPoweredAxles(vehicle.AxleLayout);
    // The total is a byte too: an arrangement of 256 axles counts as 0 and is
    // rejected like an empty one, so AxleCount is 0 only together with -1.
    vehicle.AxleCount = static_cast<std::uint8_t>(
        (static_cast<unsigned>(vehicle.PoweredAxles) + CountUnpoweredAxles(vehicle.AxleLayout)) & 0xFFu);
    if (vehicle.AxleCount == 0) LoadErrorCode = LoadNoAxles;
    vehicle.BearingType = KeyValue(line, "BearingType=") == "Roll" ? BearingRoll : BearingPlain;
    vehicle.Ad = StrictTextToReal(KeyValue(line, "Ad="));
    vehicle.Bd = TextToReal(KeyValue(line, "Bd="));
}
