// The plot's context menu: save the plot image or the chart, export the
// curves as CSV, fit the scales to the curves. Each works on a copy of the
// loaded train, so the loaded records stay as they were. And the ghosts that
// the menu shows or hides: the curves before the last reload, drawn faint
// behind the plot on screen only.
#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>

#include <optional>
#include <string>
#include <vector>

#include "chart/painter_canvas.h"
#include "chart/plot_export.h"
#include "window/Unit1.h"
#include "window/form_internal.h"

namespace {

// The colour of the ghosts: light enough to stay behind every curve of the
// plot, and of a hue no curve has (black, gray, red, blue).
constexpr Rgb GhostColour{246, 178, 120};

}  // namespace

// A name without the suffix of its kind gets the suffix of the chosen filter.
std::optional<QString> AskSaveName(QWidget* parent, TForm1::SaveKind kind) {
    const bool plot = kind == TForm1::SaveKind::Plot;
    const bool chart = kind == TForm1::SaveKind::Chart;
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString svg = QStringLiteral("SVG image (*.svg)");
    const QString pdf = QStringLiteral("PDF document (*.pdf)");
    const QString csv = QStringLiteral("CSV file (*.csv)");
    QString filter = plot || chart ? png : csv;
    const QString title = chart ? QObject::tr("Save chart as")
                          : plot ? QObject::tr("Save plot image as")
                                 : QObject::tr("Export curves as CSV");
    const QString filters = chart  ? png + QStringLiteral(";;") + svg + QStringLiteral(";;") + pdf
                            : plot ? png + QStringLiteral(";;") + svg
                                   : csv;
    QString name = QFileDialog::getSaveFileName(parent, title, QString(), filters, &filter);
    if (name.isEmpty()) return std::nullopt;
    const QString suffix = filter == svg   ? QStringLiteral(".svg")
                           : filter == pdf ? QStringLiteral(".pdf")
                           : filter == csv ? QStringLiteral(".csv")
                                           : QStringLiteral(".png");
    const bool named = chart ? ChartFormatOfName(name).has_value()
                       : plot ? PlotFormatOfName(name).has_value()
                              : name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    if (!named) name += suffix;
    return name;
}

void TForm1::SavePlotAs() {
    if (!DrivingVehicle || !SavePlotAction->isEnabled()) return;
    const std::optional<QString> name = saveChooser_(SaveKind::Plot);
    if (!name) return;
    const std::optional<PlotFormat> format = PlotFormatOfName(*name);
    if (!format) {
        Report(QMessageBox::Warning, tr("Save plot image as"),
               tr("The plot is saved as PNG or SVG: \"%1\" ends in neither .png nor .svg.").arg(*name));
        return;
    }
    std::vector<VehicleSlot> train = CopyTrain();
    std::string error;
    if (!WritePlotFile(*name, *format, ForceScale, SpeedScale, *train.front(), FurtherVehicles(train), Defaults(), error)) {
        Report(QMessageBox::Critical, tr("Save plot image as"), Sentence(error));
        return;
    }
    ShowStatus(tr("Plot saved to %1").arg(*name));
}

void TForm1::ExportCurvesAsCsv() {
    if (!DrivingVehicle || !ExportCurvesAction->isEnabled()) return;
    const std::optional<QString> name = saveChooser_(SaveKind::Curves);
    if (!name) return;
    std::vector<VehicleSlot> train = CopyTrain();
    std::string error;
    if (!WriteCurvesFile(*name, *train.front(), FurtherVehicles(train), Defaults(), error)) {
        Report(QMessageBox::Critical, tr("Export curves as CSV"), Sentence(error));
        return;
    }
    ShowStatus(tr("Curves written to %1").arg(*name));
}

void TForm1::SaveChartAs() {
    if (!DrivingVehicle || !SaveChartAction->isEnabled()) return;
    const std::optional<QString> name = saveChooser_(SaveKind::Chart);
    if (!name) return;
    const std::optional<ChartFormat> format = ChartFormatOfName(*name);
    if (!format) {
        Report(QMessageBox::Warning, tr("Save chart as"),
               tr("The chart is saved as PNG, SVG or PDF: \"%1\" ends in none of .png, .svg and .pdf.").arg(*name));
        return;
    }
    std::vector<VehicleSlot> train = CopyTrain();
    std::vector<std::string> notes;
    std::string error;
    if (!WriteChartFile(*name, *format, 1, ForceScale, SpeedScale, *train.front(), FurtherVehicles(train), Defaults(), notes,
                        error)) {
        Report(QMessageBox::Critical, tr("Save chart as"), Sentence(error));
        return;
    }
    QString status = tr("Chart saved to %1").arg(*name);
    for (const std::string& note : notes) status += QStringLiteral(". ") + ShownName(note);
    ShowStatus(status);
}

void TForm1::FitScalesToCurves() {
    if (!DrivingVehicle || !FitAction->isEnabled()) return;
    std::vector<VehicleSlot> train = CopyTrain();
    const FittedScales fitted = FitPlotScales(*train.front(), FurtherVehicles(train), Defaults());
    Edit1->setText(QString::number(fitted.ForceKn));
    Edit2->setText(QString::number(fitted.SpeedKmh));
    BStartClick();
}

void TForm1::ShowGhosts() {
    ghostFinder_.Clear();
    if (ghostRun_.empty() || !GhostAction->isChecked() || !Image1->HasPicture() || !ghostDriving_) {
        Image1->SetUnderlay(QImage());
        return;
    }
    // Drawn at the scales of the plot shown, on a layer of the picture's size.
    const QImage& picture = Image1->Picture();
    QImage layer(picture.size(), QImage::Format_ARGB32);
    layer.setDevicePixelRatio(picture.devicePixelRatio());
    layer.fill(Qt::transparent);
    const PlotMapping mapping = Mapping();
    {
        QImageCanvas canvas(layer);
        canvas.SetPenColor(GhostColour);
        DrawRunCurves(canvas, mapping, ghostRun_);
    }
    Image1->SetUnderlay(layer);
    for (const auto& [key, points] : ghostRun_) {
        for (const PlotSample& point : points) ghostFinder_.Add(point);
    }
    try {
        ghostFinder_.Finish(mapping, *ghostDriving_);
    } catch (const PlotArithmeticError&) {
        ghostFinder_.Clear();  // a point with no place at these scales: the tooltip names no ghost
    }
}

void TForm1::DropGhosts() {
    ghostRun_.clear();
    ghostDriving_.reset();
    ghostFinder_.Clear();
    Image1->SetUnderlay(QImage());
}
