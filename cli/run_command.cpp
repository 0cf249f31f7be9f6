#include "cli/run_command.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chart/run_export.h"
#include "cli/commands.h"
#include "files/output_file.h"
#include "run/run.h"

namespace {

// Steps per slice of the run loop; the loop itself ends with the run.
constexpr std::int64_t StepsPerSlice = 100000;

const char* const RunDescription =
    "Couple the vehicles in order (the first drives), run them along a route with the driver releasing the\n"
    "brakes once the motors pull enough, notching up, holding the target speed within the limits (shutting\n"
    "off, then braking on descents), braking in time for lower limits and stops ahead and, with --brake-at,\n"
    "braking to a stand; print the summary, write the time series as CSV and, with --chart, speed against\n"
    "distance and time as PNG, SVG or PDF.\n"
    "\n"
    "Every distance (the CSV's distance_m, the summary, --distance, --brake-at, --stop, the limits) is the\n"
    "position of the train's front; the rear is the front minus the train's length and coupler gaps, and a\n"
    "higher limit applies once the rear has left the lower one. The train never rolls back: one that comes\n"
    "to a stand under power is braked there and the run ends.\n"
    "\n"
    "The route CSV has the header distance_m,gradient_permille,speed_limit_kmh[,line_voltage_v]\n"
    "[,stop_dwell_s]; each row starts a stretch, the last row's distance ends the route, and a row with a\n"
    "dwell is a stop. Without --route: 10 km level, 160 km/h, 3000 V. The run ends at --until-speed,\n"
    "--distance or --time, else at the route's end; a train that stands for 120 s while the driver tries to\n"
    "go, or a run of 3 hours, ends it too.\n"
    "\n"
    "Exit status: 0 when the run went as asked and was written, 1 when a file did not load, a vehicle cannot\n"
    "run or an output could not be written, 2 for a wrong command line, 3 when the train did not complete\n"
    "the run (it cannot start or stalled, the model gave no number, the run reached its longest time); the\n"
    "outputs are written then too.";

// "DISTANCE_M[:DWELL_S]" of --stop.
std::optional<RouteStop> StopOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2) return std::nullopt;
    bool ok = false;
    RouteStop stop;
    stop.PositionM = parts[0].trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(stop.PositionM) || !(stop.PositionM > 0.0)) return std::nullopt;
    if (parts.size() == 2) {
        stop.DwellS = parts[1].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(stop.DwellS) || stop.DwellS < 0.0 || stop.DwellS > MaxDwellS) return std::nullopt;
    }
    return stop;
}

void Print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

int Usage(const QString& message) {
    Print(stderr, "rolvega-cli run: " + message.toStdString() + "\nTry 'rolvega-cli run --help' for more information.\n");
    return ExitUsage;
}

// A finite number above 0 (above or at 0 when zeroAllowed), in C syntax.
std::optional<double> Positive(const QString& text, bool zeroAllowed = false) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0 || (!zeroAllowed && value == 0.0)) return std::nullopt;
    return value;
}

}  // namespace

bool IsRunCommand(int argc, char* argv[]) { return argc > 1 && std::strcmp(argv[1], "run") == 0; }

int RunRunCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(RunDescription));
    const QCommandLineOption help = parser.addHelpOption();
    auto option = [&parser](const char* name, const char* description, const char* value) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromUtf8(description), QString::fromLatin1(value));
        parser.addOption(o);
        return o;
    };
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the time series as CSV to <file>."), QStringLiteral("file"));
    parser.addOption(output);
    const auto route = option("route", "Route CSV (default: 10 km level).", "file");
    const auto target = option("target-speed", "Speed the driver holds, km/h (default: the lowest Vmax of the train).",
                               "km/h");
    const auto untilSpeed = option("until-speed", "End the run on reaching this speed, km/h.", "km/h");
    const auto distance = option("distance", "End the run after this distance, m.", "m");
    const auto time = option("time", "End the run after this time, s.", "s");
    const auto brakeAt = option("brake-at", "Shut off and apply the full brake at this distance, m; the run ends "
                                            "when the train stands.", "m");
    const auto stop = option("stop", "Stop with the front at m metres and stand s seconds there (default 30); "
                                     "give it once per stop.", "m[:s]");
    const auto dt = option("dt", "Time step, s, 0.0001 to 0.1 (default: 0.01, or the largest shorter step the "
                                 "couplers allow).", "s");
    const auto chart = option("chart", "Draw speed against distance and time into <file> (.png, .svg or .pdf).",
                              "file");
    const auto json = option("summary-json", "Write the summary as JSON to <file>.", "file");
    parser.addPositionalArgument(QStringLiteral("run"), QStringLiteral("The command."));
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Characteristics files (*.chk), front first."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(arguments)) return Usage(parser.errorText());
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText().toStdString());
        return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
    }
    QStringList positional = parser.positionalArguments();
    positional.removeFirst();  // "run"
    if (positional.isEmpty()) return Usage(QStringLiteral("run needs a characteristics file"));
    if (positional.size() > static_cast<int>(MaxTrainLength)) {
        return Usage(QStringLiteral("a train has at most %1 vehicles").arg(MaxTrainLength));
    }
    if (!parser.isSet(output) || parser.value(output).isEmpty()) return Usage(QStringLiteral("run needs -o <file.csv>"));
    const int ends = (parser.isSet(untilSpeed) ? 1 : 0) + (parser.isSet(distance) ? 1 : 0) + (parser.isSet(time) ? 1 : 0);
    if (ends > 1) return Usage(QStringLiteral("give one of --until-speed, --distance and --time"));

    RunSettings settings;
    struct NumberOption {
        const QCommandLineOption& option;
        double& value;
        const char* what;
        bool zeroAllowed;
    };
    const NumberOption numbers[] = {
        {target, settings.Driving.TargetSpeedKmh, "a speed above 0 km/h", false},
        {untilSpeed, settings.Limits.UntilSpeedKmh, "a speed above 0 km/h", false},
        {distance, settings.Limits.DistanceM, "a distance above 0 m", false},
        {time, settings.Limits.TimeS, "a time above 0 s", false},
        {brakeAt, settings.Driving.BrakeAtM, "a distance of 0 m or more", true},
        {dt, settings.Dt, "a time step above 0 s (0.0001 to 0.1 s)", false},
    };
    for (const NumberOption& n : numbers) {
        if (!parser.isSet(n.option)) continue;
        const std::optional<double> value = Positive(parser.value(n.option), n.zeroAllowed);
        if (!value) {
            return Usage(QStringLiteral("--%1 needs %2, not '%3'")
                             .arg(n.option.names().first(), QString::fromLatin1(n.what), parser.value(n.option)));
        }
        n.value = *value;
    }
    for (const QString& value : parser.values(stop)) {
        const std::optional<RouteStop> parsed = StopOf(value);
        if (!parsed) {
            return Usage(QStringLiteral("--stop needs a distance above 0 m with an optional dwell of 0 to %1 s "
                                        "after a colon (e.g. 2500:45), not '%2'")
                             .arg(MaxDwellS)
                             .arg(value));
        }
        settings.Driving.Stops.push_back(*parsed);
    }
    std::optional<ChartFormat> chartFormat;
    if (parser.isSet(chart)) {
        chartFormat = ChartFormatOfName(parser.value(chart));
        // Standard output, a device or a pipe has no suffix to tell the format: it gets PNG.
        if (!chartFormat && IsStreamOutput(QFile::encodeName(parser.value(chart)).toStdString())) {
            chartFormat = ChartFormat::Png;
        }
        if (!chartFormat) {
            return Usage(QStringLiteral("the chart is written as .png, .svg or .pdf, not '%1'").arg(parser.value(chart)));
        }
    }

    // The files the run is made from: no output may be written over them.
    std::vector<std::string> inputs;
    Route path = DefaultRoute();
    if (parser.isSet(route)) {
        std::string error;
        inputs.push_back(QFile::encodeName(parser.value(route)).toStdString());
        if (!LoadRouteFile(inputs.back(), path, error)) {
            Print(stderr, "rolvega-cli: " + error + "\n");
            return ExitFailure;
        }
    }
    std::vector<std::string> files;
    for (const QString& file : positional) files.push_back(QFile::encodeName(file).toStdString());
    std::vector<VehicleSlot> loaded;
    if (!LoadTrainFiles(files, loaded)) return ExitFailure;
    std::vector<const TMoverParameters*> records;
    for (const VehicleSlot& slot : loaded) {
        records.push_back(slot.get());
        inputs.push_back(slot->CharacteristicsPath);
    }
    Train train = AssembleTrain(records);
    // A vehicle with values a run cannot use is the file's fault, not the command line's.
    if (const std::string problem = TrainRunProblem(train); !problem.empty()) {
        Print(stderr, "rolvega-cli: " + problem + "\n");
        return ExitFailure;
    }
    if (!parser.isSet(dt)) {
        settings.Dt = AutomaticTimeStep(train);
        if (const std::string error = CheckRunSettings(settings, train); !error.empty()) {
            Print(stderr, "rolvega-cli: the train cannot run: " + error + "\n");
            return ExitFailure;
        }
    }
    if (const std::string error = CheckRunSettings(settings, train); !error.empty()) {
        return Usage(QString::fromStdString(error));
    }

    const std::string title = TrainName(train);
    TrainRun run(std::move(train), path, settings);
    while (run.Advance(StepsPerSlice)) {
    }
    const RunSummary summary = run.Summarise();
    // An output on standard output ("-") keeps it to itself: the summary goes to standard error then.
    const bool outputOnStdout = parser.value(output) == QLatin1String(StandardOutputName) ||
                                (parser.isSet(chart) && parser.value(chart) == QLatin1String(StandardOutputName)) ||
                                (parser.isSet(json) && parser.value(json) == QLatin1String(StandardOutputName));
    Print(outputOnStdout ? stderr : stdout, SummaryText(summary));
    std::fflush(stdout);

    std::string error;
    bool written =
        WriteRunTextFile(parser.value(output), SeriesCsv(run.Samples(), records.size() - 1), inputs, error);
    if (written && chartFormat) {
        written = WriteRunChartFile(parser.value(chart), *chartFormat, run.Samples(), path, title, inputs, error);
    }
    if (written && parser.isSet(json)) {
        written = WriteRunTextFile(parser.value(json), SummaryJson(summary), inputs, error);
    }
    if (!written) Print(stderr, "rolvega-cli: " + error + "\n");
    if (std::fflush(stdout) != 0) return ExitFailure;
    if (!written) return ExitFailure;
    if (!RunCompleted(summary.End)) {
        Print(stderr, "rolvega-cli: " + summary.EndMessage + "\n");
        // A driving vehicle without controls cannot run at all; any other end is a run cut short.
        return summary.End == RunEnd::NoControl ? ExitFailure : ExitIncomplete;
    }
    return ExitOk;
}
