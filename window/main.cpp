// rolvega: the test window.
//
//   rolvega [FILE...]                     opens the window and loads FILE... in
//                                         order, as if each were chosen with Load
//   rolvega --screenshot OUT.png FILE...  loads FILE... in order, plots, saves
//                                         the window's picture and ends
//   rolvega --quit-after-first-paint [FILE...]
//                                         ends once the window has painted
//                                         (for measuring the start-up time)
//
// Without a display the window cannot open: the program says so and draws the
// plot of FILE... (the sample locomotive when none is given) into a PNG file
// instead, printing its path.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/Unit1.h"
#include "window/plot_export.h"

namespace {

const char* const SampleLocomotive = "loco_ep3000.chk";

bool HasEnv(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// An X display given as ":N" or ":N.S" is a local server; it is there when
// its socket is. Remote displays (host:N) are taken on trust.
bool XDisplayAvailable() {
    if (!HasEnv("DISPLAY")) return false;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.startsWith(QLatin1Char(':'))) return true;
    const QString number = display.mid(1).section(QLatin1Char('.'), 0, 0);
    return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number);
}

// Whether the platform Qt will use can show a window. Checked before the
// application object exists, because a platform that cannot connect ends the
// program there.
bool DisplayAvailable() {
    const QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) return XDisplayAvailable() || HasEnv("WAYLAND_DISPLAY");
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("offscreen") || name == QLatin1String("minimal")) continue;
        if (name == QLatin1String("xcb")) {
            if (XDisplayAvailable()) return true;
            continue;
        }
        if (name.startsWith(QLatin1String("wayland"))) {
            if (HasEnv("WAYLAND_DISPLAY")) return true;
            continue;
        }
        return true;  // a framebuffer or another platform with its own screen
    }
    return false;
}

// The sample vehicles: installed beside the program, or in the source tree.
QString ExamplesDirectory() {
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/rolvega/examples/"),
        QStringLiteral(ROLVEGA_SOURCE_EXAMPLES),
    };
    for (const QString& directory : candidates) {
        if (QFileInfo::exists(directory + QLatin1String(SampleLocomotive))) return QDir::cleanPath(directory) + '/';
    }
    return QStringLiteral(ROLVEGA_SOURCE_EXAMPLES);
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

int RenderHeadless(const QStringList& files) {
    std::printf("rolvega: no display is available, so the window cannot open.\n");
    QStringList train = files;
    if (train.isEmpty()) {
        train << ExamplesDirectory() + QLatin1String(SampleLocomotive);
        std::printf("Drawing the plot of the sample locomotive %s instead.\n", qPrintable(train.first()));
    } else {
        std::printf("Drawing the plot of %s instead.\n", qPrintable(train.join(QLatin1Char(' '))));
    }
    TForm1 form;
    if (!LoadAndPlot(form, train)) return EXIT_FAILURE;
    const QImage& picture = form.Image1->Picture();
    QString path = QDir::current().absoluteFilePath(QStringLiteral("rolvega-plot.png"));
    if (!picture.save(path, "PNG")) {
        path = QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("rolvega-plot.png"));
        if (!picture.save(path, "PNG")) {
            std::fprintf(stderr, "rolvega: cannot write %s\n", qPrintable(path));
            return EXIT_FAILURE;
        }
    }
    std::printf("Plot written to %s\n", qPrintable(path));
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
    std::vector<std::string> inputs;
    for (const QString& file : files) inputs.push_back(QFile::encodeName(file).toStdString());
    std::string error;
    if (!WritePngFile(output, form.grab().toImage(), inputs, error)) {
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
    const bool headless = !DisplayAvailable();
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetApplicationTitle();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--screenshot")) {
        if (arguments.size() < 3) {
            std::fprintf(stderr, "usage: rolvega --screenshot OUT.png FILE.chk...\n");
            return EXIT_FAILURE;
        }
        return Screenshot(arguments.at(1), arguments.mid(2));
    }
    const bool quitAfterFirstPaint = !arguments.isEmpty() && arguments.first() == QLatin1String("--quit-after-first-paint");
    if (quitAfterFirstPaint) arguments.removeFirst();
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1Char('-'))) continue;
        std::fprintf(stderr,
                     "rolvega: unknown option %s\n"
                     "usage: rolvega [--quit-after-first-paint] [FILE.chk...]\n"
                     "       rolvega --screenshot OUT.png FILE.chk...\n",
                     qPrintable(argument));
        return EXIT_FAILURE;
    }
    if (headless) return RenderHeadless(arguments);

    TForm1 form;
    QuitAfterFirstPaint quitter;
    if (quitAfterFirstPaint) form.installEventFilter(&quitter);
    form.move(26, 55);
    form.show();
    // The files of the command line, each as if chosen with Load; a file that
    // does not load shows its error in the window, as Load would.
    form.LoadFiles(arguments);
    return QApplication::exec();
}
