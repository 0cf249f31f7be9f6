// The window's share of the chart: the tooltip that names the curve under the
// pointer, Fit, Save chart as…, and the plot image at a high-DPI screen's
// pixel ratio; none of them changes what the plot run draws or the readout.
#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "chart/painter_canvas.h"
#include "chart/plot_export.h"
#include "tests/window/window_test_support.h"

namespace {

// Drives the chart features of the window through its widgets and actions. A test loads sample
// vehicles, plots or triggers an action, then reads the tooltip, the scale boxes, the status line
// or the saved file. The fixture answers save requests from a list of names, so a name has to be
// in the list before the save is triggered. Saved charts are held against charts rendered here
// from copies of the window's vehicles. The last test needs no window and draws one picture on two
// images of different pixel ratio.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

class WindowChartTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // The adhesion scatter factor (11 − 2r) / 10 is exactly 1 for r = 0.5.
        SetRandomSource([] { return 0.5; });
        saveAnswers.clear();
        // Takes the place of the save dialog: a request uses up the first name in saveAnswers, and
        // with none left it is answered as if the dialog were cancelled. The list is read when the
        // request comes, so tests may add names later.
        form->SetSaveChooser([this](const SaveRequest&) -> std::optional<SaveChoice> {
            if (saveAnswers.isEmpty()) return std::nullopt;
            return SaveChoice{saveAnswers.takeFirst()};
        });
    }
    QStringList saveAnswers;
};

TEST_F(WindowChartTest, TooltipNamesTheCurveNearestThePointerWithItsValue) {
    struct Case {
        QPoint At;
        const char* Words;  // empty: no tooltip
    };
    const Case cases[] = {
        {{387, 370}, "main position 23, with starting resistance: 86.2 kN at 51 km/h"},
        {{463, 266}, "main position 36, without starting resistance: 146.2 kN at 61 km/h"},
        {{606, 336}, "field-shunting step 2 at main position 36: 105.9 kN at 80 km/h"},
        {{608, 339}, "field-shunting step 2 at main position 36: 105.9 kN at 80 km/h"},  // a few pixels off
        {{455, 514}, "running resistance of the train: 3.1 kN at 60 km/h"},
        {{455, 24}, "adhesion limit: 285.4 kN at 60 km/h"},
        {{900, 200}, ""},  // far from every curve
    };
    // After the plot run this same point yields the adhesion limit's tooltip, so the empty one
    // here is due to the missing curves and not to the place.
    QTest::mouseMove(form->Image1, QPoint(455, 24));
    EXPECT_TRUE(form->Image1->toolTip().isEmpty()) << "no curves before a plot run";

    Load(Example("loco_ep3000.chk"));
    Plot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Words);
        QTest::mouseMove(form->Image1, c.At);
        // Tooltip and readout may differ by one: at x = 387 the readout is 385 * 125 / 945 = 50 in
        // whole numbers, while the tooltip says 51 km/h.
        EXPECT_EQ(form->Image1->toolTip(), QString::fromUtf8(c.Words));
        // The readout stays the plain numbers of the pointer position.
        EXPECT_EQ(form->LabelXMouse->text(), QString::number((c.At.x() - 2) * 125 / 945));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(WindowChartTest, NewTrainForgetsTheCurvesAndDisablesFitAndTheSaves) {
    Load(Example("loco_ep3000.chk"));
    Plot();
    QTest::mouseMove(form->Image1, QPoint(455, 24));
    EXPECT_EQ(form->Image1->toolTip(), QStringLiteral("adhesion limit: 285.4 kN at 60 km/h"));
    form->NewTrainAction->trigger();
    // One pixel away from the earlier point, so the pointer really moves and the tooltip is worked
    // out anew, still next to where the adhesion limit was drawn.
    QTest::mouseMove(form->Image1, QPoint(455, 25));
    EXPECT_TRUE(form->Image1->toolTip().isEmpty());
    for (QAction* action : {form->FitAction, form->SaveChartAction, form->SavePlotAction, form->ExportCurvesAction}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // A disabled QAction ignores trigger(), so the force box must still hold 300 afterwards and no
    // message may appear.
    form->FitAction->trigger();  // nothing loaded: nothing happens
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("300"));
}

TEST_F(WindowChartTest, FitSetsTheScaleBoxesAndPlotsWithThem) {
    struct Case {
        const char* File;
        const char* Force;
        const char* Speed;
    };
    const Case cases[] = {
        {"loco_ep3000.chk", "420", "125"},
        {"shunter_dumb.chk", "130", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Fresh();
        SetRandomSource([] { return 0.5; });
        // Neither case expects 5 or 1000, so the numbers found in the boxes later can only have
        // been put there by Fit.
        form->Edit1->setText(QStringLiteral("5"));
        form->Edit2->setText(QStringLiteral("1000"));
        EXPECT_FALSE(form->FitAction->isEnabled());
        Load(Example(c.File));
        ASSERT_TRUE(form->FitAction->isEnabled());
        form->FitAction->trigger();
        EXPECT_EQ(form->Edit1->text(), QString::fromUtf8(c.Force));
        EXPECT_EQ(form->Edit2->text(), QString::fromUtf8(c.Speed));
        EXPECT_EQ(form->LabelFmax->text(), QString::fromUtf8(c.Force) + QStringLiteral(" kN"));
        // The box holds kN while ForceScale is a thousand times that: "420" gives 420000.
        EXPECT_EQ(form->ForceScale, QString::fromUtf8(c.Force).toDouble() * 1000.0);
        EXPECT_FALSE(form->Button1->isEnabled()) << "it plotted, which ends loading";
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(WindowChartTest, SaveChartAsWritesTheChartOfRolvegaCliAndSaysWhatItNoted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        QStringList Files;
        const char* Name;
        const char* Status;  // after "Chart saved to NAME"
    };
    const Case cases[] = {
        {{Example("loco_ep3000.chk"), Example("wagon_freight.chk")}, "chart.svg", ""},
        {{Example("wagon_freight.chk")}, "chart.pdf", ". wagon_freight has no controller positions"},
        {{Example("shunter_dumb.chk")}, "chart.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        SetRandomSource([] { return 0.5; });
        ASSERT_TRUE(form->LoadFiles(c.Files));
        const QString name = folder.filePath(QString::fromUtf8(c.Name));
        saveAnswers.push_back(name);
        form->SaveChartAction->trigger();
        ASSERT_TRUE(reports.empty()) << reports[0].Text.toStdString();
        // Only the beginning is compared, so a case with an empty Status checks no more than the
        // saved name.
        EXPECT_TRUE(form->StatusLine->text().startsWith(QStringLiteral("Chart saved to ") + name +
                                                        QString::fromUtf8(c.Status)))
            << form->StatusLine->text().toStdString();

        // The same bytes as the chart made here from the same train.
        std::vector<VehicleSlot> train;
        std::vector<TMoverParameters*> further;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.Files.size()); ++i) {
            // The chart below is rendered from copies, which keeps that run off the window's own
            // vehicles. train owns the copies and further only points at those after the first;
            // the pointers stay good while train grows, because the vehicles themselves do not
            // move.
            train.push_back(std::make_unique<TMoverParameters>(i == 0 ? *form->DrivingVehicle : *form->Vehicles[i]));
            if (i > 0) further.push_back(train.back().get());
        }
        std::vector<std::string> notes;
        std::string error;
        // The scales are written out as 300 kN and 125 km/h, so the bytes can match only while the
        // window's boxes hold the same values. The format is taken from the name without a check,
        // so each case needs a suffix that ChartFormatOfName knows.
        const QByteArray expected = RenderChart(*ChartFormatOfName(name), 1, PdfPage::A4, 300000.0, 125.0, *train.front(), further,
                                                MakePlotDefaults(), notes, error);
        QFile written(name);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        if (name.endsWith(QLatin1String(".pdf"))) {
            EXPECT_TRUE(bytes.startsWith("%PDF-"));  // a PDF carries its time of making
            // The one note is the missing controller positions, which the status line has to
            // repeat for this case.
            EXPECT_EQ(notes.size(), 1u);
        } else {
            EXPECT_EQ(bytes, expected);
        }
    }
    // A name of another kind gets the suffix of the filter chosen, as any name without one does.
    saveAnswers.push_back(folder.filePath(QStringLiteral("chart.jpg")));
    form->SaveChartAction->trigger();
    EXPECT_TRUE(reports.empty());
    // An image that cannot be read has width 0, so this shows both that the file has the added
    // suffix and that it holds a picture.
    EXPECT_TRUE(QImage(folder.filePath(QStringLiteral("chart.jpg.png"))).width() > 0);
}

TEST(HighDpiPlot, ImageCanvasDrawsInLogicalPixelsWithTheSamePrimitives) {
    QImage plain(945, 521, QImage::Format_RGB32);
    // Twice 945 by 521 in device pixels; with the ratio of 2 the canvas must still report 945 by
    // 521.
    QImage sharp(1890, 1042, QImage::Format_RGB32);
    sharp.setDevicePixelRatio(2.0);
    RecordingCanvas plainRecorder(0, 0);
    RecordingCanvas sharpRecorder(0, 0);
    QImageCanvas plainCanvas(plain);
    QImageCanvas sharpCanvas(sharp);
    EXPECT_EQ(sharpCanvas.Width(), 945);
    EXPECT_EQ(sharpCanvas.Height(), 521);
    // Each recorder keeps a list of the drawing calls and passes them on, so one run gives both
    // the calls to compare and the pixels to look at.
    plainRecorder.ForwardTo(&plainCanvas);
    sharpRecorder.ForwardTo(&sharpCanvas);
    for (RecordingCanvas* recorder : {&plainRecorder, &sharpRecorder}) {
        ClearPlot(*recorder);
        recorder->SetPenColor(Red);
        recorder->MoveTo(2, 519);
        recorder->LineTo(947, 519);  // the speed axis' row, beyond the right edge
        recorder->MoveTo(100, 0);
        recorder->LineTo(100, 600);
    }
    EXPECT_EQ(sharpRecorder.Ops(), plainRecorder.Ops());
    // A logical pixel of a line is two pixels thick in the sharp image, on the
    // line's logical place (Qt centres it on the logical coordinate).
    EXPECT_EQ(plain.pixel(500, 519), qRgb(255, 0, 0));
    // Collects the device rows that are pure red in one column; their number is the line's
    // thickness and their values its place.
    const auto redRows = [&](int column) {
        std::vector<int> rows;
        for (int y = 0; y < sharp.height(); ++y) {
            if (sharp.pixel(column, y) == qRgb(255, 0, 0)) rows.push_back(y);
        }
        return rows;
    };
    // Device column 1000 is logical column 500, well clear of the vertical line at 100.
    const std::vector<int> rows = redRows(1000);
    ASSERT_EQ(rows.size(), 2u);
    // Logical row 519 begins at device row 1038, so the two red rows may be 1037 and 1038 or 1038
    // and 1039.
    EXPECT_GE(rows.front(), 2 * 519 - 1);
    EXPECT_LE(rows.back(), 2 * 519 + 1);
    int columns = 0;
    // Device row 20 meets only the vertical line, so the count of red pixels is that line's
    // thickness.
    for (int x = 0; x < sharp.width(); ++x) columns += sharp.pixel(x, 20) == qRgb(255, 0, 0);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(sharp.pixel(2 * 100, 20), qRgb(255, 0, 0));
}

}  // namespace
