// rolvega-cli rating: the tonnage rating of locomotives with one kind of wagon.
#pragma once

#include <span>
#include <string>

/// True when the command line (the arguments after the program's name) asks
/// for "rating", its first argument, which has options of its own.
bool IsRatingCommand(std::span<const std::string> arguments);

/// True when rating's arguments (those after "rating") ask for a chart,
/// which needs the chart library; false for a wrong command line.
bool RatingDrawsChart(std::span<const std::string> arguments);

/// rolvega-cli rating LOCO.chk... --wagon WAGON.chk [--wagon-load N]
///   --gradients FROM:TO:STEP [--min-speed KMH] [--length M]
///   [--driving careful|fastest] [-o table.csv] [--format json]
/// Prints the table (text or JSON) on standard output, writes it as CSV with
/// -o, and returns the exit status (0 done, 1 a file did not load, a vehicle
/// cannot run or the output was not written, 2 a wrong command line).
int RunRatingCommand(std::span<const std::string> arguments);
