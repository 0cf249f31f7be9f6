// What rolvega-cli check prints for one file: the outcome line followed by
// one line per warning, or one JSON object on one line.
#pragma once

#include <string>

#include "mover/mover.h"
#include "mover/vehicle_load.h"

/// "FILE: ok (...)" or the error line, then "FILE:LINE:COLUMN: warning: ..."
/// for each warning and "FILE: warning: N more warnings" for those not kept;
/// every line ends with a line end.
std::string CheckText(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle);

/// {"file", "outcome" (ok, read-failure, check-failure, input-error), "code",
/// "lines_read", "line" and "message" of the error (0 and "" when ok),
/// "summary" (when ok), "warnings" [{"line", "column", "message"}],
/// "warnings_not_shown"} on one line, with its line end.
std::string CheckJson(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle);
