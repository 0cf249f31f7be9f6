// rolvega-cli diff: what an edit of a characteristics file changed, in the
// loaded vehicle record and in the curves of its plot run.
#pragma once

#include <string>

inline constexpr int ExitDiffers = 1;  ///< diff: the two files differ

/// How diff reports.
struct DiffOptions {
    bool Json = false;  ///< --format json: one JSON object
    /// The speeds the curves are compared at, from 0 up to: the driving
    /// vehicle's Vmax (the higher of the two files'), --up-to KMH, or
    /// --whole-sweep, every speed both plot runs sweep.
    enum class Range { Vmax, UpTo, WholeSweep };
    Range Compare = Range::Vmax;
    double UpToKmh = 0.0;  ///< km/h, for Range::UpTo
};

/// Loads both files as the other commands do and prints, on standard output,
/// every member of the record that differs (name, old and new value, unit),
/// then per curve of the plot run the largest change of force and the speed
/// where it is within the range compared (which the report names), and the
/// curves only one of them has. ExitOk when nothing
/// differs, ExitDiffers when something does; ExitUsage when a file does not
/// load (its message on standard error, as the other commands give it) or
/// the report cannot be written.
int RunDiff(const std::string& oldFile, const std::string& newFile, const DiffOptions& options = DiffOptions{});
