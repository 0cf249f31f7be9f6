/*
 * Carries out check, dump, plot and curves: each loads its files into fresh vehicle records,
 * produces its output and returns an exit status. Check handles its files one by one and goes on
 * after a failure, while plot and curves need the whole train loaded before they write anything.
 * Check and dump write to standard output and end in FinishOutput, which finds failed writes; plot
 * and curves hand the output name to a writer and end in Finish. Those two exist only when
 * ROLVEGA_CLI_CHARTS is set.
 */
#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#if ROLVEGA_CLI_CHARTS
#include "chart/plot_export.h"
#endif
#include "cli/check_report.h"
#include "cli/record_json.h"
#include "files/fresh_load.h"
#include "files/load_report.h"
#include "files/output_file.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/text_file.h"
#include "mover/vehicle_load.h"
#include "plot/plot.h"

namespace {

// Writes by size, so a null byte inside the text does not cut it short. The result is not tested
// here: a failed write sets the stream's error indicator, which FinishOutput reads for standard
// output.
void PrintTo(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Flushes standard output; a failed write (a full disk, a closed pipe) is
// reported and fails the command.
int FinishOutput(int status) {
    // Both tests are needed: a write that failed earlier leaves the indicator set even when this
    // last flush has nothing left to write and succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Taken before PrintTo, whose own write could change errno.
        const int error = errno;
        PrintTo(stderr, std::string("rolvega-cli: cannot write to standard output: ") + std::strerror(error) + "\n");
        return ExitFailure;
    }
    return status;
}

// Loads the file as the window's Load does; on failure, error holds the
// line that explains it.
bool LoadVehicle(TMoverParameters& vehicle, const std::string& file, const char* name, std::string& error) {
    // There are two ways to fail: LoadVehicleFile throws, or it returns a load with a Diagnosis.
    // Both end as one line in error without a line end, which the callers add.
    VehicleLoad load;
    try {
        load = LoadVehicleFile(vehicle, file, name);
    } catch (const std::exception& e) {
        error = SanitizedText(file) + ": error: the file cannot be read: " + SanitizedText(e.what());
        return false;
    }
    if (load.Loaded()) return true;
    error = FailureLine(file, *load.Diagnosis);
    return false;
}

// The train of a plot run: the driving vehicle first, then the further ones.
// Every file is loaded; each failure's line is added to errors, or reported
// on standard error without them.
bool LoadTrain(const std::vector<std::string>& files, std::vector<VehicleSlot>& train, std::string* errors = nullptr) {
    bool ok = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        VehicleSlot slot = std::make_unique<TMoverParameters>();
        std::string error;
        if (!LoadVehicle(*slot, files[i], RecordNameInTrain(i), error)) {
            if (errors) {
                *errors += error + "\n";
            } else {
                PrintTo(stderr, error + "\n");
            }
            ok = false;
        }
        // Added even when the load failed, so a train that starts empty keeps train[i] for
        // files[i]. The records are fit for use only when the function returns true.
        train.push_back(std::move(slot));
    }
    return ok;
}

#if ROLVEGA_CLI_CHARTS
int Finish(bool written, const std::string& error) {
    if (written) return ExitOk;
    PrintTo(stderr, "rolvega-cli: " + error + "\n");
    return ExitFailure;
}
#endif

}  // namespace

bool LoadTrainFiles(const std::vector<std::string>& files, std::vector<VehicleSlot>& train) {
    return LoadTrain(files, train);
}

bool LoadTrainFiles(const std::vector<std::string>& files, std::vector<VehicleSlot>& train, std::string& errors) {
    return LoadTrain(files, train, &errors);
}

int RunCheck(const std::vector<std::string>& files, const CheckOptions& options) {
    // Moves only from ExitOk to ExitFailure, so a good file after a bad one does not hide the
    // failure.
    int status = ExitOk;
    for (const std::string& file : files) {
        // A new record for each file, so nothing one file set is left over for the next.
        auto vehicle = std::make_unique<TMoverParameters>();
        VehicleLoad load;
        try {
            load = LoadVehicleFile(*vehicle, file, "lokomotywa");
        } catch (const std::exception& e) {
            PrintTo(stdout,
                    SanitizedText(file) + ": error: the file cannot be read: " + SanitizedText(e.what()) + "\n");
            status = ExitFailure;
            continue;
        }
        PrintTo(stdout,
                options.Json ? CheckJson(file, load, *vehicle, options) : CheckText(file, load, *vehicle, options));
        if (CheckFails(load, options)) status = ExitFailure;
    }
    return FinishOutput(status);
}

int RunDump(const std::string& file) {
    auto vehicle = std::make_unique<TMoverParameters>();
    std::string error;
    // On failure nothing has gone to standard output yet, so a reader of the JSON gets no partial
    // record.
    if (!LoadVehicle(*vehicle, file, "lokomotywa", error)) {
        PrintTo(stderr, error + "\n");
        return ExitFailure;
    }
    PrintTo(stdout, RecordToJson(*vehicle, KeywordStyle::Words, RecordUnits::Listed));
    return FinishOutput(ExitOk);
}

std::optional<ChartFormat> ChartFormatOfOutput(const std::string& output) {
    // The name's bytes: the suffix reads the same whatever the rest of the name holds.
    if (const std::optional<ChartFormat> format = ChartFormatOfSuffix(output)) return format;
    // Asked after the suffix, so a pipe named curve.svg still gives SVG, and PNG is only for a
    // stream whose name tells no format.
    if (IsStreamOutput(output)) return ChartFormat::Png;
    return std::nullopt;
}

#if ROLVEGA_CLI_CHARTS
int RunPlot(const std::vector<std::string>& files, const std::string& output, const PlotRequest& request) {
    // At least one file is needed: LoadTrain returns true for an empty list, and train.front()
    // below has no meaning on an empty train.
    std::vector<VehicleSlot> train;
    if (!LoadTrain(files, train)) return ExitFailure;
    double forceScale = request.ForceScale;
    double speedScale = request.SpeedScale;
    if (request.Fit) {
        // Fitted on copies, so the plot below runs on the train as loaded.
        std::vector<VehicleSlot> copies;
        for (const VehicleSlot& vehicle : train) copies.push_back(std::make_unique<TMoverParameters>(*vehicle));
        FittedScales fitted;
        try {
            fitted = FitPlotScales(*copies.front(), FurtherVehicles(copies), MakePlotDefaults());
        } catch (const PlotArithmeticError& e) {
            return Finish(false, std::string("the scales cannot be fitted: ") + e.what());
        }
        // The fit gives kN while the plot takes N: a fitted 300 kN becomes 300000. The speed is in
        // km/h on both sides.
        forceScale = fitted.ForceKn * 1000.0;
        speedScale = fitted.SpeedKmh;
        // Goes to standard error because output may itself be standard output, where this line
        // would end up inside the picture.
        PrintTo(stderr, "rolvega-cli: fitted scales: " + std::to_string(fitted.ForceKn) + " kN, " +
                            std::to_string(fitted.SpeedKmh) + " km/h\n");
    }
    std::string error;
    if (request.Bare) {
        // Any format other than Svg becomes PNG here, so a caller that wants another one refused
        // has to do that before the call.
        const PlotFormat format = request.Format == ChartFormat::Svg ? PlotFormat::Svg : PlotFormat::Png;
        // Finish takes error by reference and reads it only once it runs, after WritePlotFile has
        // filled it in. Were it taken by value, the copy could be made before the write and come
        // out empty.
        return Finish(WritePlotFile(output, format, forceScale, speedScale, *train.front(), FurtherVehicles(train),
                                    MakePlotDefaults(), error),
                      error);
    }
    std::vector<std::string> notes;
    const bool written = WriteChartFile(output, request.Format, request.Scale, request.Page, forceScale, speedScale,
                                        *train.front(), FurtherVehicles(train), MakePlotDefaults(), notes, error);
    // Printed before the result is looked at, so notes gathered before a failed write are still
    // told.
    for (const std::string& note : notes) PrintTo(stderr, "rolvega-cli: note: " + note + "\n");
    return Finish(written, error);
}

int RunCurves(const std::vector<std::string>& files, const std::string& output) {
    std::vector<VehicleSlot> train;
    if (!LoadTrain(files, train)) return ExitFailure;
    std::string error;
    // Takes no scales, unlike the plot: the points written do not depend on them.
    const bool written = WriteCurvesFile(output, *train.front(), FurtherVehicles(train), MakePlotDefaults(), error);
    return Finish(written, error);
}
#endif
