// What rolvega-cli check prints for one file: the outcome line followed by
// one line per warning, or one JSON object on one line.
#pragma once

#include <string>

#include "mover/mover.h"
#include "mover/vehicle_load.h"

/// How check reports.
struct CheckOptions {
    bool WarningsFail = false;  ///< --werror: a warning fails the file (exit 1)
    bool Json = false;          ///< --format json: one JSON object per file and line
    bool ShowSource = false;    ///< --show-source: the source line and a caret under each message
};

/// Whether the load fails check: it did not load, or --werror and it warned.
bool CheckFails(const VehicleLoad& load, const CheckOptions& options);

/// "FILE: ok (...)" or the error line, then "FILE:LINE:COLUMN: warning: ..."
/// for each warning shown (ShownWarnings: none past where a failed read
/// stopped) and "FILE: warning: N more warnings" for those not kept. With
/// --werror a file that warns fails: "FILE: error: N warnings, and --werror
/// fails a file on any (...)", its warnings as errors ending in "[--werror]".
/// With ShowSource each message known to be on a line is followed by that
/// line and a caret under its column. Every line ends with a line end.
std::string CheckText(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle,
                      const CheckOptions& options);

/// {"file", "outcome" (ok, read-failure, check-failure, input-error), "code",
/// "lines_read", "line", "column" and "message" of the error (0, 0 and ""
/// when ok), "summary" (when loaded), "warnings" [{"line", "column",
/// "message"}] (those shown), "warnings_not_shown", "fails" (with --werror
/// also for warnings)} on one line, with its line end.
std::string CheckJson(const std::string& file, const VehicleLoad& load, const TMoverParameters& vehicle,
                      const CheckOptions& options);
