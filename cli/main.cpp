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
//   rolvega-cli diff OLD.chk NEW.chk          what an edit changed: members and curves
//                [--format json]
//   (-o - writes to standard output; the plot there, or to a device, as PNG)
//
// Exit status: 0 when everything loaded and was written, 1 when a vehicle did
// not load or an output could not be written, 2 for a wrong command line.
// diff: 0 when nothing differs, 1 when something does, 2 when a file does not
// load, the report cannot be written or the command line is wrong.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/diff_command.h"
#include "cli/run_command.h"
#include "files/output_file.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"

namespace {

// The message may quote what was typed: its control characters are shown as \xNN.
int UsageError(const QString& message) {
    const std::string text = "rolvega-cli: " + SanitizedText(message.toLocal8Bit().toStdString()) +
                             "\nTry 'rolvega-cli --help' for more information.\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return ExitUsage;
}

// A scale in the whole-number syntax of the window's scale boxes; 0 would
// leave nothing to draw on.
std::optional<std::int32_t> ParseScale(const QString& text) {
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(text.toStdString(), value, failPosition) || value == 0) return std::nullopt;
    return value;
}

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
    "  diff OLD NEW         Load both files and print what the edit changed: every member of the\n"
    "                       vehicle record that differs (old and new value, unit), then per curve of\n"
    "                       the plot run the largest change of force and its speed, and the curves\n"
    "                       only one file has. The adhesion limit is compared with the same random\n"
    "                       scatter in both; CharacteristicsPath and TypeName (the file's name and\n"
    "                       folder) are not compared. --format json prints one JSON object (members,\n"
    "                       curves, differs).\n"
    "\n"
    "-o - writes to standard output; a device or named pipe is written in place (a plot written to\n"
    "either is a PNG); an input file is never written over.\n"
    "\n"
    "Exit status: 0 when everything loaded and was written, 1 when a file did not load or an output\n"
    "could not be written, 2 for a wrong command line. diff: 0 when nothing differs, 1 when something\n"
    "does, 2 when a file does not load, the report cannot be written or the command line is wrong.";

}  // namespace

int main(int argc, char* argv[]) {
    // Text on a chart needs fonts, which need a GUI application; it never
    // opens a window, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Starting it, Qt notes a missing XDG_RUNTIME_DIR (usual for root and in
    // containers) and goes on with a folder of its own; that note is not for
    // the user of a command-line tool. Every other message passes.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
            previous(type, context, message);
        });
    QGuiApplication application(argc, argv);
    qInstallMessageHandler(previous);
    QCoreApplication::setApplicationName(QStringLiteral("rolvega-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROLVEGA_VERSION));
    // "run" has options of its own.
    if (IsRunCommand(argc, argv)) return RunRunCommand(QCoreApplication::arguments());

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the plot (.png, .svg or .pdf; --bare: .png or .svg) or the curves (CSV) to <file>."),
                                    QStringLiteral("file"));
    const QCommandLineOption forceScale(QStringLiteral("force-scale"),
                                        QStringLiteral("Force at the top of the plot in kN, a whole number (300)."),
                                        QStringLiteral("kN"), QStringLiteral("300"));
    const QCommandLineOption speedScale(QStringLiteral("speed-scale"),
                                        QStringLiteral("Speed at the right end of the plot in km/h, a whole number (125)."),
                                        QStringLiteral("km/h"), QStringLiteral("125"));
    const QCommandLineOption werror(QStringLiteral("werror"), QStringLiteral("check: a file with warnings fails (exit 1)."));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("check, diff: print text (default) or json (check: one object per file and line; "
                       "diff: one object)."),
        QStringLiteral("text|json"), QStringLiteral("text"));
    parser.addOption(werror);
    parser.addOption(formatOption);
    const QCommandLineOption bare(QStringLiteral("bare"),
                                  QStringLiteral("plot: the window's exact picture (.png or .svg) instead of the chart."));
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("plot: draw a PNG chart at this many pixels per pixel, 1 to 4 (1)."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption fit(QStringLiteral("fit"),
                                 QStringLiteral("plot: choose scales that show the whole traction characteristic."));
    parser.addOption(output);
    parser.addOption(forceScale);
    parser.addOption(speedScale);
    parser.addOption(bare);
    parser.addOption(scale);
    parser.addOption(fit);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check, dump, plot, curves, run or diff."));
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Characteristics files (*.chk)."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(QCoreApplication::arguments())) return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        const QByteArray text = parser.helpText().toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
    }
    if (parser.isSet(version)) {
        std::printf("rolvega-cli %s\n", ROLVEGA_VERSION);
        return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
    }

    QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        return UsageError(QStringLiteral("no command given (check, dump, plot, curves, run or diff)"));
    }
    const QString command = arguments.takeFirst();
    std::vector<std::string> files;
    for (const QString& argument : arguments) files.push_back(QFile::encodeName(argument).toStdString());

    const bool isPlot = command == QLatin1String("plot");
    const bool isCurves = command == QLatin1String("curves");
    const bool isDiff = command == QLatin1String("diff");
    if (command != QLatin1String("check") && command != QLatin1String("dump") && !isPlot && !isCurves && !isDiff) {
        return UsageError(QStringLiteral("unknown command '%1' (check, dump, plot, curves, run or diff)").arg(command));
    }
    if (isDiff && files.size() != 2) {
        return UsageError(QStringLiteral("diff takes two files, the old and the new, not %1").arg(files.size()));
    }
    if (files.empty()) return UsageError(QStringLiteral("%1 needs a characteristics file").arg(command));
    if (command == QLatin1String("dump") && files.size() > 1) {
        return UsageError(QStringLiteral("dump takes one file"));
    }
    if ((isPlot || isCurves) && files.size() > MaxTrainLength) {
        return UsageError(QStringLiteral("a train has at most %1 vehicles").arg(MaxTrainLength));
    }
    if (!isPlot && !isCurves && parser.isSet(output)) {
        return UsageError(QStringLiteral("%1 writes to standard output and takes no -o").arg(command));
    }
    if (!isPlot && (parser.isSet(forceScale) || parser.isSet(speedScale))) {
        return UsageError(QStringLiteral("only plot takes --force-scale and --speed-scale"));
    }
    if (!isPlot && (parser.isSet(bare) || parser.isSet(scale) || parser.isSet(fit))) {
        return UsageError(QStringLiteral("only plot takes --bare, --scale and --fit"));
    }

    const QString formatName = parser.value(formatOption);
    if (formatName != QLatin1String("text") && formatName != QLatin1String("json")) {
        return UsageError(QStringLiteral("--format is text or json, not '%1'").arg(formatName));
    }
    if (command != QLatin1String("check") && (parser.isSet(werror) || (!isDiff && parser.isSet(formatOption)))) {
        return UsageError(QStringLiteral("only check takes --werror and --format, diff takes --format too"));
    }
    if (command == QLatin1String("check")) {
        CheckOptions options;
        options.WarningsFail = parser.isSet(werror);
        options.Json = formatName == QLatin1String("json");
        return RunCheck(files, options);
    }
    if (command == QLatin1String("dump")) return RunDump(files.front());
    if (isDiff) {
        DiffOptions options;
        options.Json = formatName == QLatin1String("json");
        return RunDiff(files[0], files[1], options);
    }

    if (!parser.isSet(output)) return UsageError(QStringLiteral("%1 needs -o <file>").arg(command));
    const QString out = parser.value(output);
    if (out.isEmpty()) return UsageError(QStringLiteral("the output file name is empty"));
    if (isCurves) return RunCurves(files, out);

    // Standard output, a device or a pipe has no suffix to tell the format: it gets PNG.
    std::optional<ChartFormat> format = ChartFormatOfName(out);
    if (!format && IsStreamOutput(QFile::encodeName(out).toStdString())) format = ChartFormat::Png;
    if (!format) {
        return UsageError(
            QStringLiteral("the plot is written as .png or .svg, the chart also as .pdf, not '%1'").arg(out));
    }
    PlotRequest request;
    request.Format = *format;
    request.Bare = parser.isSet(bare);
    request.Fit = parser.isSet(fit);
    if (request.Bare && *format == ChartFormat::Pdf) {
        return UsageError(QStringLiteral("--bare draws the window's picture as .png or .svg, not '%1'").arg(out));
    }
    if (parser.isSet(scale)) {
        const std::optional<std::int32_t> n = ParseScale(parser.value(scale));
        if (!n || *n < 1 || *n > MaxChartScale) {
            return UsageError(QStringLiteral("--scale needs a whole number from 1 to %1, not '%2'")
                                  .arg(MaxChartScale)
                                  .arg(parser.value(scale)));
        }
        if (request.Bare || *format != ChartFormat::Png) {
            return UsageError(QStringLiteral("--scale applies to a PNG chart (the picture of --bare and vector "
                                             "files keep their size)"));
        }
        request.Scale = *n;
    }
    if (request.Fit && (parser.isSet(forceScale) || parser.isSet(speedScale))) {
        return UsageError(QStringLiteral("--fit chooses the scales: leave out --force-scale and --speed-scale"));
    }
    const std::optional<std::int32_t> force = ParseScale(parser.value(forceScale));
    if (!force) {
        return UsageError(QStringLiteral("--force-scale needs a whole number of kN other than 0, not '%1'")
                              .arg(parser.value(forceScale)));
    }
    const std::optional<std::int32_t> speed = ParseScale(parser.value(speedScale));
    if (!speed) {
        return UsageError(QStringLiteral("--speed-scale needs a whole number of km/h other than 0, not '%1'")
                              .arg(parser.value(speedScale)));
    }
    request.ForceScale = *force * 1000.0;
    request.SpeedScale = static_cast<double>(*speed);
    return RunPlot(files, out, request);
}
