#include "window/plot_export.h"

#include <QImage>
#include <QRect>
#include <QSaveFile>
#include <QSize>
#include <QSvgGenerator>

#include <charconv>

#include "window/canvas.h"

namespace {

std::string CannotWrite(const QSaveFile& out) {
    return "cannot write \"" + out.fileName().toStdString() + "\": " + out.errorString().toStdString();
}

// Shortest text that reads back as the same double.
std::string Number(double x) {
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
        if (controller) text_ += std::to_string(s.Position);
        text_ += ',' + std::to_string(s.SpeedKmh) + ',' + Number(s.Force) + ',' + (s.OverloadTripped ? "1" : "0") + '\n';
    }

private:
    std::string& text_;
};

}  // namespace

std::optional<PlotFormat> PlotFormatOfName(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return PlotFormat::Png;
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return PlotFormat::Svg;
    return std::nullopt;
}

bool WritePlotFile(const QString& fileName, PlotFormat format, double forceScale, double speedScale,
                   TMoverParameters& driving, std::span<TMoverParameters* const> further,
                   const PlotDefaults& defaults, std::string& error) {
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        error = CannotWrite(out);
        return false;
    }
    const PlotMapping mapping{PlotWidth, PlotHeight, forceScale, speedScale};
    try {
        if (format == PlotFormat::Png) {
            QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QImageCanvas canvas(image);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction);
            }
            if (!image.save(&out, "PNG")) {
                error = CannotWrite(out);
                return false;
            }
        } else {
            QSvgGenerator generator;
            generator.setOutputDevice(&out);
            generator.setSize(QSize(PlotWidth, PlotHeight));
            generator.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
            generator.setTitle(
                QStringLiteral("Traction characteristic of %1").arg(QString::fromStdString(driving.TypeName)));
            {
                QPainterCanvas canvas(generator, PlotWidth, PlotHeight);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction);
            }
        }
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot cannot be drawn: ") + e.what();
        return false;
    }
    if (!out.commit()) {
        error = CannotWrite(out);
        return false;
    }
    return true;
}

bool WriteCurvesFile(const QString& fileName, TMoverParameters& driving, std::span<TMoverParameters* const> further,
                     const PlotDefaults& defaults, std::string& error) {
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        error = CannotWrite(out);
        return false;
    }
    std::string text = CurvesHeader;
    CsvSink sink(text);
    NullCanvas canvas(PlotWidth, PlotHeight);
    const PlotMapping mapping{PlotWidth, PlotHeight, 300000.0, 125.0};
    try {
        ClearPlot(canvas);
        DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction, &sink);
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot run cannot be completed: ") + e.what();
        return false;
    }
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit()) {
        error = CannotWrite(out);
        return false;
    }
    return true;
}
