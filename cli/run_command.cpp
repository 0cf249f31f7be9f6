/*
 * Parses, checks and carries out a train run from the command line. RunRunCommand sorts the words
 * into a RunLine, CheckRunLine turns that into a RunRequest, and PerformRun has PrepareRun load
 * the files and complete the settings, then opens the outputs, steps the TrainRun and commits what
 * it made. RunWithoutOutputs goes the same way but opens no output and returns its result to the
 * caller. The order matters: what the words alone can decide is refused before a route or vehicle
 * file is read, and what depends on the train or route comes after loading.
 */
#include "cli/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if ROLVEGA_CLI_CHARTS
#include "chart/run_export.h"
#endif
#include "cli/commands.h"
#include "files/output_file.h"
#include "mover/mover.h"
#include "options/options.h"
#include "run/run.h"
#include "run/timetable.h"
#include "text/number_text.h"

namespace {

// Steps per slice of the run loop, between looks at the clock for the
// progress line; the loop itself ends with the run.
constexpr std::int64_t StepsPerSlice = 2000;

// Help text only. The limits and exit statuses it quotes are enforced by code elsewhere, so a
// change there has to be repeated here by hand.
const char* const RunDescription =
    "Couple the vehicles in order (the first drives), run them along a route and drive them as a driver\n"
    "does: release the brakes before taking power (on a climb, hold the train until the motors pull\n"
    "enough), notch up to the current the motors allow (the high threshold and up to the relay's margin\n"
    "where the train needs it), sand and notch back when wheels slip, hold the target within the limits\n"
    "(shutting off, then braking on descents), brake in time for lower limits and stops ahead and, with\n"
    "--brake-at, brake to a stand; print the summary, write the time series as CSV and, with --chart,\n"
    "speed against distance and time as PNG, SVG or PDF.\n"
    "\n"
    "Every distance (the CSV's distance_m, the summary, --distance, --brake-at, --stop, the limits) is\n"
    "the position of the train's front; the rear is the front minus the train's length and coupler gaps,\n"
    "and a higher limit applies once the rear has left the lower one. The train never rolls back: one\n"
    "that the locomotives cannot move where it stands is braked there and the run ends, saying what\n"
    "they give and what the train needs; one the brakes cannot hold on a descent ends too.\n"
    "\n"
    "The route CSV has the header distance_m,gradient_permille,speed_limit_kmh[,line_voltage_v]\n"
    "[,stop_dwell_s]; each row starts a stretch, the last row's distance ends the route, and a row with a\n"
    "dwell is a stop; --route - reads it from standard input. Without --route: 10 km level, 160 km/h,\n"
    "3000 V.\n"
    "\n"
    "The run ends where it is asked to: at --distance (at most 10,000 km) or at --time (at most a week,\n"
    "past the route's end if need be), else at the route's end (10 km on a route of one row);\n"
    "--until-speed ends it sooner when the train reaches that speed. There is no other limit. A train\n"
    "that stands for 120 s while the driver tries to go ends the run too. The time series is written as\n"
    "the run goes, so a run of any length needs the same memory; on a terminal the progress is shown on\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 when the run went as asked and was written, 1 when a file did not load, a vehicle\n"
    "cannot run or an output could not be written, 2 for a wrong command line (two outputs naming one\n"
    "file among them), 3 when the train did not complete the run (it cannot start or stalled, it ran\n"
    "more than 5 km/h above a limit for more than 10 s, the model gave no number, the distance ended\n"
    "before --until-speed was reached); the outputs are written then too.\n"
    "Every output is checked before the run starts, and a file appears whole or not at all.";

// Writes by length and without a format string, so a percent sign in a file name or message comes
// out as it is.
void Print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

const char* const Program = "rolvega-cli run";

// The options of run; --stop is given once per stop.
const std::vector<OptionSpec>& RunOptions() {
    // Built once, on the first call, and shared by the parser, the help and RunOptionOf. A new
    // option also needs a field in RunLine and a line in ParseRunLine; one that names an output
    // must be added to the lists in RunOptionOf and CheckRunLine too.
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        {.Long = "output", .Short = 'o', .ValueName = "file", .Help = "Write the time series as CSV to <file>."},
        {.Long = "route", .ValueName = "file", .Help = "Route CSV (default: 10 km level; - reads standard input)."},
        {.Long = "target-speed",
         .ValueName = "km/h",
         .Help = "Speed the driver holds, km/h (default: the lowest Vmax of the train)."},
        {.Long = "until-speed", .ValueName = "km/h", .Help = "End the run on reaching this speed, km/h."},
        {.Long = "distance", .ValueName = "m", .Help = "End the run after this distance, m (at most 10,000 km)."},
        {.Long = "time", .ValueName = "s", .Help = "End the run after this time, s (at most 604800, a week)."},
        {.Long = "brake-at",
         .ValueName = "m",
         .Help = "Shut off and apply the full brake at this distance, m; the run ends when the train stands."},
        {.Long = "stop",
         .ValueName = "m[:s]",
         .Help = "Stop with the front at m metres and stand s seconds there (default 30); give it once per stop.",
         .Repeatable = true},
        {.Long = "driving",
         .ValueName = "style",
         .Help = "careful (default: one notch a second, cruise on a running position within 1 km/h below the "
                 "target), fastest (the minimum running time: notch as fast as current and adhesion allow, hold "
                 "the limit within 0.5 km/h, brake at the last moment with the full service brake), economical "
                 "(each section between stops on its planned time, within 0.5 s, with the least energy: a cruise "
                 "cap, and coasting ahead of braking points and descents) or linear (the planned "
                 "times met by scaling every speed alike, for comparison)."},
        {.Long = "supplement",
         .ValueName = "value",
         .Help = "Running-time supplement of the plan that economical and linear driving meet: P% of the minimum "
                 "running time, S seconds, or M/100km (minutes per 100 km), for the whole run; FROM_M:TO_M:VALUE "
                 "for the sections within that stretch (repeatable). A route's arrive_s and depart_s give the "
                 "plan where it has them.",
         .Repeatable = true},
        {.Long = "notch-current",
         .ValueName = "A",
         .Help = "Notch up only while the next position's motor current stays below this, A (default: the "
                 "vehicle's selected low threshold); where the train needs more, the driver selects the high "
                 "threshold, then notches on up to 95 % of the overload relay's current."},
        {.Long = "no-rotating-masses",
         .Help = "Leave the wheelsets' inertia out of the train's translation (for comparison)."},
        {.Long = "dt",
         .ValueName = "s",
         .Help = "Time step, s, 0.0001 to 0.1 (default: 0.01, or the largest shorter step the couplers allow)."},
        {.Long = "sample",
         .ValueName = "s",
         .Help = "Interval between the rows of the CSV, s, rounded to whole time steps (default 0.1, at most 3600)."},
        {.Long = "chart",
         .ValueName = "file",
         .Help = "Draw speed against distance and time into <file> (.png, .svg or .pdf)."},
        {.Long = "page",
         .ValueName = "a4|letter|fit",
         .Default = "a4",
         .Help = "The page of a PDF chart, the diagrams scaled to it (fit: a page of their own size)."},
        {.Long = "summary-json", .ValueName = "file", .Help = "Write the summary as JSON to <file>."},
    };
    return table;
}

// Used for the help alone; CheckRunLine is what insists on at least one file.
const OperandHelp RunOperands[] = {{"FILE...", "Characteristics files (*.chk), front first."}};

// The command line of run as typed: each option's text, not yet checked.
struct RunLine {
    // Looked at before CheckRunLine runs, so that help can be had without naming a file.
    bool Help = false;
    std::vector<std::string> Files;  ///< names as the system gave them
    // An OptionValue tells "not given" from "given but empty"; the checks treat the two
    // differently for some options.
    OptionValue Output;
    OptionValue Route;
    OptionValue TargetSpeed;
    OptionValue UntilSpeed;
    OptionValue Distance;
    OptionValue Time;
    OptionValue BrakeAt;
    // In the order typed, one text per use of the option.
    std::vector<std::string> Stops;
    OptionValue Driving;
    std::vector<std::string> Supplements;
    OptionValue NotchCurrent;
    bool NoRotatingMasses = false;
    OptionValue Dt;
    OptionValue Sample;
    OptionValue Chart;
    // The one value here with a default in the option table, which CheckRunLine relies on when
    // --page is not given.
    OptionValue Page;
    OptionValue SummaryJson;
};

// Only sorts the words and judges no value, so RunDrawsChart can use it without a full check.
bool ParseRunLine(std::span<const std::string> arguments, RunLine& line, std::string& error) {
    ParsedOptions parsed;
    // On failure line keeps its initial values, since nothing is copied before the parse has
    // succeeded.
    if (!ParseOptions(RunOptions(), arguments, parsed, error)) return false;
    // These names must match the Long names in RunOptions.
    line.Help = parsed.Has("help");
    line.Files = parsed.Operands;
    line.Output = parsed.Get("output");
    line.Route = parsed.Get("route");
    line.TargetSpeed = parsed.Get("target-speed");
    line.UntilSpeed = parsed.Get("until-speed");
    line.Distance = parsed.Get("distance");
    line.Time = parsed.Get("time");
    line.BrakeAt = parsed.Get("brake-at");
    line.Stops = parsed.Values("stop");
    line.Driving = parsed.Get("driving");
    line.Supplements = parsed.Values("supplement");
    line.NoRotatingMasses = parsed.Has("no-rotating-masses");
    line.NotchCurrent = parsed.Get("notch-current");
    line.Dt = parsed.Get("dt");
    line.Sample = parsed.Get("sample");
    line.Chart = parsed.Get("chart");
    line.Page = parsed.Get("page");
    line.SummaryJson = parsed.Get("summary-json");
    return true;
}

// One output of a run: its option (for messages) and its name; no name when not asked for.
struct RunOutput {
    // Without the dashes, which the message in CheckRunLine puts in front.
    const char* Option;
    std::string Name;
};

// The positions carry meaning: CheckRunLine fills the outputs and PerformRun opens and writes them
// by the same indexes, 0 for the CSV, 1 for the chart and 2 for the summary.
constexpr std::size_t RunOutputCount = 3;

// What a checked command line asks the run to do.
struct RunRequest {
    std::vector<std::string> Files;
    std::optional<std::string> RouteFile;  ///< the default route when none
    // Not final after CheckRunLine: PrepareRun still fills in the automatic time step and, for a
    // planned run, the driving of each section.
    RunSettings Settings;
    std::vector<Supplement> Supplements;
    bool DtGiven = false;  ///< else the train's automatic step
    // Empty when no chart is asked for.
    std::optional<ChartFormat> Chart;
    PdfPage Page = PdfPage::A4;
    RunOutput Outputs[RunOutputCount] = {{"output", {}}, {"chart", {}}, {"summary-json", {}}};  ///< CSV, chart, summary
};


// Whether a command line names the run's outputs: run's own does, a study's run has none.
enum class Outputs : std::uint8_t { Named, None };

// What is wrong with the command line, or nothing; request then holds what it asks for.
std::string CheckRunLine(const RunLine& line, RunRequest& request, Outputs outputs = Outputs::Named) {
    if (line.Files.empty()) return "run needs a characteristics file";
    if (line.Files.size() > MaxTrainLength) {
        return "a train has at most " + std::to_string(MaxTrainLength) + " vehicles";
    }
    request.Files = line.Files;
    // A missing -o and an empty name are refused alike, because the time series is the one output
    // a run of its own must have.
    if (outputs == Outputs::Named && (!line.Output.Given || line.Output.Text.empty())) return "run needs -o <file.csv>";
    // Counts the ends that were asked for: --distance with --time makes 2 and is refused, none
    // makes 0 and leaves the end to the route. --brake-at is not counted and can go with any of
    // them.
    const int ends = (line.UntilSpeed.Given ? 1 : 0) + (line.Distance.Given ? 1 : 0) + (line.Time.Given ? 1 : 0);
    if (ends > 1) return "give one of --until-speed, --distance and --time";

    RunSettings& settings = request.Settings;
    // Ties an option's text to the setting it fills. The members are references into line and
    // settings, so the loop below writes straight into the request.
    struct NumberOption {
        const char* name;
        const OptionValue& option;
        double& value;
        const char* what;
        bool zeroAllowed;
    };
    // Only --brake-at accepts 0. The loop tests no upper bound, such as the 3600 s named for
    // --sample, since PositiveNumber is told just the text and whether zero is allowed; the
    // settings as a whole are checked in PrepareRun, once the train is known.
    const NumberOption numbers[] = {
        {"target-speed", line.TargetSpeed, settings.Driving.TargetSpeedKmh, "a speed above 0 km/h", false},
        {"until-speed", line.UntilSpeed, settings.Limits.UntilSpeedKmh, "a speed above 0 km/h", false},
        {"distance", line.Distance, settings.Limits.DistanceM, "a distance above 0 m", false},
        {"time", line.Time, settings.Limits.TimeS, "a time above 0 s", false},
        {"brake-at", line.BrakeAt, settings.Driving.BrakeAtM, "a distance of 0 m or more", true},
        {"notch-current", line.NotchCurrent, settings.Driving.NotchCurrentA, "a current above 0 A", false},
        {"dt", line.Dt, settings.Dt, "a time step above 0 s (0.0001 to 0.1 s)", false},
        {"sample", line.Sample, settings.SampleIntervalS, "an interval above 0 s (at most 3600 s)", false},
    };
    for (const NumberOption& n : numbers) {
        // An option that was not given leaves the default in RunSettings untouched.
        if (!n.option.Given) continue;
        // With the text "0", --brake-at passes and --distance is refused.
        const std::optional<double> value = PositiveNumber(n.option.Text, n.zeroAllowed);
        if (!value) return std::string("--") + n.name + " needs " + n.what + ", not '" + n.option.Text + "'";
        n.value = *value;
    }
    // Kept apart because settings.Dt holds a number either way and cannot show whether the user
    // chose it.
    request.DtGiven = line.Dt.Given;
    // The option switches something off, so its sense is turned round here.
    settings.Track.RotatingMasses = !line.NoRotatingMasses;
    if (line.Driving.Given) {
        if (line.Driving.Text == "careful") {
            settings.Driving.Style = DrivingStyle::Careful;
        } else if (line.Driving.Text == "fastest") {
            settings.Driving.Style = DrivingStyle::Fastest;
        } else if (line.Driving.Text == "economical") {
            settings.Driving.Style = DrivingStyle::Economical;
        } else if (line.Driving.Text == "linear") {
            settings.Driving.Style = DrivingStyle::Linear;
        } else {
            return "--driving is careful, fastest, economical or linear, not '" + line.Driving.Text + "'";
        }
    }
    // Looks at the form of each value only; whether its stretch suits the route is for
    // CheckSupplements, after the route has loaded. For example, 3000:7000:20 asks for 20 seconds
    // on the sections between 3000 m and 7000 m.
    for (const std::string& value : line.Supplements) {
        const std::optional<Supplement> parsed = ParseSupplement(value);
        if (!parsed) {
            return "--supplement needs P% (of the minimum running time), S (seconds) or M/100km (minutes per 100 "
                   "km), each 0 or more, optionally after FROM_M:TO_M: (e.g. 7%, 3000:7000:20), not '" +
                   value + "'";
        }
        request.Supplements.push_back(*parsed);
    }
    // Read after --driving has been applied. Without that option the style is the careful default,
    // so a supplement given alone is refused as well.
    const DrivingStyle style = settings.Driving.Style;
    if (!request.Supplements.empty() && style != DrivingStyle::Economical && style != DrivingStyle::Linear) {
        return "--supplement is met by --driving economical or linear";
    }
    // "2500:45" is a stop at 2500 m for 45 s; "2500" alone takes the default dwell of 30 s.
    for (const std::string& value : line.Stops) {
        const std::optional<RouteStop> parsed = ParseStop(value);
        if (!parsed) {
            return "--stop needs a distance above 0 m with an optional dwell of 0 to " + ShortestReal(MaxDwellS) +
                   " s after a colon (e.g. 2500:45), not '" + value + "'";
        }
        settings.Driving.Stops.push_back(*parsed);
    }
    // Left empty otherwise, which makes PrepareRun keep the default route.
    if (line.Route.Given) request.RouteFile = line.Route.Text;
    // Leaves before the output checks, which do not apply here. The options are refused and not
    // ignored, so nobody waits for a file that never comes.
    if (outputs == Outputs::None) {
        if (line.Output.Given || line.Chart.Given || line.SummaryJson.Given || line.Page.Given) {
            return "this run writes no outputs of its own: leave out -o, --chart, --page and --summary-json";
        }
        return {};
    }
    if (line.Chart.Given) {
        // The format follows from the output's name; one that gives no format is refused in the
        // next line.
        request.Chart = ChartFormatOfOutput(line.Chart.Text);
        if (!request.Chart) return "the chart is written as .png, .svg or .pdf, not '" + line.Chart.Text + "'";
    }
    // Runs without --page too, where the text is the option table's default, a4.
    const std::optional<PdfPage> page = PdfPageOfWord(line.Page.Text);
    if (!page) return "--page is a4, letter or fit, not '" + line.Page.Text + "'";
    // With no chart asked for, request.Chart is empty and compares unequal to Pdf, so --page on
    // its own is refused as well.
    if (line.Page.Given && request.Chart != ChartFormat::Pdf) {
        return "--page applies to a PDF chart (--chart FILE.pdf)";
    }
    request.Page = *page;
    // An empty name means "not asked for" from here on, so without this test the summary would be
    // dropped silently.
    if (line.SummaryJson.Given && line.SummaryJson.Text.empty()) return "the summary's file name is empty";
    // The outputs, each its own place.
    request.Outputs[0].Name = line.Output.Text;
    // An output that was not asked for has an empty name, which the loop below and PerformRun both
    // skip.
    request.Outputs[1].Name = line.Chart.Text;
    request.Outputs[2].Name = line.SummaryJson.Text;
    // Takes each pair once: 0 with 1, 0 with 2, 1 with 2. Two outputs on one file would leave only
    // the one written last.
    for (std::size_t a = 0; a < std::size(request.Outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(request.Outputs); ++b) {
            const RunOutput& first = request.Outputs[a];
            const RunOutput& second = request.Outputs[b];
            if (first.Name.empty() || second.Name.empty() || !SameOutput(first.Name, second.Name)) continue;
            return std::string("--") + first.Option + " and --" + second.Option + " name the same file, '" +
                   second.Name + "': give each output its own";
        }
    }
    return {};
}

// One line of progress on a terminal, at most four times a second.
class Progress {
public:
    // Draws nothing unless standard error is a terminal, so a log file gets no control characters.
    // last_ starts equal to start_, which means a run shorter than 250 ms shows no progress at
    // all; start_ must stay declared before last_ for this to work.
    Progress() : shown_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()), last_(start_) {}
    void Show(const TrainRun& run) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        // Too soon since the last line: the call costs only a look at the clock.
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double wall = std::chrono::duration<double>(now - start_).count();
        // The carriage return goes back to the start of the line and the escape sequence clears to
        // its end, so a shorter text leaves nothing of a longer one behind.
        Print(stderr, "\rrun: " + ProgressText(run, wall) + "\033[K");
        std::fflush(stderr);
        drawn_ = true;
    }
    // Wipes the line if one was drawn, so the next message starts on an empty line.
    ~Progress() {
        if (drawn_) Print(stderr, "\r\033[K");
    }
    // Not copyable, since a copy would wipe the terminal line a second time when it ends.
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
    // Holds out by reference, so the file has to outlive the writer. The header waits in pending_
    // with the first rows, and a final Flush writes it even if no row was added.
    SeriesWriter(OutputFile& out, std::size_t couplers) : out_(out), couplers_(couplers) {
        pending_ = SeriesCsvHeader(couplers);
    }
    void Add(const RunSample& sample) {
        // After a failed write further rows are dropped, so pending_ does not grow while the run
        // loop finishes its slice.
        if (failed_) return;
        AppendSeriesCsvRow(pending_, sample, couplers_);
        // The buffer passes the 262,144 bytes by less than one row before it is written, so memory
        // does not depend on the length of the run.
        if (pending_.size() >= 256 * 1024) Flush();
    }
    bool Flush() {
        // Nothing more is written after a failure, which also keeps the first error's text.
        if (!failed_ && !out_.Write(pending_, error_)) failed_ = true;
        // Cleared on failure as well; those rows are lost, but the output is given up then anyway.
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

// A run's train and route, loaded, and its settings checked against them.
struct PreparedRun {
    // PerformRun and RunWithoutOutputs move this and RunRoute into the TrainRun, so neither can be
    // used here after that.
    Train RunTrain;
    Route RunRoute;
    std::vector<std::string> Inputs;  ///< the files it is made from: no output may be written over them
    // One fewer than the vehicles; it sets how many couplers the CSV's header and rows cover.
    std::size_t Couplers = 0;
    std::optional<TimetableDriving> Plan;  ///< driven to a plan: the plan and each section's driving
};

// Loads the route and the train and completes and checks the settings:
// ExitOk, else ExitFailure with what run prints on standard error in error
// (a line each, a file that did not load, a vehicle that cannot run),
// ExitUsage with what the settings ask that this train or route cannot give,
// or ExitIncomplete with why no plan could be made for it.
int PrepareRun(RunRequest& request, PreparedRun& prepared, std::string& error) {
    std::vector<std::string>& inputs = prepared.Inputs;
    Route& path = prepared.RunRoute;
    path = DefaultRoute();
    if (request.RouteFile) {
        std::string problem;
        // Noted so that no output can replace the route file. Standard input is no file to protect
        // and is left out.
        if (*request.RouteFile != RouteFromStandardInput) inputs.push_back(*request.RouteFile);
        if (!LoadRouteFile(*request.RouteFile, path, problem)) {
            error = "rolvega-cli: " + problem + "\n";
            return ExitFailure;
        }
    }
    std::vector<VehicleSlot> loaded;
    // LoadTrainFiles fills error itself, so no text is put in front of it here.
    if (!LoadTrainFiles(request.Files, loaded, error)) return ExitFailure;
    // Borrowed pointers: loaded owns the records and ends with this function.
    std::vector<const TMoverParameters*> records;
    for (const VehicleSlot& slot : loaded) {
        records.push_back(slot.get());
        inputs.push_back(slot->CharacteristicsPath);
    }
    // Cannot wrap round below zero, because CheckRunLine has refused an empty list of files.
    prepared.Couplers = records.size() - 1;
    Train& train = prepared.RunTrain;
    train = AssembleTrain(records);
    // A vehicle with values a run cannot use is the file's fault, not the command line's.
    if (const std::string problem = TrainRunProblem(train); !problem.empty()) {
        error = "rolvega-cli: " + problem + "\n";
        return ExitFailure;
    }
    RunSettings& settings = request.Settings;
    if (!request.DtGiven) {
        // The step depends on the couplers of the train, so it can only be chosen now.
        settings.Dt = AutomaticTimeStep(train);
        // Default settings with nothing but the step changed. A problem found with them comes from
        // the train and not from the user's options, so it ends with ExitFailure; the full check
        // below would report it as a wrong command line.
        RunSettings stepOnly;
        stepOnly.Dt = settings.Dt;
        if (const std::string problem = CheckRunSettings(stepOnly, train, path); !problem.empty()) {
            error = "rolvega-cli: the train cannot run: " + problem + "\n";
            return ExitFailure;
        }
    }
    // Settings that this train or route cannot meet are a wrong command line
    // too, told once the train is known.
    error = CheckRunSettings(settings, train, path);
    // For ExitUsage error is the bare reason, which PerformRun passes to UsageError. The messages
    // built here for other statuses already have the program's name and a line end.
    if (!error.empty()) return ExitUsage;
    // Driven to a plan: the plan is made, and each section's driving found, before the run.
    if (settings.Driving.Style == DrivingStyle::Economical || settings.Driving.Style == DrivingStyle::Linear) {
        error = CheckSupplements(request.Supplements, settings, path);
        if (!error.empty()) return ExitUsage;
        std::optional<TimetableDriving>& plan = prepared.Plan;
        // Plan is set for these two styles alone; later code tests it to tell whether the run has
        // a plan.
        plan = DriveToPlan(train, path, settings, request.Supplements);
        // The plan builds on the minimum running time, so a train that cannot finish when driven
        // fastest gets none. That is an incomplete run and not a wrong command line.
        if (!plan->FastestFailed.empty()) {
            error = "rolvega-cli: the minimum running time cannot be found: driven fastest, the train " +
                    plan->FastestFailed + "\n";
            return ExitIncomplete;
        }
        // An empty refusal means the plan stands, and error is then left empty for ExitOk.
        error = plan->Refusal;
        if (!error.empty()) return ExitUsage;
        // Copied and not moved, because the summary and the chart still read the plan after the
        // run.
        settings.Driving.Sections = plan->Driving;
    }
    return ExitOk;
}

// Loads the train and the route, runs and writes every output.
int PerformRun(RunRequest& request) {
    PreparedRun prepared;
    std::string problem;
    const int prepare = PrepareRun(request, prepared, problem);
    if (prepare == ExitUsage) return UsageError(Program, problem);
    if (prepare != ExitOk) {
        Print(stderr, problem);
        return prepare;
    }
    RunSettings& settings = request.Settings;
    std::vector<std::string>& inputs = prepared.Inputs;

    // Every output is opened before the run: a name that cannot be written is told at once.
    OutputFile files[RunOutputCount];
    // Open is given the input files too, so an output can be held against them. An empty name
    // leaves its slot unopened.
    for (std::size_t i = 0; i < RunOutputCount; ++i) {
        std::string error;
        const std::string& name = request.Outputs[i].Name;
        if (!name.empty() && !files[i].Open(name, inputs, error)) {
            Print(stderr, "rolvega-cli: " + error + "\n");
            return ExitFailure;
        }
    }
    OutputFile& csv = files[0];
    // Declared before the run, whose callback refers to it, so it is still there when the run is
    // destroyed.
    SeriesWriter series(csv, prepared.Couplers);
    // Takes the train and the route out of prepared; Plan stays there for the summary and the
    // chart.
    TrainRun run(std::move(prepared.RunTrain), std::move(prepared.RunRoute), settings,
                 [&series](const RunSample& row) { series.Add(row); });
    {
        // The inner scope ends the progress line before anything else is printed. The loop asks
        // about a failed write before each slice, so a full disk costs at most the slice in hand.
        Progress progress;
        while (!series.Failed() && run.Advance(StepsPerSlice)) progress.Show(run);
    }
    std::string error;
    // Writes the rows still waiting in the buffer, which for a short run is the whole series.
    bool written = !series.Failed() && series.Flush();
    if (!written) {
        // A full disk ends the run there: nothing is written, and the old files stay.
        Print(stderr, "rolvega-cli: " + series.Error() + "; the run stopped at " +
                          std::to_string(TruncateToInt<long long>(run.Motion().TimeS)) + " s\n");
        return ExitFailure;
    }
    RunSummary summary = run.Summarise();
    // Done before the text is printed, so the text and the JSON summary both include the plan.
    if (prepared.Plan) AddPlanToSummary(summary, *prepared.Plan);
    // An output on standard output ("-", /dev/stdout) keeps it to itself: the summary goes to standard error then.
    const bool outputOnStdout = std::any_of(std::begin(request.Outputs), std::end(request.Outputs),
                                            [](const RunOutput& o) { return IsStandardOutput(o.Name); });
    Print(outputOnStdout ? stderr : stdout, SummaryText(summary));
    std::fflush(stdout);

    // The CSV goes first and each later output depends on written, so after one failure no further
    // output is committed.
    written = csv.Commit(error);
#if ROLVEGA_CLI_CHARTS
    if (written && request.Chart) {
        // The overload with the plan is used only for a run that was driven to one.
        const QByteArray bytes = prepared.Plan ? RunChartFileBytes(*request.Chart, run, *prepared.Plan, request.Page)
                                      : RunChartFileBytes(*request.Chart, run, request.Page);
        if (bytes.isEmpty()) {
            error = "the run's chart cannot be encoded";
            written = false;
        } else {
            // Passes the length along, since image data may contain zero bytes. The view borrows
            // from bytes, which lives to the end of this block.
            const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            // Commit runs only if the whole chart was written, so a partial one never takes the
            // file's place.
            written = files[1].Write(view, error) && files[1].Commit(error);
        }
    }
#endif
    if (written && !request.Outputs[2].Name.empty()) {
        written = files[2].Write(SummaryJson(summary), error) && files[2].Commit(error);
    }
    if (!written) Print(stderr, "rolvega-cli: " + error + "\n");
    // Catches a summary that could not be delivered, for example into a full disk; the status is
    // then a failure even though the files were written.
    if (std::fflush(stdout) != 0) return ExitFailure;
    if (!written) return ExitFailure;
    // Comes after the commits, so a train that stalled still leaves its outputs for study. A
    // failed output has already returned above and takes precedence over this status.
    if (!RunCompleted(summary.End)) {
        Print(stderr, "rolvega-cli: " + summary.EndMessage + "\n");
        // A driving vehicle without controls cannot run at all; any other end is a run cut short.
        return summary.End == RunEnd::NoControl ? ExitFailure : ExitIncomplete;
    }
    return ExitOk;
}

}  // namespace

bool IsRunCommand(std::span<const std::string> arguments) { return !arguments.empty() && arguments[0] == "run"; }

// False for a request for help, which draws nothing, and for a command line that does not parse,
// whose error is told when the command itself runs.
bool RunDrawsChart(std::span<const std::string> arguments) {
    RunLine line;
    std::string error;
    return ParseRunLine(arguments, line, error) && !line.Help && line.Chart.Given;
}

// Answers from the same table the parser uses, so it cannot disagree with what run accepts.
RunOptionKind RunOptionOf(std::string_view name) {
    for (const OptionSpec& option : RunOptions()) {
        if (option.Long != name) continue;
        // Tested before the kinds below; otherwise an option such as "chart" would count as an
        // ordinary Value.
        if (name == "help" || name == "output" || name == "chart" || name == "page" || name == "summary-json") {
            return RunOptionKind::Output;
        }
        if (option.ValueName.empty()) return RunOptionKind::Flag;
        // For example "stop" is Repeatable and "dt" a Value, while "no-rotating-masses" has no
        // value name and left as a Flag above.
        return option.Repeatable ? RunOptionKind::Repeatable : RunOptionKind::Value;
    }
    // Reached when no option has this long name.
    return RunOptionKind::None;
}

// Opens no route or vehicle file, so an empty answer does not yet mean that the train can run:
// what depends on them shows up in PrepareRun. The request is built only to be checked and is
// dropped.
std::string CheckRunArguments(std::span<const std::string> arguments) {
    RunLine line;
    std::string error;
    if (!ParseRunLine(arguments, line, error)) return error;
    RunRequest request;
    return CheckRunLine(line, request, Outputs::None);
}

RunOutcome RunWithoutOutputs(std::span<const std::string> arguments) {
    RunOutcome outcome;
    // As in a process of its own: the loads and the run draw from a generator
    // as it stands at every program's start.
    std::mt19937_64 generator(ProgramStartSeed);
    // Has to live to the end of the function, as loading and running both draw numbers. It is
    // declared after the generator it refers to and so is gone before it.
    const ScopedRandomGenerator random(generator);
    RunLine line;
    RunRequest request;
    // The second half runs only if the parse succeeded. It stores the check's answer in
    // outcome.Error and goes on when that is empty.
    if (!ParseRunLine(arguments, line, outcome.Error) ||
        !(outcome.Error = CheckRunLine(line, request, Outputs::None)).empty()) {
        outcome.Status = ExitUsage;
        return outcome;
    }
    PreparedRun prepared;
    outcome.Status = PrepareRun(request, prepared, outcome.Error);
    // Summary is still empty here, which tells the caller that no run took place.
    if (outcome.Status != ExitOk) return outcome;
    // No callback for the samples: only the summary is wanted, so no time series is built.
    TrainRun run(std::move(prepared.RunTrain), std::move(prepared.RunRoute), request.Settings);
    // The body is empty because Advance does the work and returns false once the run has ended.
    while (run.Advance(StepsPerSlice)) {
    }
    outcome.Summary = run.Summarise();
    if (prepared.Plan) AddPlanToSummary(*outcome.Summary, *prepared.Plan);
    // The same rule as at the end of PerformRun. Error stays empty in this case; the reason is in
    // the summary's EndMessage.
    if (!RunCompleted(outcome.Summary->End)) {
        outcome.Status = outcome.Summary->End == RunEnd::NoControl ? ExitFailure : ExitIncomplete;
    }
    return outcome;
}

int RunRunCommand(std::span<const std::string> arguments) {
    RunLine line;
    std::string error;
    if (!ParseRunLine(arguments, line, error)) return UsageError(Program, error);
    // Comes before CheckRunLine, which would refuse a line with --help alone for lack of a file.
    if (line.Help) {
        return PrintInformation(HelpText("rolvega-cli run [options] FILE... -o OUT.csv", RunDescription,
                                         RunOptions(), RunOperands));
    }
    RunRequest request;
    // Outputs defaults to Named here, so -o is required and the names are compared with each
    // other.
    if (const std::string problem = CheckRunLine(line, request); !problem.empty()) return UsageError(Program, problem);
    return PerformRun(request);
}
