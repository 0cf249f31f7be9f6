// rolvega: the test window. `rolvega --help` lists the options.
//
//   rolvega [--watch] [FILE...]   opens the window, loads FILE... in order, as
//                                 if each were chosen with Load, and plots
//                                 them; --watch reloads and plots whenever
//                                 one changes
//
// Without a display the window cannot open: the program says so and draws the
// plot of FILE... (the sample locomotive when none is given) into a PNG file
// instead, the one given with -o ("-" for standard output) or rolvega-plot.png
// in the current folder (the temporary folder when that is the source tree or
// cannot be written).
//
// Options for tests and measurements, left out of the help:
//   --screenshot OUT.png FILE...  loads, plots, saves the window's picture, ends
//   --quit-after-first-paint      ends once the window has painted
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "chart/plot_export.h"
#include "files/output_file.h"
#include "options/options.h"
#include "text/utf8.h"
#include "window/Unit1.h"
#include "window/file_names.h"
#include "window/menu_bar.h"
#include "window/samples.h"

namespace {

const char* const Program = "rolvega";

const char* const HeadlessPictureName = "rolvega-plot.png";

const char* const Description =
    "Rail-vehicle test bench: loads characteristics files (.chk) and plots the first vehicle's\n"
    "tractive-force curves, the train's running resistance and the adhesion limit.";

const std::vector<OptionSpec>& WindowOptions() {
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        VersionOption(),
        {.Long = "watch", .Help = "Reload and plot whenever one of the files changes on disk."},
        {.Long = "output",
         .Short = 'o',
         .ValueName = "file.png",
         .Help = "Without a display: write the plot to <file.png>, - for standard output (default: "
                 "rolvega-plot.png in the current folder)."},
        {.Long = "screenshot", .ValueName = "out.png", .Help = "Save the window's picture and end.", .Hidden = true},
        {.Long = "quit-after-first-paint", .Help = "End once the window has painted.", .Hidden = true},
    };
    return table;
}

const OperandHelp WindowOperands[] = {
    {"[FILE.chk...]",
     "Characteristics files to load in order, as if each were chosen with Load; the first is the driving vehicle."},
};

// The command line as typed.
struct CommandLine {
    bool Help = false;
    bool Version = false;
    bool Watch = false;
    OptionValue Output;      ///< the picture drawn without a display
    OptionValue Screenshot;  ///< the window's picture
    bool QuitAfterFirstPaint = false;
    std::vector<std::string> Files;  ///< names as the system gave them
};

bool ParseCommandLine(std::span<const std::string> arguments, CommandLine& line, std::string& error) {
    ParsedOptions parsed;
    if (!ParseOptions(WindowOptions(), arguments, parsed, error)) return false;
    line.Help = parsed.Has("help");
    line.Version = parsed.Has("version");
    line.Watch = parsed.Has("watch");
    line.Output = parsed.Get("output");
    line.Screenshot = parsed.Get("screenshot");
    line.QuitAfterFirstPaint = parsed.Has("quit-after-first-paint");
    line.Files = parsed.Operands;
    return true;
}

// What is wrong with the command line, or nothing.
std::string CheckCommandLine(const CommandLine& line) {
    if (line.Output.Given && line.Output.Text.empty()) return "the output file name is empty";
    if (line.Screenshot.Given && line.Screenshot.Text.empty()) return "the screenshot's file name is empty";
    if (line.Screenshot.Given && line.Files.empty()) {
        return "--screenshot needs a characteristics file: rolvega --screenshot OUT.png FILE.chk...";
    }
    return {};
}

// The names as the window's Load takes them.
QStringList WindowNames(const std::vector<std::string>& files) {
    QStringList names;
    for (const std::string& file : files) names << ShownName(file);
    return names;
}

// Platforms that show nothing: the program then draws into a file instead.
bool ShowsNothing(const QString& platform) {
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The platforms Qt tries in order: the user's choice, or Qt's usual ones,
// always ending with one that needs no display. Qt takes the first that
// starts, so without a display the program still runs.
QByteArray PlatformsToTry() {
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) platforms = "xcb;wayland";
    for (const QByteArray& entry : platforms.split(';')) {
        if (ShowsNothing(QString::fromLatin1(entry.split(':').first()))) return platforms;
    }
    return platforms + ";offscreen";
}

// While the application object starts, the warnings of platforms that could
// not connect are expected (the next one is tried) and kept from the user,
// and so is Qt's note of a missing XDG_RUNTIME_DIR (usual for root and in
// containers), after which it goes on with a folder of its own.
QtMessageHandler defaultHandler = nullptr;
void QuietPlatformTrials(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && context.category && QByteArray(context.category).startsWith("qt.qpa")) return;
    if (type != QtFatalMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    defaultHandler(type, context, message);
}

// Loads the files in order through the window's own Load, then plots once.
// False, with a message, when a load or the plot fails.
bool LoadAndPlot(TForm1& form, const QStringList& files) {
    QString failure;
    form.SetReporter([&failure](QMessageBox::Icon, const QString& title, const QString& text) {
        failure = title + QStringLiteral(": ") + text;
    });
    if (!form.LoadFiles(files) || !failure.isEmpty()) {
        // A fresh window counts the loaded vehicles: the next file is the one that failed.
        const QString file = files.value(form.VehicleCount);
        if (failure.isEmpty()) {
            std::fprintf(stderr, "rolvega: %s\n", qPrintable(form.StatusLine->text()));
        } else {
            std::fprintf(stderr, "rolvega: cannot load %s: %s\n", qPrintable(file), qPrintable(failure));
        }
        return false;
    }
    form.BStart->click();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "rolvega: the plot failed: %s\n", qPrintable(failure));
        return false;
    }
    return true;
}

// Whether folder lies in the source tree this program was built from.
bool InSourceTree(const QString& folder) {
    const QString source = QFileInfo(QStringLiteral(ROLVEGA_SOURCE_DIR)).canonicalFilePath();
    const QString here = QFileInfo(folder).canonicalFilePath();
    return !source.isEmpty() && (here == source || here.startsWith(source + QLatin1Char('/')));
}

void Print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// name from the folder the user started in, made absolute (".." and "."
// taken out), so the message says where the picture went.
std::string AbsoluteName(const std::string& name) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(name, failure);
    return failure ? name : absolute.lexically_normal().string();
}

int RenderHeadless(const std::vector<std::string>& files, const OptionValue& output) {
    // With the picture on standard output, the words go to the error stream.
    std::FILE* words = output.Given && output.Text == StandardOutputName ? stderr : stdout;
    Print(words, "rolvega: no display is available, so the window cannot open.\n");
    std::vector<std::string> train = files;
    if (train.empty()) {
        train.push_back(LocalName(SamplesFolder() + QLatin1String(SampleLocomotive)));
        Print(words, "Drawing the plot of the sample locomotive " + ShownText(train.front()) + " instead.\n");
    } else {
        std::string names;
        for (const std::string& file : train) names += (names.empty() ? "" : " ") + ShownText(file);
        Print(words, "Drawing the plot of " + names + " instead.\n");
    }
    std::fflush(words);
    TForm1 form;
    if (!LoadAndPlot(form, WindowNames(train))) return EXIT_FAILURE;
    // Written through the one output writer: whole or not at all, never over
    // one of the files it was drawn from.
    const QImage& picture = form.Image1->Picture();
    std::string path;
    std::string error;
    if (output.Given) {
        path = output.Text == StandardOutputName ? output.Text : AbsoluteName(output.Text);
        if (!WritePngFile(path, picture, train, error)) {
            Print(stderr, "rolvega: " + error + "\n");
            return EXIT_FAILURE;
        }
    } else {
        // In the folder the user started from, unless that is the source tree
        // or cannot be written: then in the temporary folder.
        const std::string temporary =
            LocalName(QDir(QDir::tempPath()).absoluteFilePath(QLatin1String(HeadlessPictureName)));
        path = InSourceTree(QDir::currentPath())
                   ? temporary
                   : LocalName(QDir::current().absoluteFilePath(QLatin1String(HeadlessPictureName)));
        if (!WritePngFile(path, picture, train, error)) {
            path = temporary;
            if (!WritePngFile(path, picture, train, error)) {
                Print(stderr, "rolvega: " + error + "\n");
                return EXIT_FAILURE;
            }
        }
    }
    Print(words, "Plot written to " + ShownText(path) + "\n");
    return EXIT_SUCCESS;
}

int Screenshot(const std::string& output, const std::vector<std::string>& files) {
    TForm1 form;
    form.move(26, 55);
    // The whole client area, on a screen of any height.
    form.resize(form.width(), TForm1::ClientHeight + form.MenuBar->sizeHint().height());
    form.show();
    if (!LoadAndPlot(form, WindowNames(files))) return EXIT_FAILURE;
    // A pointer position over the plot, so the readout shows numbers.
    form.Image1MouseMove(380, 259);
    QApplication::processEvents();
    std::string error;
    if (!WritePngFile(output, form.grab().toImage(), files, error)) {
        Print(stderr, "rolvega: " + error + "\n");
        return EXIT_FAILURE;
    }
    Print(stdout, "Screenshot written to " + ShownText(output) + "\n");
    return EXIT_SUCCESS;
}

// Ends the event loop right after the first paint of the watched widget.
class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", PlatformsToTry());
    defaultHandler = qInstallMessageHandler(QuietPlatformTrials);
    QApplication app(argc, argv);
    qInstallMessageHandler(defaultHandler);
    QApplication::setApplicationName(QStringLiteral("rolvega"));
    QApplication::setApplicationVersion(QStringLiteral(ROLVEGA_VERSION));
    SetApplicationTitle();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rolvega.svg")));

    // Qt has taken its own options (-platform, -style ...) out of argv.
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(CommandLineArguments(argc, argv), line, error)) return UsageError(Program, error);
    if (line.Help) {
        return PrintInformation(HelpText("rolvega [options] [FILE.chk...]", Description, WindowOptions(),
                                         WindowOperands));
    }
    if (line.Version) return PrintInformation(std::string(Program) + " " + ROLVEGA_VERSION + "\n");
    if (const std::string problem = CheckCommandLine(line); !problem.empty()) return UsageError(Program, problem);

    if (line.Screenshot.Given) return Screenshot(line.Screenshot.Text, line.Files);
    if (ShowsNothing(QGuiApplication::platformName())) return RenderHeadless(line.Files, line.Output);

    TForm1 form;
    QuitAfterFirstPaint quitter;
    if (line.QuitAfterFirstPaint) form.installEventFilter(&quitter);
    if (line.Watch) form.SetWatching(true);
    form.move(26, 55);
    form.show();
    // The files of the command line (a file manager opens files so), each as
    // if chosen with Load, then plotted; a file that does not load shows its
    // error in the window, as Load would.
    form.OpenFiles(WindowNames(line.Files));
    return QApplication::exec();
}
