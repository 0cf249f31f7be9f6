// The route of a run: stretches with gradient, speed limit and line voltage,
// read from CSV, and the height profile the gradients make.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "run/run.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace {

constexpr std::uintmax_t MaxRouteFileBytes = 1u << 20;

const char* const BaseHeader = "distance_m,gradient_permille,speed_limit_kmh";
const char* const VoltageColumn = "line_voltage_v";
const char* const StopColumn = "stop_dwell_s";

// Text of the file as a message shows it: control bytes, bytes that are no
// UTF-8 and characters that print as nothing (a byte-order mark, zero-width
// and non-breaking spaces, direction marks) written out, so a header that
// looks right but is not says why.
std::string Shown(const std::string& text) { return ShownText(text, Invisibles::Written); }

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = line.find(',', start);
        fields.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// A finite decimal number taking the whole field.
std::optional<double> Number(const std::string& field) {
    if (field.empty()) return std::nullopt;
    double value = 0.0;
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<RouteStop> ParseStop(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::optional<double> position = Number(Trim(std::string(text.substr(0, colon))));
    if (!position || !(*position > 0.0)) return std::nullopt;
    RouteStop stop;
    stop.PositionM = *position;
    if (colon != std::string_view::npos) {
        const std::optional<double> dwell = Number(Trim(std::string(text.substr(colon + 1))));
        if (!dwell || *dwell < 0.0 || *dwell > MaxDwellS) return std::nullopt;
        stop.DwellS = *dwell;
    }
    return stop;
}

const RouteStretch& Route::At(double distanceM) const {
    // The last stretch whose start is at or before the distance.
    auto after = std::upper_bound(Stretches.begin(), Stretches.end(), distanceM,
                                  [](double d, const RouteStretch& s) { return d < s.StartM; });
    if (after == Stretches.begin()) return Stretches.front();
    return *std::prev(after);
}

const RouteStretch& Route::At(double distanceM, std::size_t& hint) const {
    if (hint >= Stretches.size() || Stretches[hint].StartM > distanceM) {
        hint = static_cast<std::size_t>(&At(distanceM) - Stretches.data());
        return Stretches[hint];
    }
    // Forwards: a few stretches at most in a step, else search the rest.
    for (int look = 0; look < 8; ++look) {
        if (hint + 1 >= Stretches.size() || Stretches[hint + 1].StartM > distanceM) return Stretches[hint];
        ++hint;
    }
    hint = static_cast<std::size_t>(&At(distanceM) - Stretches.data());
    return Stretches[hint];
}

double Route::HeightAt(double distanceM) const {
    // Before the start the first stretch's gradient continues backwards.
    if (distanceM <= 0.0) return Stretches.front().GradientPermille / 1000.0 * distanceM;
    double height = 0.0;
    for (std::size_t i = 0; i < Stretches.size(); ++i) {
        const double start = Stretches[i].StartM;
        if (start >= distanceM) break;
        const double end = i + 1 < Stretches.size() ? std::min(Stretches[i + 1].StartM, distanceM) : distanceM;
        height += Stretches[i].GradientPermille / 1000.0 * (end - start);
    }
    return height;
}

double Route::LimitOver(double rearM, double frontM) const {
    const RouteStretch* s = &At(rearM);
    const RouteStretch* end = Stretches.data() + Stretches.size();
    double limit = s->SpeedLimitKmh;
    for (++s; s < end && s->StartM <= frontM; ++s) limit = std::min(limit, s->SpeedLimitKmh);
    return limit;
}

Route DefaultRoute() {
    Route route;
    route.Name = "flat, 10 km";
    route.Stretches = {RouteStretch{0.0, 0.0, DefaultSpeedLimitKmh, DefaultLineVoltageV},
                       RouteStretch{DefaultRouteLengthM, 0.0, DefaultSpeedLimitKmh, DefaultLineVoltageV}};
    route.LengthM = DefaultRouteLengthM;
    return route;
}

bool ParseRoute(const std::string& text, const std::string& fileName, Route& route, std::string& error) {
    Route parsed;
    parsed.Name = fileName;
    // A spreadsheet's "CSV UTF-8" starts with a byte-order mark.
    const std::string_view bom = "\xEF\xBB\xBF";
    std::istringstream in(text.starts_with(bom) ? text.substr(bom.size()) : text);
    std::string line;
    int lineNumber = 0;
    bool headerSeen = false;
    bool hasVoltage = false;
    bool hasStops = false;
    auto fail = [&](const std::string& message) {
        error = Shown(fileName) + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (!headerSeen) {
            const std::string base(BaseHeader);
            const std::string voltage = std::string(",") + VoltageColumn;
            const std::string stop = std::string(",") + StopColumn;
            if (trimmed == base || trimmed == base + voltage || trimmed == base + stop ||
                trimmed == base + voltage + stop) {
                hasVoltage = trimmed.find(voltage) != std::string::npos;
                hasStops = trimmed.find(stop) != std::string::npos;
            } else {
                return fail(std::string("the first line must be the header \"") + BaseHeader +
                            "\" (optionally followed by \"," + VoltageColumn + "\" and \"," + StopColumn +
                            "\"), not \"" + Shown(trimmed) + "\"");
            }
            headerSeen = true;
            continue;
        }
        const std::vector<std::string> fields = SplitFields(trimmed);
        const std::size_t expected = 3 + (hasVoltage ? 1 : 0) + (hasStops ? 1 : 0);
        if (fields.size() != expected) {
            return fail("a row needs " + std::to_string(expected) + " values, this one has " +
                        std::to_string(fields.size()));
        }
        static const char* const names[] = {"distance_m", "gradient_permille", "speed_limit_kmh", "line_voltage_v"};
        double values[4] = {0.0, 0.0, 0.0, DefaultLineVoltageV};
        for (std::size_t i = 0; i < (hasVoltage ? 4u : 3u); ++i) {
            const std::optional<double> value = Number(fields[i]);
            if (!value) return fail(std::string(names[i]) + " \"" + Shown(fields[i]) + "\" is not a number");
            values[i] = *value;
        }
        // An empty dwell: no stop at this row; a dwell of 0 s or more: a stop.
        if (hasStops && !fields.back().empty()) {
            const std::optional<double> dwell = Number(fields.back());
            if (!dwell || *dwell < 0.0 || *dwell > MaxDwellS) {
                return fail(std::string(StopColumn) + " \"" + Shown(fields.back()) +
                            "\" must be empty (no stop) or a dwell of 0 to " +
                            std::to_string(TruncateToInt<int>(MaxDwellS)) + " s");
            }
            parsed.Stops.push_back(RouteStop{values[0], *dwell});
        }
        RouteStretch stretch{values[0], values[1], values[2], values[3]};
        if (parsed.Stretches.empty() && stretch.StartM != 0.0) {
            return fail("the first row must start the route at distance 0, not " + fields[0]);
        }
        if (!parsed.Stretches.empty() && !(stretch.StartM > parsed.Stretches.back().StartM)) {
            return fail("distances must rise from row to row: " + fields[0] + " m does not come after " +
                        ShortestReal(parsed.Stretches.back().StartM) + " m");
        }
        if (stretch.StartM > MaxRunDistanceM) {
            return fail("a distance of " + fields[0] + " m is beyond what a run goes (at most " +
                        ShortestReal(MaxRunDistanceM) + " m, 10,000 km)");
        }
        if (std::fabs(stretch.GradientPermille) > MaxGradientPermille) {
            return fail("a gradient of " + fields[1] + " per mille is steeper than a railway can run (at most " +
                        std::to_string(TruncateToInt<int>(MaxGradientPermille)) + " per mille either way)");
        }
        if (!(stretch.SpeedLimitKmh > 0.0)) {
            return fail("the speed limit must be above 0 km/h, not " + fields[2]);
        }
        if (stretch.LineVoltageV < 0.0 || stretch.LineVoltageV > MaxLineVoltageV) {
            return fail("the line voltage must lie between 0 and " +
                        std::to_string(TruncateToInt<int>(MaxLineVoltageV)) + " V, not " + fields[3]);
        }
        parsed.Stretches.push_back(stretch);
    }
    if (!headerSeen) {
        lineNumber = std::max(lineNumber, 1);
        return fail(std::string("the route is empty: it needs the header \"") + BaseHeader + "\" and at least one row");
    }
    if (parsed.Stretches.empty()) {
        return fail("the route has a header but no rows");
    }
    parsed.LengthM = parsed.Stretches.back().StartM;
    route = std::move(parsed);
    return true;
}

bool LoadRouteFile(const std::string& fileName, Route& route, std::string& error) {
    if (fileName == RouteFromStandardInput) {
        // Read one byte past the limit to tell a route at the limit from a longer one.
        std::string text;
        char buffer[65536];
        std::size_t n = 0;
        while (text.size() <= MaxRouteFileBytes && (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            text.append(buffer, n);
        }
        if (std::ferror(stdin)) {
            error = "standard input: cannot be read";
            return false;
        }
        if (text.size() > MaxRouteFileBytes) {
            error = "standard input: larger than 1 MiB, too large for a route";
            return false;
        }
        return ParseRoute(text, "standard input", route, error);
    }
    const std::string shown = Shown(fileName);
    std::error_code ec;
    const std::filesystem::path path(fileName);
    // Only a regular file: a pipe or a device could block or never end.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = shown + ": " + (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > MaxRouteFileBytes) {
        error = shown + ": " + (ec ? ec.message() : "larger than 1 MiB, too large for a route");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = shown + ": cannot be opened";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = shown + ": cannot be read";
        return false;
    }
    return ParseRoute(text, fileName, route, error);
}
