#include "cli/run_command.h"

#include <unistd.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/run_export.h"
#include "cli/commands.h"
#include "files/output_file.h"
#include "mover/load_diagnostics.h"
#include "run/run.h"

namespace {

// Steps per slice of the run loop, between looks at the clock for the
// progress line; the loop itself ends with the run.
constexpr std::int64_t StepsPerSlice = 2000;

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
    "dwell is a stop; --route - reads it from standard input. Without --route: 10 km level, 160 km/h,\n"
    "3000 V.\n"
    "\n"
    "The run ends where it is asked to: at --distance (at most 10,000 km) or at --time (at most a week, past\n"
    "the route's end if need be), else at the route's end (10 km on a route of one row); --until-speed ends\n"
    "it sooner when the train reaches that speed. There is no other limit. A train that stands for 120 s\n"
    "while the driver tries to go ends the run too. The time series is written as the run goes, so a run\n"
    "of any length needs the same memory; on a terminal the progress is shown on standard error.\n"
    "\n"
    "Exit status: 0 when the run went as asked and was written, 1 when a file did not load, a vehicle cannot\n"
    "run or an output could not be written, 2 for a wrong command line (two outputs naming one file among\n"
    "them), 3 when the train did not complete the run (it cannot start or stalled, the model gave no number,\n"
    "the distance ended before --until-speed was reached); the outputs are written then too. Every output\n"
    "is checked before the run starts, and a file appears whole or not at all.";

void Print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The message may quote what was typed: its control characters are shown as \xNN.
int Usage(const QString& message) {
    Print(stderr, "rolvega-cli run: " + SanitizedText(message.toLocal8Bit().toStdString()) +
                      "\nTry 'rolvega-cli run --help' for more information.\n");
    return ExitUsage;
}

// A finite number above 0 (above or at 0 when zeroAllowed), in C syntax.
std::optional<double> Positive(const QString& text, bool zeroAllowed = false) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0 || (!zeroAllowed && value == 0.0)) return std::nullopt;
    return value;
}

// "--distance -5" as "--distance=-5": the parser would take a negative
// number for an option, and the message would not say what is wrong with it.
QStringList NegativeNumbersAsValues(const QStringList& arguments, const QStringList& valueOptions) {
    QStringList joined;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool takesValue = argument.startsWith(QLatin1String("--")) && valueOptions.contains(argument.mid(2));
        if (takesValue && i + 1 < arguments.size()) {
            const QString& next = arguments[i + 1];
            if (next.size() > 1 && next[0] == QLatin1Char('-') && (next[1].isDigit() || next[1] == QLatin1Char('.'))) {
                joined.push_back(argument + QLatin1Char('=') + next);
                ++i;
                continue;
            }
        }
        joined.push_back(argument);
    }
    return joined;
}

// One line of progress on a terminal, at most four times a second.
class Progress {
public:
    Progress() : shown_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()), last_(start_) {}
    void Show(const TrainRun& run) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double wall = std::chrono::duration<double>(now - start_).count();
        Print(stderr, "\rrun: " + ProgressText(run, wall) + "\033[K");
        std::fflush(stderr);
        drawn_ = true;
    }
    ~Progress() {
        if (drawn_) Print(stderr, "\r\033[K");
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

// The time series into its output as the run makes it, a few hundred KiB at a time.
class SeriesWriter {
public:
    SeriesWriter(OutputFile& out, std::size_t couplers) : out_(out), couplers_(couplers) {
        pending_ = SeriesCsvHeader(couplers);
    }
    void Add(const RunSample& sample) {
        if (failed_) return;
        AppendSeriesCsvRow(pending_, sample, couplers_);
        if (pending_.size() >= 256 * 1024) Flush();
    }
    bool Flush() {
        if (!failed_ && !out_.Write(pending_, error_)) failed_ = true;
        pending_.clear();
        return !failed_;
    }
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

private:
    OutputFile& out_;
    std::size_t couplers_;
    std::string pending_;
    std::string error_;
    bool failed_ = false;
};

}  // namespace

bool IsRunCommand(int argc, char* argv[]) { return argc > 1 && std::strcmp(argv[1], "run") == 0; }

int RunRunCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(RunDescription));
    const QCommandLineOption help = parser.addHelpOption();
    QStringList valueOptions;
    auto option = [&parser, &valueOptions](const char* name, const char* description, const char* value) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromUtf8(description), QString::fromLatin1(value));
        parser.addOption(o);
        valueOptions.push_back(QString::fromLatin1(name));
        return o;
    };
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the time series as CSV to <file>."), QStringLiteral("file"));
    parser.addOption(output);
    valueOptions.push_back(QStringLiteral("output"));
    const auto route = option("route", "Route CSV (default: 10 km level; - reads standard input).", "file");
    const auto target = option("target-speed", "Speed the driver holds, km/h (default: the lowest Vmax of the train).",
                               "km/h");
    const auto untilSpeed = option("until-speed", "End the run on reaching this speed, km/h.", "km/h");
    const auto distance = option("distance", "End the run after this distance, m (at most 10,000 km).", "m");
    const auto time = option("time", "End the run after this time, s (at most 604800, a week).", "s");
    const auto brakeAt = option("brake-at", "Shut off and apply the full brake at this distance, m; the run ends "
                                            "when the train stands.", "m");
    const auto stop = option("stop", "Stop with the front at m metres and stand s seconds there (default 30); "
                                     "give it once per stop.", "m[:s]");
    const auto dt = option("dt", "Time step, s, 0.0001 to 0.1 (default: 0.01, or the largest shorter step the "
                                 "couplers allow).", "s");
    const auto sample = option("sample", "Interval between the rows of the CSV, s, rounded to whole time steps "
                                         "(default 0.1, at most 3600).", "s");
    const auto chart = option("chart", "Draw speed against distance and time into <file> (.png, .svg or .pdf).",
                              "file");
    const auto json = option("summary-json", "Write the summary as JSON to <file>.", "file");
    parser.addPositionalArgument(QStringLiteral("run"), QStringLiteral("The command."));
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Characteristics files (*.chk), front first."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(NegativeNumbersAsValues(arguments, valueOptions))) return Usage(parser.errorText());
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
        {sample, settings.SampleIntervalS, "an interval above 0 s (at most 3600 s)", false},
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
        const std::optional<RouteStop> parsed = ParseStop(value.toStdString());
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
    // The outputs, each its own place.
    struct Output {
        const QCommandLineOption& option;
        std::string name;
        OutputFile file;
    };
    Output outputs[] = {{output, {}, {}}, {chart, {}, {}}, {json, {}, {}}};
    for (Output& o : outputs) {
        if (parser.isSet(o.option)) o.name = QFile::encodeName(parser.value(o.option)).toStdString();
    }
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            if (outputs[a].name.empty() || outputs[b].name.empty() || !SameOutput(outputs[a].name, outputs[b].name)) {
                continue;
            }
            return Usage(QStringLiteral("--%1 and --%2 name the same file, '%3': give each output its own")
                             .arg(outputs[a].option.names().last(), outputs[b].option.names().last(),
                                  parser.value(outputs[b].option)));
        }
    }

    // The files the run is made from: no output may be written over them.
    std::vector<std::string> inputs;
    Route path = DefaultRoute();
    if (parser.isSet(route)) {
        std::string error;
        const std::string name = QFile::encodeName(parser.value(route)).toStdString();
        if (name != RouteFromStandardInput) inputs.push_back(name);
        if (!LoadRouteFile(name, path, error)) {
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
        RunSettings stepOnly;
        stepOnly.Dt = settings.Dt;
        if (const std::string error = CheckRunSettings(stepOnly, train, path); !error.empty()) {
            Print(stderr, "rolvega-cli: the train cannot run: " + error + "\n");
            return ExitFailure;
        }
    }
    if (const std::string error = CheckRunSettings(settings, train, path); !error.empty()) {
        return Usage(QString::fromStdString(error));
    }

    // Every output is opened before the run: a name that cannot be written is told at once.
    for (Output& o : outputs) {
        std::string error;
        if (!o.name.empty() && !o.file.Open(o.name, inputs, error)) {
            Print(stderr, "rolvega-cli: " + error + "\n");
            return ExitFailure;
        }
    }
    OutputFile& csv = outputs[0].file;
    SeriesWriter series(csv, records.size() - 1);
    TrainRun run(std::move(train), path, settings, [&series](const RunSample& row) { series.Add(row); });
    {
        Progress progress;
        while (!series.Failed() && run.Advance(StepsPerSlice)) progress.Show(run);
    }
    std::string error;
    bool written = !series.Failed() && series.Flush();
    if (!written) {
        // A full disk ends the run there: nothing is written, and the old files stay.
        Print(stderr, "rolvega-cli: " + series.Error() + "; the run stopped at " +
                          std::to_string(TruncateToInt<long long>(run.Motion().TimeS)) + " s\n");
        return ExitFailure;
    }
    const RunSummary summary = run.Summarise();
    // An output on standard output ("-") keeps it to itself: the summary goes to standard error then.
    const bool outputOnStdout = std::any_of(std::begin(outputs), std::end(outputs),
                                            [](const Output& o) { return o.name == StandardOutputName; });
    Print(outputOnStdout ? stderr : stdout, SummaryText(summary));
    std::fflush(stdout);

    written = csv.Commit(error);
    if (written && chartFormat) {
        const QByteArray bytes = RunChartFileBytes(*chartFormat, run);
        if (bytes.isEmpty()) {
            error = "the run's chart cannot be encoded";
            written = false;
        } else {
            const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            written = outputs[1].file.Write(view, error) && outputs[1].file.Commit(error);
        }
    }
    if (written && parser.isSet(json)) {
        written = outputs[2].file.Write(SummaryJson(summary), error) && outputs[2].file.Commit(error);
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
