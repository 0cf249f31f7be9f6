// What a load of a characteristics file came to, in one line: the words
// rolvega-cli's check prints and the window's status line shows.
#pragma once

#include <string>

#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"

/// "train, ElectricSeriesMotor, 4 axles, 80 t": the category, the engine
/// kind, the axle count and the vehicle's own mass in tonnes.
std::string VehicleSummary(const TMoverParameters& vehicle);

/// "NAME: ok (SUMMARY)", control characters of the name shown as \xNN.
std::string LoadedLine(const std::string& name, const TMoverParameters& vehicle);

/// The diagnosis as FormatDiagnosis gives it, under the file name the user
/// chose. When the reader opened another file for that name (a name with
/// ".chk" inside it), the line names the file read, whose lines it counts,
/// and says for which name it was read.
std::string FailureLine(const std::string& chosenFile, LoadDiagnosis diagnosis);

/// ", 1 warning" or ", N warnings" after the outcome; empty for none.
std::string WarningCountText(std::size_t count);

/// "and 1 more warning", "and N more warnings": the warnings a list leaves out.
std::string MoreWarningsText(std::size_t count);

/// Warnings a tooltip lists: one taller than the screen helps nobody.
inline constexpr std::size_t TooltipWarnings = 25;

/// The load's first limit warnings as "FILE:LINE:COLUMN: warning: MESSAGE",
/// one a line (without a final line end), and the count of the others.
std::string WarningLines(const std::string& file, const VehicleLoad& load, std::size_t limit = TooltipWarnings);
