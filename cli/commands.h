// The four commands of rolvega-cli. File names are in the system's encoding,
// exactly as the reader opens them; every command writes its messages itself
// and returns the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chart/chart_formats.h"
#include "cli/check_report.h"
#include "mover/mover.h"
#include "options/options.h"
#include "plot/plot.h"

inline constexpr int ExitOk = 0;       ///< everything loaded and was written
inline constexpr int ExitFailure = 1;  ///< a vehicle did not load, or the output could not be written
// ExitUsage (options/options.h): the command line is wrong.
inline constexpr int ExitIncomplete = 3;  ///< run: the train did not complete the run; the outputs are written

/// Loads the files as a train (the first drives) as the window's Load does,
/// reporting each failure on standard error; false when one did not load.
bool LoadTrainFiles(const std::vector<std::string>& files, std::vector<VehicleSlot>& train);
/// The same, each failure's line (with its line end) added to errors instead.
bool LoadTrainFiles(const std::vector<std::string>& files, std::vector<VehicleSlot>& train, std::string& errors);

/// How check reports.
/// Per file on standard output: "FILE: ok (...)" or the error, then its
/// warnings as "FILE:LINE:COLUMN: warning: MESSAGE"; or one JSON line.
int RunCheck(const std::vector<std::string>& files, const CheckOptions& options = CheckOptions{});
/// The loaded record as JSON on standard output.
int RunDump(const std::string& file);
/// What plot draws and how.
struct PlotRequest {
    bool Bare = false;                      ///< the window's exact picture (PNG or SVG), not the chart
    ChartFormat Format = ChartFormat::Png;  ///< of the chart, or of the picture (PNG or SVG only)
    int Scale = 1;                          ///< a PNG chart's pixels per logical pixel, 1 to MaxChartScale
    PdfPage Page = PdfPage::A4;             ///< a PDF chart's page
    bool Fit = false;                       ///< scales fitted to the train instead of the two below
    double ForceScale = DefaultForceScaleKn * 1000.0;  ///< N
    double SpeedScale = DefaultSpeedScaleKmh;          ///< km/h
};
/// The annotated chart of the train (first file drives), or with Bare the
/// window's picture, into output. What the chart says about the train
/// besides its curves (a wagon loaded first) is printed as a note.
int RunPlot(const std::vector<std::string>& files, const std::string& output, const PlotRequest& request);
/// Every point of that plot run as CSV into output.
int RunCurves(const std::vector<std::string>& files, const std::string& output);

/// The format of a chart or plot written to output (plot's -o, run's
/// --chart): the one its suffix names (ChartFormatOfSuffix); PNG for standard
/// output, a device or a pipe, whose name tells none; nothing otherwise.
std::optional<ChartFormat> ChartFormatOfOutput(const std::string& output);
