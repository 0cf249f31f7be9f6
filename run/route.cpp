// The route of a run: stretches with gradient, speed limit and line voltage,
// read from CSV, and the height profile the gradients make.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>

#include "mover/mover.h"
#include "mover/text_file.h"  // the one input opener, which reads characteristics files too
#include "run/route.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace {

// What the opener calls a route in its messages.
constexpr const char* RouteKind = "route";

const char* const BaseHeader = "distance_m,gradient_permille,speed_limit_kmh";
const char* const VoltageColumn = "line_voltage_v";
const char* const StopColumn = "stop_dwell_s";
const char* const TimesColumns = "arrive_s,depart_s";

// Text of the file as a message shows it: control bytes, bytes that are no
// UTF-8 and characters that print as nothing (a byte-order mark, zero-width
// and non-breaking spaces, direction marks) written out, so a header that
// looks right but is not says why.
std::string Shown(std::string_view text) { return ShownText(text, Invisibles::Written); }

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The fields of a row, trimmed; at most a few, so a row of thousands of
// separators costs no more than its own length.
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::string_view::size_type start = 0;
    while (true) {
        const auto comma = line.find(separator, start);
        fields.push_back(Trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Cuts text into lines one at a time: CR LF, a bare LF and a bare CR (old
// Mac files) each end a line, as they do in characteristics files.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (at_ >= text_.size()) return false;
        const std::size_t end = text_.find_first_of("\r\n", at_);
        if (end == std::string_view::npos) {
            line = text_.substr(at_);
            at_ = text_.size();
            return true;
        }
        line = text_.substr(at_, end - at_);
        at_ = end + (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? 2 : 1);
        return true;
    }
    // Lines in all at most: the line ends of the commoner kind, and one more.
    static std::size_t AtMost(std::string_view text) {
        const auto count = [&](char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); };
        return std::max(count('\n'), count('\r')) + 1;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// A finite decimal number taking the whole field.
std::optional<double> Number(std::string_view field) {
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
    const std::optional<double> position = Number(Trim(text.substr(0, colon)));
    if (!position || !(*position > 0.0)) return std::nullopt;
    RouteStop stop;
    stop.PositionM = *position;
    if (colon != std::string_view::npos) {
        const std::optional<double> dwell = Number(Trim(text.substr(colon + 1)));
        if (!dwell || *dwell < 0.0 || *dwell > MaxDwellS) return std::nullopt;
        stop.DwellS = *dwell;
    }
    return stop;
}

// Needs at least one stretch, sorted by StartM; ParseRoute and DefaultRoute provide both. With
// starts at 0, 500 and 2000, a distance of 499.9 gives the first stretch, 500 the second, and 2500
// the last. The reference points into Stretches and ends with it.
const RouteStretch& Route::At(double distanceM) const {
    // The last stretch whose start is at or before the distance.
    auto after = std::upper_bound(Stretches.begin(), Stretches.end(), distanceM,
                                  [](double d, const RouteStretch& s) { return d < s.StartM; });
    // A distance before the first start, such as a negative position, belongs to the first
    // stretch; std::prev would step outside the vector here.
    if (after == Stretches.begin()) return Stretches.front();
    return *std::prev(after);
}

const RouteStretch& Route::At(double distanceM, std::size_t& hint) const {
    if (hint >= Stretches.size()) hint = 0;
    if (Stretches[hint].StartM > distanceM) {
        // Before the first stretch lies on it; behind the hint, search.
        if (hint == 0) return Stretches.front();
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

// Height in metres relative to distance 0, summed stretch by stretch, so it has no jumps where the
// gradient changes. With 10 per mille from 0 and -5 from 1000, a distance of 1500 gives 10 - 2.5 =
// 7.5 m.
double Route::HeightAt(double distanceM) const {
    // Before the start the first stretch's gradient continues backwards.
    if (distanceM <= 0.0) return Stretches.front().GradientPermille / 1000.0 * distanceM;
    double height = 0.0;
    for (std::size_t i = 0; i < Stretches.size(); ++i) {
        const double start = Stretches[i].StartM;
        // The starts rise, so no later stretch can add anything.
        if (start >= distanceM) break;
        // A stretch ends at the next one's start or at the distance asked for, whichever comes
        // first. The last one has no end and carries its gradient on.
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
    // The second stretch marks the end of the route, just as the last row of a file does, and
    // keeps the same values for positions beyond it.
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
    const std::string_view all = std::string_view(text).substr(text.starts_with(bom) ? bom.size() : 0);
    // Room for every row at once: a long route grows no copies of itself.
    parsed.Stretches.reserve(Lines::AtMost(all));
    Lines lines(all);
    std::string_view line;
    int lineNumber = 0;
    bool headerSeen = false;
    bool hasVoltage = false;
    bool hasStops = false;
    bool hasTimes = false;
    // A spreadsheet set to a language that writes decimal commas separates
    // its fields by ";": the header tells which, and then a field's decimal
    // comma is its point.
    char separator = ',';
    std::string decimal;  // a field with its decimal comma made a point
    const auto number = [&](std::string_view field) {
        if (separator == ',') return Number(field);
        decimal.assign(field);
        std::replace(decimal.begin(), decimal.end(), ',', '.');
        return Number(decimal);
    };
    auto fail = [&](const std::string& message) {
        error = Shown(fileName) + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (lines.Next(line)) {
        ++lineNumber;
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (!headerSeen) {
            const std::string base(BaseHeader);
            const std::string voltage = std::string(",") + VoltageColumn;
            const std::string stop = std::string(",") + StopColumn;
            std::string header(trimmed);
            if (header.find(';') != std::string::npos && header.find(',') == std::string::npos) {
                separator = ';';
                std::replace(header.begin(), header.end(), ';', ',');
            }
            const std::string times = std::string(",") + TimesColumns;
            hasTimes = header.ends_with(times);
            if (hasTimes) header.resize(header.size() - times.size());
            if (header == base || header == base + voltage || header == base + stop ||
                header == base + voltage + stop) {
                hasVoltage = header.find(voltage) != std::string::npos;
                hasStops = header.find(stop) != std::string::npos;
            } else {
                return fail(std::string("the first line must be the header \"") + BaseHeader +
                            "\" (optionally followed by \"," + VoltageColumn + "\", \"," + StopColumn + "\" and \"," +
                            TimesColumns + "\"), not \"" + Shown(trimmed) + "\"");
            }
            headerSeen = true;
            continue;
        }
        const std::vector<std::string_view> fields = SplitFields(trimmed, separator);
        const std::size_t expected = 3 + (hasVoltage ? 1 : 0) + (hasStops ? 1 : 0) + (hasTimes ? 2 : 0);
        if (fields.size() != expected) {
            const char other = separator == ',' ? ';' : ',';
            const std::string named = std::string(1, '"') + separator + '"';
            // A row of the other separator: the file was saved in two ways.
            if (trimmed.find(other) != std::string_view::npos && SplitFields(trimmed, other).size() == expected) {
                return fail("the values of this row are separated by \"" + std::string(1, other) +
                            "\", the header's by " + named + ": a route separates every line alike");
            }
            return fail("a row needs " + std::to_string(expected) + " values separated by " + named +
                        ", this one has " + std::to_string(fields.size()));
        }
        static const char* const names[] = {"distance_m", "gradient_permille", "speed_limit_kmh", "line_voltage_v"};
        double values[4] = {0.0, 0.0, 0.0, DefaultLineVoltageV};
        for (std::size_t i = 0; i < (hasVoltage ? 4u : 3u); ++i) {
            const std::optional<double> value = number(fields[i]);
            if (!value) return fail(std::string(names[i]) + " \"" + Shown(fields[i]) + "\" is not a number");
            values[i] = *value;
        }
        // An empty dwell: no stop at this row; a dwell of 0 s or more: a stop.
        const std::string_view dwellField = hasStops ? fields[hasVoltage ? 4 : 3] : std::string_view();
        std::optional<RouteStop> stop;
        if (hasStops && !dwellField.empty()) {
            const std::optional<double> dwell = number(dwellField);
            if (!dwell || *dwell < 0.0 || *dwell > MaxDwellS) {
                return fail(std::string(StopColumn) + " \"" + Shown(dwellField) +
                            "\" must be empty (no stop) or a dwell of 0 to " +
                            std::to_string(TruncateToInt<int>(MaxDwellS)) + " s");
            }
            stop = RouteStop{values[0], *dwell};
        }
        // The timetable's arrival and departure: a stop, its dwell between them.
        if (hasTimes) {
            const std::string_view arriveField = fields[fields.size() - 2];
            const std::string_view departField = fields.back();
            if (!arriveField.empty() || !departField.empty()) {
                const std::optional<double> arrive = number(arriveField);
                const std::optional<double> depart = departField.empty() ? arrive : number(departField);
                if (!arrive || !depart || !(*arrive > 0.0) || *depart < *arrive || *depart - *arrive > MaxDwellS) {
                    return fail("arrive_s \"" + Shown(arriveField) + "\" and depart_s \"" + Shown(departField) +
                                "\" must be times in s from the start, the arrival above 0 and the departure at most " +
                                std::to_string(TruncateToInt<int>(MaxDwellS)) + " s after it (empty: none)");
                }
                const double previous = parsed.Stops.empty() || !parsed.Stops.back().DepartS
                                            ? 0.0
                                            : *parsed.Stops.back().DepartS;
                if (!(*arrive > previous)) {
                    return fail("the arrival at " + ShortestReal(*arrive) + " s does not come after the departure before it at " +
                                ShortestReal(previous) + " s");
                }
                const double dwell = *depart - *arrive;
                if (stop && std::fabs(stop->DwellS - dwell) > 1e-6) {
                    return fail(std::string(StopColumn) + " \"" + Shown(dwellField) + "\" is not the dwell from arrive_s to depart_s (" +
                                ShortestReal(dwell) + " s)");
                }
                stop = RouteStop{values[0], dwell, *arrive, departField.empty() ? std::nullopt : depart};
            }
        }
        if (stop) parsed.Stops.push_back(*stop);
        RouteStretch stretch{values[0], values[1], values[2], values[3]};
        if (parsed.Stretches.empty() && stretch.StartM != 0.0) {
            return fail("the first row must start the route at distance 0, not " + std::string(fields[0]));
        }
        if (!parsed.Stretches.empty() && !(stretch.StartM > parsed.Stretches.back().StartM)) {
            return fail("distances must rise from row to row: " + std::string(fields[0]) + " m does not come after " +
                        ShortestReal(parsed.Stretches.back().StartM) + " m");
        }
        if (stretch.StartM > MaxRunDistanceM) {
            return fail("a distance of " + std::string(fields[0]) + " m is beyond what a run goes (at most " +
                        ShortestReal(MaxRunDistanceM) + " m, 10,000 km)");
        }
        if (std::fabs(stretch.GradientPermille) > MaxGradientPermille) {
            return fail("a gradient of " + std::string(fields[1]) +
                        " per mille is steeper than a railway can run (at most " +
                        std::to_string(TruncateToInt<int>(MaxGradientPermille)) + " per mille either way)");
        }
        // A limit below walking pace is no limit a driver can keep: the
        // driver could never notch up under it, and the run would only stall.
        if (!(stretch.SpeedLimitKmh >= MinSpeedLimitKmh)) {
            return fail("the speed limit must be at least " + ShortestReal(MinSpeedLimitKmh) + " km/h, not " +
                        std::string(fields[2]) + " km/h");
        }
        if (stretch.LineVoltageV < 0.0 || stretch.LineVoltageV > MaxLineVoltageV) {
            return fail("the line voltage must lie between 0 and " +
                        std::to_string(TruncateToInt<int>(MaxLineVoltageV)) + " V, not " + std::string(fields[3]));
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
    // Comment lines left room that is given back, where it is worth a copy.
    if (parsed.Stretches.capacity() > parsed.Stretches.size() + parsed.Stretches.size() / 4 + 1024) {
        parsed.Stretches.shrink_to_fit();
    }
    parsed.LengthM = parsed.Stretches.back().StartM;
    route = std::move(parsed);
    return true;
}

bool LoadRouteFile(const std::string& fileName, Route& route, std::string& error) {
    std::string text;
    if (fileName == RouteFromStandardInput) {
        // Read one byte past the limit to tell a route at the limit from a longer one.
        char buffer[65536];
        std::size_t n = 0;
        while (static_cast<std::int64_t>(text.size()) <= MaxTextFileSize &&
               (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            text.append(buffer, n);
        }
        if (std::ferror(stdin)) {
            error = std::string("standard input: cannot be read: ") + std::strerror(errno);
            return false;
        }
        if (static_cast<std::int64_t>(text.size()) > MaxTextFileSize) {
            error = "standard input: more than the " + std::to_string(MaxTextFileSize / (1024 * 1024)) +
                    " MB a route may have";
            return false;
        }
        return ParseRoute(text, "standard input", route, error);
    }
    // Opened once, without waiting: only a regular file of bounded size is read.
    std::string failure;
    if (!ReadInputFile(fileName, RouteKind, text, failure)) {
        error = Shown(fileName) + ": cannot open the route: " + failure;
        return false;
    }
    return ParseRoute(text, fileName, route, error);
}
