/*
 * Draws the traction plot of a train as a PNG or SVG picture, or runs the same drawing to collect
 * its points as CSV text. Either way the whole output is first built in memory, and one helper
 * then writes it, given the paths of the files the train came from. An arithmetic error while
 * drawing becomes a message in error and a false result, before any file is touched. The vehicle
 * records are passed as non-const, and the form hands in copies of its train.
 */
#include "window/plot_export.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QSvgGenerator>

#include <charconv>
#include <string_view>
#include <vector>

#include "window/canvas.h"
#include "window/output_file.h"

namespace {

// The one place the files of a plot run are written: complete bytes, never
// over any file the train was read from.
bool WriteTrainOutput(const QString& fileName, std::string_view bytes, const TMoverParameters& driving,
                      std::span<TMoverParameters* const> further, std::string& error) {
    std::vector<std::string> inputs{driving.CharacteristicsPath};
    for (const TMoverParameters* vehicle : further) {
        // Null entries in the span are allowed and add no path.
        if (vehicle) inputs.push_back(vehicle->CharacteristicsPath);
    }
    return WriteOutputFile(QFile::encodeName(fileName).toStdString(), bytes, inputs, error);
}

// Shortest text that reads back as the same double.
std::string Number(double x) {
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // 32 are enough and the error code needs no check. to_chars adds no terminator, hence the end
    // pointer. It also ignores the locale, so a decimal comma cannot split a CSV field.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
}

const char* CurveWord(PlotSample::CurveKind kind) {
    switch (kind) {
        case PlotSample::CurveKind::Main: return "main";
        case PlotSample::CurveKind::Secondary: return "secondary";
        case PlotSample::CurveKind::Resistance: return "resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion";
    }
    // Reached only by a value outside the four enumerators.
    return "";
}

// One CSV row per point; the controller position only for controller curves.
class CsvSink : public PlotSampleSink {
public:
    explicit CsvSink(std::string& text) : text_(text) {}
    void Add(const PlotSample& s) override {
        const bool controller =
            s.Curve == PlotSample::CurveKind::Main || s.Curve == PlotSample::CurveKind::Secondary;
        text_ += CurveWord(s.Curve);
        text_ += ',';
        // Other curves leave the field empty but keep its comma, so the columns stay aligned: an
        // adhesion point with force 1500.5 and no overload trip starts with "adhesion,," and ends
        // with ",1500.5,0".
        if (controller) text_ += std::to_string(s.Position);
        text_ += ',' + std::to_string(s.SpeedKmh) + ',' + Number(s.Force) + ',' + (s.OverloadTripped ? "1" : "0") + '\n';
    }

private:
    std::string& text_;
};

}  // namespace

// The end of the name decides, in either case: "a.PNG" gives Png, "a.png.svg" gives Svg, and a
// name without either suffix gives nullopt.
std::optional<PlotFormat> PlotFormatOfName(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return PlotFormat::Png;
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return PlotFormat::Svg;
    return std::nullopt;
}

bool WritePlotFile(const QString& fileName, PlotFormat format, double forceScale, double speedScale,
                   TMoverParameters& driving, std::span<TMoverParameters* const> further,
                   const PlotDefaults& defaults, std::string& error) {
    const PlotMapping mapping{PlotWidth, PlotHeight, forceScale, speedScale};
    // The picture is made in memory, so nothing is written unless all of it can be.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    try {
        if (format == PlotFormat::Png) {
            QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
            // A new QImage holds undefined pixels until it is filled.
            image.fill(Qt::white);
            {
                QImageCanvas canvas(image);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction);
            }
            // A buffer has no file name to tell the encoding from, so the format is named here.
            if (!image.save(&buffer, "PNG")) {
                error = "cannot encode the plot as PNG";
                return false;
            }
        } else {
            QSvgGenerator generator;
            generator.setOutputDevice(&buffer);
            // Size and view box must be set before painting begins on the generator.
            generator.setSize(QSize(PlotWidth, PlotHeight));
            generator.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
            generator.setTitle(
                QStringLiteral("Traction characteristic of %1").arg(QString::fromStdString(driving.TypeName)));
            {
                // The inner block ends the painting while the generator still exists;
                // QSvgGenerator sends the document to the buffer only when painting ends.
                QPainterCanvas canvas(generator, PlotWidth, PlotHeight);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction);
            }
        }
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot cannot be drawn: ") + e.what();
        return false;
    }
    return WriteTrainOutput(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            driving, further, error);
}

bool WriteCurvesFile(const QString& fileName, TMoverParameters& driving, std::span<TMoverParameters* const> further,
                     const PlotDefaults& defaults, std::string& error) {
    std::string text = CurvesHeader;
    CsvSink sink(text);
    NullCanvas canvas(PlotWidth, PlotHeight);
    // Fixed scales, not those of the window, so the exported run does not depend on what the scale
    // boxes hold.
    const PlotMapping mapping{PlotWidth, PlotHeight, 300000.0, 125.0};
    try {
        ClearPlot(canvas);
        DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction, &sink);
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot run cannot be completed: ") + e.what();
        // Rows gathered before the error are dropped with text.
        return false;
    }
    return WriteTrainOutput(fileName, text, driving, further, error);
}
