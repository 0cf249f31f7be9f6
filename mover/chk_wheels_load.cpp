// Sections "Load:" (accepted cargo and loading rates) and "Wheels:" (wheels,
// bearings and the axle arrangement with its axle counts).
#include <cstdint>
#include <limits>
#include <string>

#include "mover/chk_keywords.h"
#include "mover/chk_line.h"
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

// Axle arrangement: a capital letter is a group of powered axles (A one, B
// two, ..., Z twenty-six), a digit 1 to 9 that many unpowered axles. The
// sums before a byte takes them (a record holds them modulo 256).
struct AxleSums {
    unsigned Powered = 0;
    unsigned Unpowered = 0;
};

AxleSums SumAxles(const std::string& layout) {
    AxleSums sums;  // unsigned: a layout of any length stays far below its range
    for (const char c : layout) {
        if (c >= 'A' && c <= 'Z') sums.Powered += static_cast<unsigned>(c - 'A' + 1);
        if (c >= '1' && c <= '9') sums.Unpowered += static_cast<unsigned>(c - '0');
    }
    return sums;
}

}  // namespace

std::uint8_t CountPoweredAxles(const std::string& layout) {
    return static_cast<std::uint8_t>(SumAxles(layout).Powered & 0xFFu);
}

std::uint8_t CountUnpoweredAxles(const std::string& layout) {
    return static_cast<std::uint8_t>(SumAxles(layout).Unpowered & 0xFFu);
}

// The other five keys count only for a vehicle that accepts some cargo; for
// any other they are not looked at, malformed or not.
void ReadLoadSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.LoadAccepted = LowerAsciiLetters(line.Text(chk_key::LoadAccepted));
    if (vehicle.LoadAccepted.empty()) return;
    line.Need(NeedKind::Given, chk_key::LoadAccepted);
    vehicle.MaxLoad = line.StrictWhole(chk_key::MaxLoad);
    vehicle.LoadQ = line.Text(chk_key::LoadQ);
    vehicle.OverLoadFactor = line.Real(chk_key::OverLoadFactor);
    vehicle.LoadSpeed = line.StrictReal(chk_key::LoadSpeed);
    vehicle.UnLoadSpeed = line.StrictReal(chk_key::UnLoadSpeed);
}

void ReadWheelsSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.WheelDia = line.StrictReal(chk_key::D);
    vehicle.TrackWidth = line.StrictReal(chk_key::Tw);
    vehicle.AIM = line.Real(chk_key::AIM);
    if (!(vehicle.AIM > 0.0)) vehicle.AIM = 1.0;
    vehicle.AxleLayout = line.Text(chk_key::Axle);
    const AxleSums sums = SumAxles(vehicle.AxleLayout);
    vehicle.PoweredAxles = static_cast<std::uint8_t>(sums.Powered & 0xFFu);
    // The total is a byte too: an arrangement of 256 axles counts as 0 and is
    // rejected like an empty one, so AxleCount is 0 only together with -1.
    const unsigned total = vehicle.PoweredAxles + (sums.Unpowered & 0xFFu);
    vehicle.AxleCount = static_cast<std::uint8_t>(total & 0xFFu);
    if (vehicle.AxleCount == 0) {
        line.Record(LoadNoAxles, chk_key::Axle).Number = sums.Powered + sums.Unpowered;
    } else if (sums.Powered > 0xFFu || total > 0xFFu) {
        line.Warn(line.KeyOffset(chk_key::Axle), "the axle arrangement " + QuotedText(vehicle.AxleLayout) + " counts " +
                                                 std::to_string(sums.Powered) + " powered of " +
                                                 std::to_string(sums.Powered + sums.Unpowered) +
                                                 " axles; a record holds at most " + std::to_string(std::numeric_limits<std::uint8_t>::max()) +
                                                 ", so it keeps " +
                                                 std::to_string(vehicle.PoweredAxles) + " of " +
                                                 std::to_string(vehicle.AxleCount));
    }
    vehicle.BearingType = line.Keyword(chk_key::BearingType, BearingKeywords);
    vehicle.Ad = line.StrictReal(chk_key::Ad);
    vehicle.Bd = line.Real(chk_key::Bd);
}
