// The run window as a user meets it: Ctrl+R with the sample locomotive and
// wagons loaded shows the run and its summary; a run can be cancelled; the
// loaded train stays as it was; the pointer reads the charts; a route file
// can be chosen, and a bad one is explained.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

#include "chart/run_chart.h"
#include "files/fresh_load.h"
#include "run/run.h"
#include "run/timetable.h"
#include "tests/window/window_test_support.h"
#include "window/Unit1.h"
#include "window/run_window.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

QByteArray ReadAllOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The real TForm1, shown, with its error report recorded.
class RunWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->SetReporter([this](QMessageBox::Icon, const QString&, const QString& text) { reports.push_back(text); });
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));  // shortcuts act in the active window
    }
    void TearDown() override { form.reset(); }

    std::unique_ptr<TForm1> form;
    std::vector<QString> reports;

    void LoadSampleTrain(int wagons) {
        QStringList files{Example("loco_ep3000.chk")};
        for (int i = 0; i < wagons; ++i) files << Example("wagon_freight.chk");
        ASSERT_TRUE(form->LoadFiles(files));
    }
    // Waits for the run window's run to end (never a fixed sleep).
    static void WaitForRun(TRunWindow* window) {
        if (!window->Running()) return;
        QSignalSpy finished(window, &TRunWindow::RunFinished);
        ASSERT_TRUE(finished.wait(60000));
    }
};

// What a run must not change in a loaded record.
struct RecordState {
    double X, Velocity, SwitchingTimer, CylinderPressure;
    bool MainSwitchOn;
    int Main, Direction;
    const VehicleSlot* Link;
    static RecordState Of(const TMoverParameters& v) {
        return {v.Position.X,  v.Velocity, v.SwitchingTimer, v.CylinderPressure, v.MainSwitchOn,
                v.MainControllerPosition, v.DirectionLever, v.CouplerPair[1].Neighbour};
    }
    bool operator==(const RecordState&) const = default;
};

TEST_F(RunWindowTest, CtrlRShowsTheRunOfTheLoadedTrainAndItsSummary) {
    EXPECT_FALSE(form->RunAction->isEnabled());
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form->RunWindow(), nullptr) << "nothing to run before a load";

    LoadSampleTrain(3);
    const RecordState driving = RecordState::Of(*form->DrivingVehicle);
    const RecordState wagon = RecordState::Of(*form->Vehicles[1]);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    WaitForRun(window);
    const QString summary = window->SummaryView->toPlainText();
    EXPECT_TRUE(summary.contains(QString::fromUtf8("Train: loco_ep3000 + 3 \u00d7 wagon_freight: 4 vehicles")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Running time over the route (10000 m)"))) << summary.toStdString();
    EXPECT_EQ(window->Progress->value(), 1000);
    // The bar says in words where the run got: "0:08:25 simulated, 10.0 km, 100 % done, … simulated s per s".
    EXPECT_TRUE(window->Progress->text().contains(QStringLiteral(" simulated, 10.0 km, 100 % done, ")))
        << window->Progress->text().toStdString();
    EXPECT_FALSE(window->CancelButton->isEnabled());
    ASSERT_NE(window->CurrentRun(), nullptr);
    EXPECT_GT(window->CurrentRun()->Samples().size(), 100u);
    EXPECT_TRUE(window->RouteLabel->text().contains(QStringLiteral("flat, 10 km")));
    // The window's own train is untouched.
    EXPECT_EQ(RecordState::Of(*form->DrivingVehicle), driving);
    EXPECT_EQ(RecordState::Of(*form->Vehicles[1]), wagon);
    EXPECT_TRUE(reports.empty());
}

// The summary rolvega-cli run prints for the sample train on the default
// route: the same load path, train and run.
std::string CliSummary(int wagons, DrivingStyle style = DrivingStyle::Careful,
                       const std::vector<RouteStop>& stops = {}, const std::vector<Supplement>& supplements = {}) {
    std::vector<VehicleSlot> records;
    std::vector<const TMoverParameters*> pointers;
    for (int i = 0; i <= wagons; ++i) {
        const std::string file = std::string(ROLVEGA_EXAMPLES) + (i == 0 ? "loco_ep3000.chk" : "wagon_freight.chk");
        FreshLoad load = LoadFreshVehicle(file, RecordNameInTrain(static_cast<std::size_t>(i)), Vector3{}, Vector3{});
        EXPECT_TRUE(load.Loaded);
        records.push_back(std::move(load.Vehicle));
        pointers.push_back(records.back().get());
    }
    Train train = AssembleTrain(pointers);
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(train);
    settings.Driving.Style = style;
    settings.Driving.Stops = stops;
    std::optional<TimetableDriving> plan;
    if (style == DrivingStyle::Economical || style == DrivingStyle::Linear) {
        plan = DriveToPlan(train, DefaultRoute(), settings, supplements);
        settings.Driving.Sections = plan->Driving;
    }
    TrainRun run(std::move(train), DefaultRoute(), settings);
    while (run.Advance(20000)) {
    }
    RunSummary summary = run.Summarise();
    if (plan) AddPlanToSummary(summary, *plan);
    return SummaryText(summary);
}

TEST_F(RunWindowTest, ARunIsTheSameWhateverTheWindowDidBeforeAndAsTheCliRunsIt) {
    LoadSampleTrain(3);
    auto runSummary = [this] {
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        TRunWindow* window = form->RunWindow();
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return QString();
        WaitForRun(window);
        return window->SummaryView->toPlainText();
    };
    const QString fresh = runSummary();
    form->BStartClick();  // the plot leaves the controllers where its sweep ended
    ASSERT_NE(form->DrivingVehicle->MainControllerPosition, 0);
    const QString afterPlot = runSummary();
    EXPECT_EQ(afterPlot.toStdString(), fresh.toStdString());
    EXPECT_EQ(fresh.toStdString(), CliSummary(3));
}

TEST_F(RunWindowTest, ACancelledRunStopsAndLeavesTheLoadedTrainAsItWas) {
    LoadSampleTrain(10);
    const RecordState driving = RecordState::Of(*form->DrivingVehicle);
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Running());
    QSignalSpy finished(window, &TRunWindow::RunFinished);
    QTest::mouseClick(window->CancelButton, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window->Running());
    EXPECT_TRUE(window->SummaryView->toPlainText().startsWith(QStringLiteral("Cancelled after")))
        << window->SummaryView->toPlainText().toStdString();
    EXPECT_EQ(RecordState::Of(*form->DrivingVehicle), driving);
    // Closing the window stops a run under way too.
    form->RunAction->trigger();
    window = form->RunWindow();
    ASSERT_TRUE(window->Running());
    window->close();
    EXPECT_FALSE(window->Running());
    // A plot after the run draws as before: the window's records were never used.
    form->BStart->click();
    EXPECT_TRUE(reports.empty());
}

TEST_F(RunWindowTest, ThePointerReadsDistanceTimeAndTheTrainsSpeed) {
    LoadSampleTrain(2);
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    WaitForRun(window);
    const RunCharts charts = window->Chart->Charts();
    const auto centre = [](const RunChartPanel& panel) {
        return QPoint(panel.Left + panel.Layout.PlotLeft + panel.Layout.PlotWidth / 2,
                      panel.Top + panel.Layout.PlotTop + panel.Layout.PlotHeight / 2);
    };
    auto panel = [&charts](RunPanelKind kind) {
        return *std::find_if(charts.Panels.begin(), charts.Panels.end(),
                             [kind](const RunChartPanel& p) { return p.Kind == kind; });
    };
    const QPoint inDistance = centre(panel(RunPanelKind::SpeedByDistance));
    // Beside the main window: the pointer reaches the window under it.
    window->move(form->frameGeometry().right() + 50, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::mouseMove(window->Chart, inDistance);
    EXPECT_TRUE(window->Readout->text().startsWith(QStringLiteral("distance "))) << window->Readout->text().toStdString();
    EXPECT_TRUE(window->Readout->text().contains(QStringLiteral("the train: "))) << window->Readout->text().toStdString();
    const QPoint inTime = centre(panel(RunPanelKind::SpeedByTime));
    const QString atTime = window->Chart->ReadoutAt(inTime.x(), inTime.y());
    EXPECT_TRUE(atTime.startsWith(QStringLiteral("time "))) << atTime.toStdString();
    EXPECT_TRUE(window->Chart->ReadoutAt(0, 0).isEmpty());
}

TEST_F(RunWindowTest, AChosenRouteRunsAndABadOneIsExplained) {
    LoadSampleTrain(2);
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,0,0\n");
    }
    std::optional<QString> answer = bad;
    window->SetRouteChooser([&answer] { return answer; });
    window->RouteButton->click();
    EXPECT_FALSE(window->Running());
    EXPECT_TRUE(window->SummaryView->toPlainText().contains(QStringLiteral("bad.csv:2: the speed limit")))
        << window->SummaryView->toPlainText().toStdString();

    answer = std::nullopt;  // a cancelled dialog changes nothing
    window->RouteButton->click();
    EXPECT_FALSE(window->Running());

    answer = Example("route_climb.csv");
    window->RouteButton->click();
    EXPECT_TRUE(window->RouteLabel->text().contains(QStringLiteral("route_climb.csv")));
    WaitForRun(window);
    EXPECT_TRUE(window->SummaryView->toPlainText().contains(QStringLiteral("Balance speed, 10 per mille climb")))
        << window->SummaryView->toPlainText().toStdString();
}

// The settings of the window's fields reach the run; a stop that is no stop is
// refused with the reason and nothing on the diagrams; the diagrams, the time
// series and the summary are saved, the series row for row as the run made it.
// Brake at is typed in metres and cleared by emptying it: none, as at start.
TEST_F(RunWindowTest, BrakeAtIsClearedByEmptyingIt) {
    LoadSampleTrain(1);
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    WaitForRun(window);
    QDoubleSpinBox* box = window->BrakeAt;
    EXPECT_EQ(box->text(), QStringLiteral("none"));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("2500"));
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->value(), 2500.0);
    EXPECT_EQ(box->text(), QStringLiteral("2500 m"));
    window->RunButton->click();
    WaitForRun(window);
    ASSERT_NE(window->CurrentRun(), nullptr);
    EXPECT_LT(window->CurrentRun()->Motion().DistanceM, 3000.0) << "braked to a stand after 2500 m";

    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);  // as its clear button empties it
    EXPECT_EQ(box->value(), box->minimum());
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->text(), QStringLiteral("none"));
    // The run that follows brakes nowhere: it runs the whole default route.
    window->RunButton->click();
    WaitForRun(window);
    ASSERT_NE(window->CurrentRun(), nullptr);
    EXPECT_GT(window->CurrentRun()->Motion().DistanceM, 5000.0);
}

TEST_F(RunWindowTest, SetsTargetBrakePointAndStopsAndSavesWhatItShows) {
    LoadSampleTrain(3);
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    // It fits a screen 1,000 pixels high, with the summary beside the diagrams.
    EXPECT_LE(window->minimumSizeHint().height(), 900);
    EXPECT_LE(window->height(), 900);
    WaitForRun(window);

    window->Stops->setText(QStringLiteral("2500:10 here:5"));
    window->RunButton->click();
    EXPECT_FALSE(window->Running());
    EXPECT_EQ(window->CurrentRun(), nullptr);
    EXPECT_TRUE(window->SummaryView->toPlainText().contains(QStringLiteral("the stop \"here:5\" is not a distance")))
        << window->SummaryView->toPlainText().toStdString();
    EXPECT_FALSE(window->SaveDiagramsButton->isEnabled());

    window->TargetSpeed->setValue(60.0);
    window->Stops->setText(QStringLiteral("2500:10, 6000"));
    window->RunButton->click();
    ASSERT_TRUE(window->Running());
    WaitForRun(window);
    const QString summary = window->SummaryView->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("Target speed: 60.0 km/h"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("stop at 2500 m"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("stop at 6000 m"))) << summary.toStdString();

    QTemporaryDir dir;
    QString next;
    // The dialog answers next once (a failed save asks again: then it is cancelled).
    window->SetSaveChooser([&next](const SaveRequest&) -> std::optional<SaveChoice> {
        if (next.isEmpty()) return std::nullopt;
        return SaveChoice{std::exchange(next, QString())};
    });
    struct Save {
        const char* name;
        bool (TRunWindow::*save)();
        const char* starts;  // the file's first bytes
    };
    const Save saves[] = {
        {"run.png", &TRunWindow::SaveDiagrams, "\x89PNG"},
        {"run.pdf", &TRunWindow::SaveDiagrams, "%PDF"},
        {"run.svg", &TRunWindow::SaveDiagrams, "<?xml"},
        {"run.csv", &TRunWindow::SaveSeries, "time_s,distance_m,"},
        {"run.txt", &TRunWindow::SaveSummary, "Train: loco_ep3000 + 3"},
        {"run.json", &TRunWindow::SaveSummary, "{\n  \"end\": \"reached_distance\""},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        const QString name = dir.filePath(QString::fromLatin1(save.name));
        next = name;
        EXPECT_TRUE((window->*save.save)()) << window->Readout->text().toStdString();
        EXPECT_TRUE(ReadAllOf(name).startsWith(save.starts));
    }
    next = dir.filePath(QStringLiteral("run.gif"));  // no suffix of the dialog's: the chosen filter's is added
    EXPECT_TRUE(window->SaveDiagrams());
    EXPECT_TRUE(ReadAllOf(dir.filePath(QStringLiteral("run.gif.png"))).startsWith("\x89PNG"));
    // A file the train was read from is never written over, also through a link.
    next = dir.filePath(QStringLiteral("loco.txt"));
    ASSERT_TRUE(QFile::link(Example("loco_ep3000.chk"), next));
    EXPECT_FALSE(window->SaveSummary());
    EXPECT_TRUE(window->Readout->text().contains(QStringLiteral("it is the input file")))
        << window->Readout->text().toStdString();

    // The saved series is the run's, every row: the same train, route and settings run here.
    const std::vector<const TMoverParameters*> records{form->DrivingVehicle.get(), form->Vehicles[1].get(),
                                                       form->Vehicles[2].get(), form->Vehicles[3].get()};
    Train train = AssembleTrain(records);
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(train);
    settings.Driving.TargetSpeedKmh = 60.0;
    settings.Driving.Stops = {RouteStop{2500.0, 10.0}, RouteStop{6000.0, DefaultDwellS}};
    std::string expected = SeriesCsvHeader(3);
    TrainRun run(std::move(train), DefaultRoute(), settings,
                 [&expected](const RunSample& row) { AppendSeriesCsvRow(expected, row, 3); });
    while (run.Advance(10000)) {
    }
    EXPECT_EQ(ReadAllOf(dir.filePath(QStringLiteral("run.csv"))).toStdString(), expected);

    // The driving style: careful at first, fastest when chosen.
    EXPECT_TRUE(summary.contains(QStringLiteral("Driving: careful"))) << summary.toStdString();
    window->Driving->setCurrentIndex(1);
    window->RunButton->click();
    WaitForRun(window);
    EXPECT_TRUE(window->SummaryView->toPlainText().contains(QStringLiteral("Driving: fastest")))
        << window->SummaryView->toPlainText().toStdString();
}

// Economical driving to a supplement: the plan beside the run, as the command line gives it.
TEST_F(RunWindowTest, DrivesToThePlanOfTheSupplementAsTheCliDoes) {
    LoadSampleTrain(3);
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    WaitForRun(window);
    struct Refused {
        int style;
        const char* supplement;
        const char* phrase;
    };
    const Refused refused[] = {
        {2, "seven", "the supplement \"seven\" is not P%"},
        {0, "7%", "a supplement is met by economical or linear driving"},
        {2, "100:200:5%", "covers no section"},
    };
    window->Stops->setText(QStringLiteral("3000:20"));
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.supplement);
        window->Driving->setCurrentIndex(r.style);
        window->Supplements->setText(QString::fromUtf8(r.supplement));
        window->RunButton->click();
        EXPECT_FALSE(window->Running());
        EXPECT_TRUE(window->SummaryView->toPlainText().contains(QString::fromUtf8(r.phrase)))
            << window->SummaryView->toPlainText().toStdString();
    }
    window->Driving->setCurrentIndex(2);
    window->Supplements->setText(QStringLiteral("7%"));
    window->RunButton->click();
    WaitForRun(window);
    const QString summary = window->SummaryView->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("Driving: economical"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("; planned "))) << summary.toStdString();
    const std::optional<Supplement> seven = ParseSupplement("7%");
    ASSERT_TRUE(seven);
    EXPECT_EQ(summary.toStdString(), CliSummary(3, DrivingStyle::Economical, {{3000.0, 20.0}}, {*seven}));
}

}  // namespace
