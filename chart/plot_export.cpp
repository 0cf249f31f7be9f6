#include "chart/painter_canvas.h"
#include "chart/plot_export.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QSvgGenerator>

#include <cmath>
#include <string_view>
#include <vector>

#include "chart/chart_text.h"
#include "files/output_file.h"
#include "text/number_text.h"
#include "plot/canvas.h"

namespace {

// 100 dots per inch, in dots per metre.
constexpr int BarePlotDotsPerMeter = 3937;

// The one place this file writes: complete bytes, through the one output
// writer, never over one of the inputs.
bool WriteBytes(const std::string& fileName, std::string_view bytes, std::span<const std::string> inputs,
                std::string& error) {
    return WriteOutputFile(fileName, bytes, inputs, error);
}

// A name as the window has it, in the system's encoding.
std::string LocalName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// The files a train was read from.
std::vector<std::string> TrainInputs(const TMoverParameters& driving, std::span<TMoverParameters* const> further) {
    std::vector<std::string> inputs{driving.CharacteristicsPath};
    for (const TMoverParameters* vehicle : further) {
        if (vehicle) inputs.push_back(vehicle->CharacteristicsPath);
    }
    return inputs;
}

std::string_view View(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// One CSV row per point; the controller position only for controller curves.
class CsvSink : public PlotSampleSink {
public:
    explicit CsvSink(std::string& text) : text_(text) {}
    void Add(const PlotSample& s) override {
        const bool controller =
            s.Curve == PlotSample::CurveKind::Main || s.Curve == PlotSample::CurveKind::Secondary;
        text_ += CurveKindWord(s.Curve);
        text_ += ',';
        if (controller) text_ += std::to_string(s.Position);
        text_ += ',' + std::to_string(s.SpeedKmh) + ',' + ShortestReal(s.Force) + ',' + (s.OverloadTripped ? "1" : "0") + '\n';
        if (!std::isfinite(s.Force)) nonFinite_ = true;
    }
    /// A force that is no finite number was written.
    bool NonFinite() const { return nonFinite_; }

private:
    std::string& text_;
    bool nonFinite_ = false;
};

// The last characters of a name, case folded as Qt compares without case,
// as Latin-1 (any other character is no letter of a suffix).
QByteArray FoldedEnd(const QString& fileName) { return fileName.right(4).toCaseFolded().toLatin1(); }

}  // namespace

std::optional<PlotFormat> PlotFormatOfName(const QString& fileName) {
    return PlotFormatOfSuffix(FoldedEnd(fileName).toStdString());
}

std::optional<ChartFormat> ChartFormatOfName(const QString& fileName) {
    return ChartFormatOfSuffix(FoldedEnd(fileName).toStdString());
}

QByteArray RenderPlot(PlotFormat format, double forceScale, double speedScale, TMoverParameters& driving,
                      std::span<TMoverParameters* const> further, const PlotDefaults& defaults, std::string& error) {
    const PlotMapping mapping{PlotWidth, PlotHeight, forceScale, speedScale};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    try {
        if (format == PlotFormat::Png) {
            QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
            // A fixed 100 dpi stamp, so the file's bytes depend on the train and
            // the scales only, not on the screen of whoever draws it.
            image.setDotsPerMeterX(BarePlotDotsPerMeter);
            image.setDotsPerMeterY(BarePlotDotsPerMeter);
            image.fill(Qt::white);
            {
                QImageCanvas canvas(image);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction);
            }
            if (!image.save(&buffer, "PNG")) {
                error = "the picture cannot be encoded as PNG";
                return {};
            }
        } else {
            QSvgGenerator generator;
            generator.setOutputDevice(&buffer);
            generator.setSize(QSize(PlotWidth, PlotHeight));
            generator.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
            // The generator writes its title into the document as it is given: it goes in as XML text.
            generator.setTitle(QString::fromStdString(XmlText("Traction characteristic of " + driving.TypeName)));
            {
                QPainterCanvas canvas(generator, PlotWidth, PlotHeight);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction);
            }
        }
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot cannot be drawn: ") + e.what();
        return {};
    }
    return bytes;
}

bool WritePlotFile(const std::string& fileName, PlotFormat format, double forceScale, double speedScale,
                   TMoverParameters& driving, std::span<TMoverParameters* const> further,
                   const PlotDefaults& defaults, std::string& error) {
    const QByteArray bytes = RenderPlot(format, forceScale, speedScale, driving, further, defaults, error);
    return !bytes.isEmpty() && WriteBytes(fileName, View(bytes), TrainInputs(driving, further), error);
}

bool WritePlotFile(const QString& fileName, PlotFormat format, double forceScale, double speedScale,
                   TMoverParameters& driving, std::span<TMoverParameters* const> further,
                   const PlotDefaults& defaults, std::string& error) {
    return WritePlotFile(LocalName(fileName), format, forceScale, speedScale, driving, further, defaults, error);
}

QByteArray ChartBytes(ChartFormat format, const ChartPlan& plan, const ChartLayout& layout, int scale, PdfPage page) {
    switch (format) {
        case ChartFormat::Png: return ChartPng(plan, layout, scale);
        case ChartFormat::Svg: return ChartSvg(plan, layout);
        case ChartFormat::Pdf: return ChartPdf(plan, layout, page);
    }
    return {};
}

QByteArray RenderChart(ChartFormat format, int scale, PdfPage page, double forceScale, double speedScale,
                       TMoverParameters& driving, std::span<TMoverParameters* const> further,
                       const PlotDefaults& defaults, std::vector<std::string>& notes, std::string& error) {
    if (scale < 1 || scale > MaxChartScale) {
        error = "the chart is drawn at a scale from 1 to " + std::to_string(MaxChartScale);
        return {};
    }
    if (!std::isfinite(forceScale) || !std::isfinite(speedScale)) {
        error = "the chart cannot be drawn: the force and speed scales must be finite numbers";
        return {};
    }
    const TrainSummary train = SummariseTrain(driving, further);
    const PlotMapping mapping{PlotWidth, PlotHeight, forceScale, speedScale};
    TractionRun run;
    try {
        run = RecordTractionRun(mapping, driving, further, defaults, PlotRailFriction);
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot cannot be drawn: ") + e.what();
        return {};
    }
    // What the chart says about the train; its notes on labels are the chart's own.
    notes = TractionNotes(run, train);
    const ChartPlan plan = TractionChart(run, train);
    const ChartLayout layout = LayoutChart(plan);
    const QByteArray bytes = ChartBytes(format, plan, layout, scale, page);
    if (bytes.isEmpty()) error = "the chart cannot be encoded";
    return bytes;
}

bool WriteChartFile(const std::string& fileName, ChartFormat format, int scale, PdfPage page, double forceScale,
                    double speedScale, TMoverParameters& driving, std::span<TMoverParameters* const> further,
                    const PlotDefaults& defaults, std::vector<std::string>& notes, std::string& error) {
    const QByteArray bytes =
        RenderChart(format, scale, page, forceScale, speedScale, driving, further, defaults, notes, error);
    return !bytes.isEmpty() && WriteBytes(fileName, View(bytes), TrainInputs(driving, further), error);
}

bool WriteChartFile(const QString& fileName, ChartFormat format, int scale, PdfPage page, double forceScale,
                    double speedScale,
                    TMoverParameters& driving, std::span<TMoverParameters* const> further,
                    const PlotDefaults& defaults, std::vector<std::string>& notes, std::string& error) {
    return WriteChartFile(LocalName(fileName), format, scale, page, forceScale, speedScale, driving, further, defaults,
                          notes, error);
}

FittedScales FitPlotScales(TMoverParameters& driving, std::span<TMoverParameters* const> further,
                           const PlotDefaults& defaults) {
    // The points do not depend on the scales; the start scales map every one.
    const PlotMapping mapping{PlotWidth, PlotHeight, DefaultForceScaleKn * 1000.0, DefaultSpeedScaleKmh};
    return FitScales(RecordTractionRun(mapping, driving, further, defaults, PlotRailFriction), driving.Vmax);
}

bool WriteCurvesFile(const std::string& fileName, TMoverParameters& driving,
                     std::span<TMoverParameters* const> further, const PlotDefaults& defaults, std::string& error) {
    std::string text = CurvesHeader;
    // The train as it comes, for the plot's words on a run refused below.
    std::vector<VehicleSlot> copies;
    copies.push_back(std::make_unique<TMoverParameters>(driving));
    std::vector<TMoverParameters*> copiedFurther;
    for (TMoverParameters* vehicle : further) {
        copies.push_back(std::make_unique<TMoverParameters>(*vehicle));
        copiedFurther.push_back(copies.back().get());
    }
    CsvSink sink(text);
    NullCanvas canvas(PlotWidth, PlotHeight);
    const PlotMapping mapping{PlotWidth, PlotHeight, DefaultForceScaleKn * 1000.0, DefaultSpeedScaleKmh};
    try {
        ClearPlot(canvas);
        DrawTractionPlot(canvas, mapping, driving, further, defaults, PlotRailFriction, &sink);
    } catch (const PlotArithmeticError& e) {
        error = std::string("the plot run cannot be completed: ") + e.what();
        return false;
    }
    // A force that is no number is no point of a curve: the run is refused
    // as plot refuses it, in its words, which the plot run on the copies of
    // the train as it came gives. A force that is a number, however large,
    // is written as it is.
    if (sink.NonFinite()) {
        NullCanvas placing(PlotWidth, PlotHeight, NullCanvas::Points::Placed);
        error = "the plot cannot be drawn: a force of the plot run is no finite number";
        try {
            ClearPlot(placing);
            DrawTractionPlot(placing, mapping, *copies.front(), copiedFurther, defaults, PlotRailFriction);
        } catch (const PlotArithmeticError& e) {
            error = std::string("the plot cannot be drawn: ") + e.what();
        }
        return false;
    }
    return WriteBytes(fileName, text, TrainInputs(driving, further), error);
}

bool WriteCurvesFile(const QString& fileName, TMoverParameters& driving, std::span<TMoverParameters* const> further,
                     const PlotDefaults& defaults, std::string& error) {
    return WriteCurvesFile(LocalName(fileName), driving, further, defaults, error);
}

bool WritePngFile(const std::string& fileName, const QImage& image, std::span<const std::string> inputs,
                  std::string& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = "cannot encode the picture as PNG";
        return false;
    }
    return WriteBytes(fileName, View(bytes), inputs, error);
}

bool WritePngFile(const QString& fileName, const QImage& image, std::span<const std::string> inputs,
                  std::string& error) {
    return WritePngFile(LocalName(fileName), image, inputs, error);
}
