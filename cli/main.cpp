// rolvega-cli: the test bench without a window.
//
//   rolvega-cli check FILE...                 loads each file: its line, then its warnings
//                [--werror] [--format json]
//   rolvega-cli dump FILE                     the loaded record as JSON
//   rolvega-cli plot FILE... -o OUT.png|.svg|.pdf
//                                             the annotated chart of the train
//                                             (--bare: the window's exact picture)
//   rolvega-cli curves FILE... -o OUT.csv     every point of that plot run
//   rolvega-cli run FILE... -o OUT.csv        the train run along a route (run --help)
//   rolvega-cli rating LOCO... --wagon W --gradients F:T:S
//                                             the tonnage rating (rating --help)
//   rolvega-cli study STUDY.csv -o OUT.csv    a run per row of a table, on every core (study --help)
//   rolvega-cli diff OLD.chk NEW.chk          what an edit changed: members and curves
//                [--format json]
//   (-o - writes to standard output; the plot there, or to a device, as PNG)
//
// Exit status: 0 when everything loaded and was written, 1 when a vehicle did
// not load or an output could not be written, 2 for a wrong command line.
// diff: 0 when nothing differs, 1 when something does, 2 when a file does not
// load, the report cannot be written or the command line is wrong.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if ROLVEGA_CLI_CHARTS
#include <QGuiApplication>
#include <QString>
#endif

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/chart_formats.h"
#include "cli/commands.h"
#include "cli/diff_command.h"  // DiffOptions
#include "cli/editor_commands.h"
#include "cli/rating_command.h"
#include "cli/run_command.h"
#include "cli/study_command.h"
#include "mover/mover.h"
#include "options/options.h"
#include "plot/plot.h"
#include "text/utf8.h"

namespace {

const char* const Program = "rolvega-cli";

const char* const Description =
    "The Rolvega test bench without a window.\n"
    "\n"
    "Commands:\n"
    "  check FILE...        Load each characteristics file as the window's Load does and print a line\n"
    "                       for it: FILE: ok (category, engine, axles, mass), or\n"
    "                       FILE:LINE: error: what is wrong [code N]; then one line per warning about\n"
    "                       what the file says but no section reads: FILE:LINE:COLUMN: warning: ...\n"
    "                       --werror makes a warning fail the file; --format json prints one JSON\n"
    "                       object per file and line (outcome, code, line, message, warnings).\n"
    "  dump FILE            Print the loaded vehicle record as JSON.\n"
    "  plot FILE... -o OUT  Draw the traction chart of the train (the first file drives, the others\n"
    "                       are the further vehicles) into OUT.png, OUT.svg or OUT.pdf: the window's\n"
    "                       plot with numbered axes, units, a title and a legend. With --bare, the\n"
    "                       window's exact picture instead (OUT.png or OUT.svg).\n"
    "  curves FILE... -o OUT\n"
    "                       Write every point of that plot run to OUT as CSV: curve, controller\n"
    "                       position, speed in km/h, force in N, overload relay tripped.\n"
    "  run FILE... -o OUT.csv\n"
    "                       Run the train along a route and print its summary; the time series as CSV,\n"
    "                       with --chart its charts as PNG, SVG or PDF, with --summary-json the summary\n"
    "                       as JSON (rolvega-cli run --help).\n"
    "  rating LOCO... --wagon WAGON --gradients FROM:TO:STEP\n"
    "                       The tonnage rating: per gradient the heaviest train of the wagon that the\n"
    "                       locomotives start and haul, each proven by two runs (rating --help).\n"
    "  study STUDY.csv -o OUT.csv\n"
    "                       Run every row of a table (the train's files, the route and run's options\n"
    "                       as columns) in threads of one process and write a row of results per run;\n"
    "                       --shard K/N runs a part of it, --merge joins the parts (study --help).\n"
    "  diff OLD NEW         Load both files and print what the edit changed: every member of the\n"
    "                       vehicle record that differs (old and new value, unit), then per curve of\n"
    "                       the plot run the largest change of force and its speed from 0 to the\n"
    "                       driving vehicle's Vmax (--up-to KMH or --whole-sweep to widen), and the\n"
    "                       curves only one file has. The adhesion limit is compared with the same\n"
    "                       random scatter in both; CharacteristicsPath and TypeName (the file's name\n"
    "                       and folder) are not compared. --format json prints one JSON object\n"
    "                       (members, compared_kmh, curves, differs).\n"
    "  keys [SECTION]       The reference of the characteristics file: sections, keys, kinds, units,\n"
    "                       defaults, keywords, tables and outcome codes (keys --help).\n"
    "  lsp                  A language server for characteristics files on standard input and output,\n"
    "                       for an editor to start (lsp --help).\n"
    "\n"
    "-o - writes to standard output; a device or named pipe is written in place (a plot written to\n"
    "either is a PNG); an input file is never written over.\n"
    "\n"
    "Exit status: 0 when everything loaded and was written, 1 when a file did not load or an output\n"
    "could not be written, 2 for a wrong command line. diff: 0 when nothing differs, 1 when something\n"
    "does, 2 when a file does not load, the report cannot be written or the command line is wrong.";

// The options of check, dump, plot, curves and diff (run has its own).
const std::vector<OptionSpec>& CliOptions() {
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        VersionOption(),
        {.Long = "output",
         .Short = 'o',
         .ValueName = "file",
         .Help = "Write the plot (.png, .svg or .pdf; --bare: .png or .svg) or the curves (CSV) to <file>."},
        {.Long = "force-scale",
         .ValueName = "kN",
         .Default = std::to_string(DefaultForceScaleKn),
         .Help = "plot: force at the top of the plot in kN, a whole number."},
        {.Long = "speed-scale",
         .ValueName = "km/h",
         .Default = std::to_string(DefaultSpeedScaleKmh),
         .Help = "plot: speed at the right end of the plot in km/h, a whole number."},
        {.Long = "werror", .Help = "check: a file with warnings fails (exit 1), its warnings shown as errors."},
        {.Long = "show-source",
         .Help = "check: show the source line of each error and warning with a caret under its column (the "
                 "default when standard output is a terminal)."},
        {.Long = "no-show-source", .Help = "check: no source lines, also on a terminal."},
        {.Long = "format",
         .ValueName = "text|json",
         .Default = "text",
         .Help = "check, diff: print text or json (check: one object per file and line; diff: one object)."},
        {.Long = "bare", .Help = "plot: the window's exact picture (.png or .svg) instead of the chart."},
        {.Long = "scale",
         .ValueName = "n",
         .Default = "1",
         .Help = "plot: draw a PNG chart at this many pixels per pixel, 1 to " + std::to_string(MaxChartScale) + "."},
        {.Long = "fit", .Help = "plot: choose scales that show the whole traction characteristic."},
        {.Long = "page",
         .ValueName = "a4|letter|fit",
         .Default = "a4",
         .Help = "plot: the page of a PDF chart, the chart scaled to it (fit: a page of the chart's own size)."},
        {.Long = "up-to",
         .ValueName = "km/h",
         .Help = "diff: compare the curves from 0 to this speed, a whole number above 0 (default: the driving "
                 "vehicle's Vmax)."},
        {.Long = "whole-sweep", .Help = "diff: compare the curves at every speed both plot runs sweep."},
    };
    return table;
}

// Every command, as the usage and the messages of a wrong command line name them.
const std::string Commands = "check, dump, plot, curves, diff, run, rating, study, keys or lsp";

const OperandHelp CliOperands[] = {
    {"COMMAND", Commands + "."},
    {"FILE...", "Characteristics files (*.chk)."},
};

// The command line as typed: each option's text, not yet checked.
struct CommandLine {
    bool Help = false;
    bool Version = false;
    std::string Command;             ///< the first operand; empty when there is none
    std::vector<std::string> Files;  ///< the operands after it, names as the system gave them
    OptionValue Output;
    OptionValue ForceScale;
    OptionValue SpeedScale;
    bool WarningsFail = false;
    bool ShowSource = false;
    bool NoShowSource = false;
    OptionValue Format;
    bool Bare = false;
    OptionValue Scale;
    bool Fit = false;
    OptionValue UpTo;
    bool WholeSweep = false;
    OptionValue Page;
};

bool ParseCommandLine(std::span<const std::string> arguments, CommandLine& line, std::string& error) {
    ParsedOptions parsed;
    if (!ParseOptions(CliOptions(), arguments, parsed, error)) return false;
    line.Help = parsed.Has("help");
    line.Version = parsed.Has("version");
    if (!parsed.Operands.empty()) {
        line.Command = parsed.Operands.front();
        line.Files.assign(parsed.Operands.begin() + 1, parsed.Operands.end());
    }
    line.Output = parsed.Get("output");
    line.ForceScale = parsed.Get("force-scale");
    line.SpeedScale = parsed.Get("speed-scale");
    line.WarningsFail = parsed.Has("werror");
    line.ShowSource = parsed.Has("show-source");
    line.NoShowSource = parsed.Has("no-show-source");
    line.Format = parsed.Get("format");
    line.Bare = parsed.Has("bare");
    line.Scale = parsed.Get("scale");
    line.Fit = parsed.Has("fit");
    line.UpTo = parsed.Get("up-to");
    line.Page = parsed.Get("page");
    line.WholeSweep = parsed.Has("whole-sweep");
    return true;
}

enum class Command { Check, Dump, Plot, Curves, Diff };

// What a checked command line asks for.
struct Request {
    Command Kind = Command::Check;
    std::vector<std::string> Files;
    std::string Output;  ///< plot and curves
    CheckOptions Check;
    DiffOptions Diff;
    PlotRequest Plot;
};

// A scale in the whole-number syntax of the window's scale boxes; 0 would
// leave nothing to draw on.
std::optional<std::int32_t> ParseScale(const std::string& text) {
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(text, value, failPosition) || value == 0) return std::nullopt;
    return value;
}

// What is wrong with the command line, or nothing; request then holds what it asks for.
std::string CheckCommandLine(const CommandLine& line, Request& request) {
    const std::string& command = line.Command;
    if (command.empty()) return "no command given (" + Commands + ")";
    const std::vector<std::string>& files = line.Files;
    request.Files = files;
    if (command == "check") {
        request.Kind = Command::Check;
    } else if (command == "dump") {
        request.Kind = Command::Dump;
    } else if (command == "plot") {
        request.Kind = Command::Plot;
    } else if (command == "curves") {
        request.Kind = Command::Curves;
    } else if (command == "diff") {
        request.Kind = Command::Diff;
    } else {
        return "unknown command '" + command + "' (" + Commands + ")";
    }
    const bool isPlot = request.Kind == Command::Plot;
    const bool isCurves = request.Kind == Command::Curves;
    const bool isDiff = request.Kind == Command::Diff;
    if (isDiff && files.size() != 2) {
        return "diff takes two files, the old and the new, not " + std::to_string(files.size());
    }
    if (files.empty()) return command + " needs a characteristics file";
    if (request.Kind == Command::Dump && files.size() > 1) return "dump takes one file";
    if ((isPlot || isCurves) && files.size() > MaxTrainLength) {
        return "a train has at most " + std::to_string(MaxTrainLength) + " vehicles";
    }
    if (!isPlot && !isCurves && line.Output.Given) return command + " writes to standard output and takes no -o";
    if (!isPlot && (line.ForceScale.Given || line.SpeedScale.Given)) {
        return "only plot takes --force-scale and --speed-scale";
    }
    if (!isPlot && (line.Bare || line.Scale.Given || line.Fit || line.Page.Given)) {
        return "only plot takes --bare, --scale, --fit and --page";
    }

    if (line.Format.Text != "text" && line.Format.Text != "json") {
        return "--format is text or json, not '" + line.Format.Text + "'";
    }
    if (request.Kind != Command::Check && (line.WarningsFail || (!isDiff && line.Format.Given))) {
        return "only check takes --werror and --format, diff takes --format too";
    }
    if (request.Kind != Command::Check && (line.ShowSource || line.NoShowSource)) {
        return "only check takes --show-source and --no-show-source";
    }
    if (line.ShowSource && line.NoShowSource) return "--show-source and --no-show-source contradict each other";
    request.Check.WarningsFail = line.WarningsFail;
    // As compilers do: source lines on a terminal, not into a file or a pipe.
    request.Check.ShowSource = line.ShowSource || (!line.NoShowSource && isatty(STDOUT_FILENO) == 1);
    request.Check.Json = line.Format.Text == "json";
    request.Diff.Json = line.Format.Text == "json";
    if (!isDiff && (line.UpTo.Given || line.WholeSweep)) return "only diff takes --up-to and --whole-sweep";
    if (line.UpTo.Given && line.WholeSweep) return "--up-to and --whole-sweep are two ranges: give one";
    if (line.UpTo.Given) {
        const std::optional<std::int32_t> speed = ParseScale(line.UpTo.Text);
        if (!speed || *speed < 1) return "--up-to needs a whole number of km/h above 0, not '" + line.UpTo.Text + "'";
        request.Diff.Compare = DiffOptions::Range::UpTo;
        request.Diff.UpToKmh = static_cast<double>(*speed);
    } else if (line.WholeSweep) {
        request.Diff.Compare = DiffOptions::Range::WholeSweep;
    }
    if (!isPlot && !isCurves) return {};

    if (!line.Output.Given) return command + " needs -o <file>";
    const std::string& out = line.Output.Text;
    if (out.empty()) return "the output file name is empty";
    request.Output = out;
    if (isCurves) return {};

    const std::optional<ChartFormat> format = ChartFormatOfOutput(out);
    if (!format) return "the plot is written as .png or .svg, the chart also as .pdf, not '" + out + "'";
    PlotRequest& plot = request.Plot;
    plot.Format = *format;
    plot.Bare = line.Bare;
    plot.Fit = line.Fit;
    if (plot.Bare && *format == ChartFormat::Pdf) {
        return "--bare draws the window's picture as .png or .svg, not '" + out + "'";
    }
    if (line.Scale.Given) {
        const std::optional<std::int32_t> n = ParseScale(line.Scale.Text);
        if (!n || *n < 1 || *n > MaxChartScale) {
            return "--scale needs a whole number from 1 to " + std::to_string(MaxChartScale) + ", not '" +
                   line.Scale.Text + "'";
        }
        if (plot.Bare || *format != ChartFormat::Png) {
            return "--scale applies to a PNG chart (the picture of --bare and vector files keep their size)";
        }
        plot.Scale = *n;
    }
    const std::optional<PdfPage> page = PdfPageOfWord(line.Page.Text);
    if (!page) return "--page is a4, letter or fit, not '" + line.Page.Text + "'";
    if (line.Page.Given && (plot.Bare || *format != ChartFormat::Pdf)) {
        return "--page applies to a PDF chart, not to '" + out + "'";
    }
    plot.Page = *page;
    if (plot.Fit && (line.ForceScale.Given || line.SpeedScale.Given)) {
        return "--fit chooses the scales: leave out --force-scale and --speed-scale";
    }
    const std::optional<std::int32_t> force = ParseScale(line.ForceScale.Text);
    if (!force) return "--force-scale needs a whole number of kN other than 0, not '" + line.ForceScale.Text + "'";
    const std::optional<std::int32_t> speed = ParseScale(line.SpeedScale.Text);
    if (!speed) {
        return "--speed-scale needs a whole number of km/h other than 0, not '" + line.SpeedScale.Text + "'";
    }
    plot.ForceScale = *force * 1000.0;
    plot.SpeedScale = static_cast<double>(*speed);
    return {};
}

int Perform(const Request& request) {
    switch (request.Kind) {
        case Command::Check: return RunCheck(request.Files, request.Check);
        case Command::Dump: return RunDump(request.Files.front());
#if ROLVEGA_CLI_CHARTS
        case Command::Diff: return RunDiff(request.Files[0], request.Files[1], request.Diff);
        case Command::Curves: return RunCurves(request.Files, request.Output);
        case Command::Plot: return RunPlot(request.Files, request.Output, request.Plot);
#else
        case Command::Diff:
        case Command::Curves:
        case Command::Plot: break;  // handed to the program with the chart library before
#endif
    }
    return ExitFailure;
}

// Whether the command line draws a chart (plot, run or rating with --chart): only then
// is the GUI toolkit started, for the fonts of the chart's text. Every other
// command starts without it.
bool DrawsChart(const std::vector<std::string>& arguments) {
    if (IsRunCommand(arguments)) return RunDrawsChart(std::span(arguments).subspan(1));
    if (IsRatingCommand(arguments)) return RatingDrawsChart(std::span(arguments).subspan(1));
    CommandLine line;
    std::string error;
    return ParseCommandLine(arguments, line, error) && !line.Help && line.Command == "plot";
}

#if ROLVEGA_CLI_CHARTS
// The GUI application a chart needs; it never opens a window, so it needs no display.
std::unique_ptr<QGuiApplication> StartGuiApplication(int& argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Starting it, Qt notes a missing XDG_RUNTIME_DIR (usual for root and in
    // containers) and goes on with a folder of its own; that note is not for
    // the user of a command-line tool. Every other message passes.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
            previous(type, context, message);
        });
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(previous);
    QCoreApplication::setApplicationName(QStringLiteral("rolvega-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROLVEGA_VERSION));
    return application;
}
#else
// Whether the command line needs the chart library: a chart, the points of
// the plot run (curves) or the curves compared (diff), which it gives too.
bool NeedsChartLibrary(const std::vector<std::string>& arguments) {
    if (DrawsChart(arguments)) return true;
    CommandLine line;
    std::string error;
    return ParseCommandLine(arguments, line, error) && !line.Help &&
           (line.Command == "curves" || line.Command == "diff");
}

// Hands the command line to the program with the chart library, rolvega-cli-charts:
// installed in the program folder's ROLVEGA_CLI_CHARTS_PROGRAM, beside this
// program in a build. This program has none of the GUI toolkit's libraries,
// whose loading alone would take most of its start-up. Returns only when
// neither can be started.
int HandToChartProgram(char* argv[]) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    int error = ENOENT;
    for (const std::string& program : {folder + ROLVEGA_CLI_CHARTS_PROGRAM, folder + "rolvega-cli-charts"}) {
        ::execv(program.c_str(), argv);
        if (errno != ENOENT) error = errno;
    }
    const std::string message = std::string(Program) + ": cannot start rolvega-cli-charts, which draws the charts (" +
                                ShownText(folder + ROLVEGA_CLI_CHARTS_PROGRAM) + "): " + std::strerror(error) + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return ExitFailure;
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    // The language server and the format's reference need no GUI.
    if (const std::optional<int> status = RunEditorCommand(arguments)) return *status;
#if ROLVEGA_CLI_CHARTS
    std::unique_ptr<QGuiApplication> application;
    if (DrawsChart(arguments)) {
        application = StartGuiApplication(argc, argv);
        // Qt has taken its own options (-platform ...) out of argv.
        arguments = CommandLineArguments(argc, argv);
    }
#else
    if (NeedsChartLibrary(arguments)) return HandToChartProgram(argv);
#endif
    // "run", "rating" and "study" have options of their own.
    if (IsRunCommand(arguments)) return RunRunCommand(std::span(arguments).subspan(1));
    if (IsRatingCommand(arguments)) return RunRatingCommand(std::span(arguments).subspan(1));
    if (IsStudyCommand(arguments)) return RunStudyCommand(std::span(arguments).subspan(1));

    CommandLine line;
    std::string error;
    if (!ParseCommandLine(arguments, line, error)) return UsageError(Program, error);
    if (line.Help) {
        return PrintInformation(
            HelpText("rolvega-cli [options] COMMAND FILE...", Description, CliOptions(), CliOperands));
    }
    if (line.Version) return PrintInformation(std::string(Program) + " " + ROLVEGA_VERSION + "\n");
    Request request;
    if (const std::string problem = CheckCommandLine(line, request); !problem.empty()) {
        return UsageError(Program, problem);
    }
    return Perform(request);
}
