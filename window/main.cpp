// rolvega: the test window. `rolvega --help` lists the options.
//
//   rolvega [--watch] [FILE...]   opens the window and loads FILE... in order,
//                                 as if each were chosen with Load; --watch
//                                 reloads and plots whenever one changes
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
#include <QCommandLineOption>
#include <QCommandLineParser>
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
#include <string>
#include <vector>

#include "chart/plot_export.h"
#include "files/output_file.h"
#include "mover/load_diagnostics.h"
#include "window/Unit1.h"
#include "window/samples.h"

namespace {

// The exit status of a wrong command line.
constexpr int WrongCommandLine = 2;

const char* const HeadlessPictureName = "rolvega-plot.png";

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
// not connect are expected (the next one is tried) and kept from the user.
QtMessageHandler defaultHandler = nullptr;
void QuietPlatformTrials(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && context.category && QByteArray(context.category).startsWith("qt.qpa")) return;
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

// Writes the picture through the one output writer: whole or not at all,
// never over one of the files it was drawn from; error says why not.
bool SavePicture(const QImage& picture, const QString& path, const QStringList& files, std::string& error) {
    std::vector<std::string> inputs;
    for (const QString& file : files) inputs.push_back(QFile::encodeName(file).toStdString());
    return WritePngFile(path, picture, inputs, error);
}

int RenderHeadless(const QStringList& files, const QString& output) {
    // With the picture on standard output, the words go to the error stream.
    std::FILE* words = output == QLatin1String(StandardOutputName) ? stderr : stdout;
    std::fprintf(words, "rolvega: no display is available, so the window cannot open.\n");
    QStringList train = files;
    if (train.isEmpty()) {
        train << SamplesFolder() + QLatin1String(SampleLocomotive);
        std::fprintf(words, "Drawing the plot of the sample locomotive %s instead.\n", qPrintable(train.first()));
    } else {
        std::fprintf(words, "Drawing the plot of %s instead.\n", qPrintable(train.join(QLatin1Char(' '))));
    }
    std::fflush(words);
    TForm1 form;
    if (!LoadAndPlot(form, train)) return EXIT_FAILURE;
    const QImage& picture = form.Image1->Picture();
    QString path;
    std::string error;
    if (!output.isEmpty()) {
        path = output == QLatin1String(StandardOutputName) ? output : QFileInfo(output).absoluteFilePath();
        if (!SavePicture(picture, path, train, error)) {
            std::fprintf(stderr, "rolvega: %s\n", error.c_str());
            return EXIT_FAILURE;
        }
    } else {
        // In the folder the user started from, unless that is the source tree
        // or cannot be written: then in the temporary folder.
        const QString temporary = QDir(QDir::tempPath()).absoluteFilePath(QLatin1String(HeadlessPictureName));
        path = InSourceTree(QDir::currentPath()) ? temporary
                                                 : QDir::current().absoluteFilePath(QLatin1String(HeadlessPictureName));
        if (!SavePicture(picture, path, train, error)) {
            path = temporary;
            if (!SavePicture(picture, path, train, error)) {
                std::fprintf(stderr, "rolvega: %s\n", error.c_str());
                return EXIT_FAILURE;
            }
        }
    }
    std::fprintf(words, "Plot written to %s\n", qPrintable(path));
    return EXIT_SUCCESS;
}

int Screenshot(const QString& output, const QStringList& files) {
    TForm1 form;
    form.move(26, 55);
    form.show();
    if (!LoadAndPlot(form, files)) return EXIT_FAILURE;
    // A pointer position over the plot, so the readout shows numbers.
    form.Image1MouseMove(380, 259);
    QApplication::processEvents();
    std::string error;
    if (!SavePicture(form.grab().toImage(), output, files, error)) {
        std::fprintf(stderr, "rolvega: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    std::printf("Screenshot written to %s\n", qPrintable(output));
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Rail-vehicle test bench: loads characteristics files (.chk) and plots the first vehicle's\n"
        "tractive-force curves, the train's running resistance and the adhesion limit."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption watch(QStringLiteral("watch"),
                                   QStringLiteral("Reload and plot whenever one of the files changes on disk."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Without a display: write the plot to <file.png>, - for standard "
                                                   "output (default: rolvega-plot.png in the current folder)."),
                                    QStringLiteral("file.png"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window's picture and end."),
                                  QStringLiteral("out.png"));
    screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption quitAfterFirstPaint(QStringLiteral("quit-after-first-paint"),
                                           QStringLiteral("End once the window has painted."));
    quitAfterFirstPaint.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({watch, output, screenshot, quitAfterFirstPaint});
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Characteristics files to load in order, as if each were chosen "
                                                "with Load; the first is the driving vehicle."),
                                 QStringLiteral("[FILE.chk...]"));
    if (!parser.parse(QApplication::arguments())) {
        // A wrong command line is exit status 2, as for rolvega-cli; what was typed is shown escaped.
        std::fprintf(stderr, "rolvega: %s\nSee 'rolvega --help' for the usage.\n",
                     SanitizedText(parser.errorText().toLocal8Bit().toStdString()).c_str());
        return WrongCommandLine;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(EXIT_SUCCESS);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    const QStringList files = parser.positionalArguments();

    if (parser.isSet(screenshot)) {
        if (files.isEmpty()) {
            std::fprintf(stderr, "usage: rolvega --screenshot OUT.png FILE.chk...\n");
            return WrongCommandLine;
        }
        return Screenshot(parser.value(screenshot), files);
    }
    if (ShowsNothing(QGuiApplication::platformName())) return RenderHeadless(files, parser.value(output));

    TForm1 form;
    QuitAfterFirstPaint quitter;
    if (parser.isSet(quitAfterFirstPaint)) form.installEventFilter(&quitter);
    if (parser.isSet(watch)) form.SetWatching(true);
    form.move(26, 55);
    form.show();
    // The files of the command line, each as if chosen with Load; a file that
    // does not load shows its error in the window, as Load would.
    form.LoadFiles(files);
    return QApplication::exec();
}
