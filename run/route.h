// A route: stretches with their gradient, speed limit and line voltage, and
// its stops, parsed from route CSV (route.cpp). Distances in m from the
// route's start, positive in the direction of travel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One stretch of the route, from StartM to the next stretch's start.
struct RouteStretch {
    double StartM = 0.0;            ///< m from the route start
    double GradientPermille = 0.0;  ///< ‰, positive climbs in the direction of travel
    double SpeedLimitKmh = 0.0;     ///< km/h, above 0
    double LineVoltageV = 0.0;      ///< V, supply voltage along the stretch
};

inline constexpr double DefaultRouteLengthM = 10000.0;   ///< m, the flat default route
inline constexpr double DefaultSpeedLimitKmh = 160.0;    ///< km/h, where the route gives no limit
inline constexpr double DefaultLineVoltageV = 3000.0;    ///< V, where the route gives no voltage
inline constexpr double MaxGradientPermille = 100.0;     ///< ‰, steeper routes are refused
inline constexpr double MinSpeedLimitKmh = 1.0;          ///< km/h, a route's lower limits are refused
inline constexpr double MaxLineVoltageV = 100000.0;      ///< V, higher voltages are refused
inline constexpr double MaxRunDistanceM = 1.0e7;  ///< m, the longest distance or route a run takes: 10,000 km
inline constexpr double DefaultDwellS = 30.0;            ///< s, a stop's dwell where none is given
inline constexpr double MaxDwellS = 86400.0;             ///< s, longer dwells are refused

/// A stop: the train's front comes to a stand at PositionM and stands DwellS.
struct RouteStop {
    double PositionM = 0.0;  ///< m from the route start
    double DwellS = DefaultDwellS;
    /// The timetable's arrival and departure, s from the start of the run
    /// (the route's arrive_s and depart_s columns); a departure without an
    /// arrival is none.
    std::optional<double> ArriveS = std::nullopt;
    std::optional<double> DepartS = std::nullopt;
};

/// A route: stretches whose starts rise from 0; it ends at the last row's
/// distance (a route of one row has no end), and the last row's values hold
/// beyond it.
struct Route {
    std::string Name;                     ///< the file name, or a description of the default
    std::vector<RouteStretch> Stretches;  ///< at least one, the first at 0 m
    double LengthM = 0.0;                 ///< m, the last row's distance; 0 for a route without end
    std::vector<RouteStop> Stops;         ///< rising positions, from the stop_dwell_s column

    /// The stretch under a distance (m); distances before 0 lie on the first.
    const RouteStretch& At(double distanceM) const;
    /// The same, searched from hint (the index of the stretch found last for
    /// something that moves forwards), which it updates: a step along a dense
    /// route costs no search.
    const RouteStretch& At(double distanceM, std::size_t& hint) const;
    /// The lowest speed limit over rearM..frontM, km/h: a train keeps a limit
    /// until its rear has left the stretch.
    double LimitOver(double rearM, double frontM) const;
    /// Height above the start at a distance, m: the gradients integrated.
    ///   h(x) = Σ over stretches before x of gradient/1000 · (length of the stretch within 0..x)
    double HeightAt(double distanceM) const;
};

/// 10 km flat at DefaultSpeedLimitKmh and DefaultLineVoltageV.
Route DefaultRoute();

/// Parses route CSV: the header "distance_m,gradient_permille,speed_limit_kmh"
/// with an optional ",line_voltage_v" and an optional ",stop_dwell_s" (a
/// row with a dwell is a stop at its distance; empty: no stop), then one row
/// per stretch start, distances rising from 0 up to MaxRunDistanceM. Blank
/// lines and lines starting with '#' are skipped; a UTF-8 byte-order mark
/// before the header is passed over. False with "FILE:LINE: message" in
/// error, where characters that print as nothing are written out (\uFEFF).
bool ParseRoute(const std::string& text, const std::string& fileName, Route& route, std::string& error);
/// A stop as a user writes it: "DISTANCE_M" or "DISTANCE_M:DWELL_S" (a
/// distance above 0, a dwell of 0 to MaxDwellS; DefaultDwellS when none is
/// given); nothing for any other text.
std::optional<RouteStop> ParseStop(std::string_view text);

/// The route name that means standard input.
inline constexpr const char* RouteFromStandardInput = "-";
/// Reads a regular file (or standard input for "-") of at most 256 MB
/// (MaxTextFileSize, as a characteristics file) through the one input
/// opener and parses it as above; the reason a file cannot be read is the
/// system's ("FILE: cannot open the route: Permission denied").
bool LoadRouteFile(const std::string& fileName, Route& route, std::string& error);
