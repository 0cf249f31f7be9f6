// Feeds arbitrary bytes to the route reader as a route file, read through the
// one input opener as rolvega-cli run --route reads it, and to the reader of
// a stop as typed on the command line. Asserts on every input that a refused
// route is told in one line naming the file, and that a route read holds
// what every run relies on: stretches from 0 m with rising starts, limits of
// at least MinSpeedLimitKmh, gradients within MaxGradientPermille, voltages
// and dwells within their bounds, its length the last start, and lookups and
// heights that are finite numbers along it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "run/run.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

void CheckRoute(const Route& route) {
    if (route.Stretches.empty()) Finding("a route without stretches");
    if (route.Stretches.front().StartM != 0.0) Finding("a route that does not start at 0 m");
    double before = -1.0;
    for (const RouteStretch& s : route.Stretches) {
        if (!(s.StartM > before)) Finding("stretch starts that do not rise");
        if (!(s.StartM <= MaxRunDistanceM)) Finding("a stretch beyond the longest run");
        if (!(s.SpeedLimitKmh >= MinSpeedLimitKmh) || !std::isfinite(s.SpeedLimitKmh)) Finding("a limit below 1 km/h");
        if (!(std::fabs(s.GradientPermille) <= MaxGradientPermille)) Finding("a gradient beyond the bound");
        if (!(s.LineVoltageV >= 0.0 && s.LineVoltageV <= MaxLineVoltageV)) Finding("a voltage beyond the bound");
        before = s.StartM;
    }
    if (route.LengthM != route.Stretches.back().StartM) Finding("a length other than the last start");
    double stop = -1.0;
    for (const RouteStop& s : route.Stops) {
        if (!(s.PositionM >= stop)) Finding("stops that do not rise");
        if (!(s.DwellS >= 0.0 && s.DwellS <= MaxDwellS)) Finding("a dwell beyond the bound");
        stop = s.PositionM;
    }
    // A few places along the route and past its ends; the height sums every
    // stretch before it, so only a handful are asked for.
    const double end = route.LengthM > 0.0 ? route.LengthM : DefaultRouteLengthM;
    for (const double at : {-10.0, 0.0, end / 3.0, end, end + 100.0}) {
        const RouteStretch& s = route.At(at);
        if (s.StartM > std::max(at, 0.0)) Finding("the stretch under a place starts after it");
        if (!std::isfinite(route.HeightAt(at))) Finding("a height that is no finite number");
        const double limit = route.LimitOver(std::max(at - 50.0, 0.0), at);
        if (!(limit >= MinSpeedLimitKmh) || limit > s.SpeedLimitKmh) Finding("a limit over a stretch of train out of bounds");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_input::WriteInput("route.csv", data, size);
    if (path.empty()) return 0;
    Route route = DefaultRoute();
    std::string error;
    if (LoadRouteFile(path, route, error)) {
        CheckRoute(route);
    } else {
        if (error.find('\n') != std::string::npos || error.find('\r') != std::string::npos) {
            Finding("a message of more than one line");
        }
        if (error.rfind(path, 0) != 0) Finding("a message that does not start with the file's name");
        if (route.LengthM != DefaultRouteLengthM || route.Stretches.size() != 2) Finding("a refused route changed the route given");
    }
    // The same bytes as a stop typed on the command line.
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
    if (const std::optional<RouteStop> stop = ParseStop(text)) {
        if (!(stop->PositionM > 0.0) || !std::isfinite(stop->PositionM)) Finding("a stop at no distance");
        if (!(stop->DwellS >= 0.0 && stop->DwellS <= MaxDwellS)) Finding("a stop's dwell beyond the bound");
    }
    return 0;
}
