// The plot's context menu: save the plot image or the chart, export the
// curves as CSV, fit the scales to the curves. Each works on a copy of the
// loaded train, so the loaded records stay as they were. And the ghosts that
// the menu shows or hides: the curves before the last reload, drawn faint
// behind the plot on screen only.
#include <QAction>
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

std::optional<QString> TForm1::SaveFile(SaveKind kind, const SaveWriter& write) {
    const QString typeName = DrivingVehicle ? ShownName(DrivingVehicle->TypeName) : QString();
    return SaveThroughDialog(saveChooser_, *saveFolder_, kind, typeName, write,
                             [this, kind](const QString&, const std::string& why) {  // the reason names the file
                                 Report(QMessageBox::Critical, MakeSaveRequest(kind, QString(), QString()).Title,
                                        Sentence(why) + tr(".\n\nThe dialog opens again: choose another folder or "
                                                           "name, or Cancel."));
                             });
}

void TForm1::SavePlotAs() {
    if (!DrivingVehicle || !SavePlotAction->isEnabled()) return;
    const std::optional<QString> name = SaveFile(SaveKind::Plot, [this](const QString& chosen, std::string& error) {
        const std::optional<PlotFormat> format = PlotFormatOfName(chosen);
        if (!format) {  // past the dialog every name has a suffix of its filters
            error = "the plot is saved as PNG or SVG";
            return false;
        }
        std::vector<VehicleSlot> train = CopyTrain();
        return WritePlotFile(chosen, *format, ForceScale, SpeedScale, *train.front(), FurtherVehicles(train), Defaults(),
                             error);
    });
    if (name) ShowStatus(tr("Plot saved to %1").arg(*name));
}

void TForm1::ExportCurvesAsCsv() {
    if (!DrivingVehicle || !ExportCurvesAction->isEnabled()) return;
    const std::optional<QString> name = SaveFile(SaveKind::Curves, [this](const QString& chosen, std::string& error) {
        std::vector<VehicleSlot> train = CopyTrain();
        return WriteCurvesFile(chosen, *train.front(), FurtherVehicles(train), Defaults(), error);
    });
    if (name) ShowStatus(tr("Curves written to %1").arg(*name));
}

void TForm1::SaveChartAs() {
    if (!DrivingVehicle || !SaveChartAction->isEnabled()) return;
    std::vector<std::string> notes;
    const std::optional<QString> name =
        SaveFile(SaveKind::Chart, [this, &notes](const QString& chosen, std::string& error) {
            const std::optional<ChartFormat> format = ChartFormatOfName(chosen);
            if (!format) {  // past the dialog every name has a suffix of its filters
                error = "the chart is saved as PNG, SVG or PDF";
                return false;
            }
            std::vector<VehicleSlot> train = CopyTrain();
            notes.clear();
            return WriteChartFile(chosen, *format, 1, PdfPage::A4, ForceScale, SpeedScale, *train.front(), FurtherVehicles(train),
                                  Defaults(), notes, error);
        });
    if (!name) return;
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
