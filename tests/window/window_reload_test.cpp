// Reload and plot, and Watch, through the real TForm1: a train loaded again
// from its files replaces the old one only when every file loads; a large
// file loads on a worker while the window goes on answering; Watch follows a
// file written in place, saved by rename, deleted, replaced by a folder or
// emptied, and its folder removed and made again, and a flood of writes gives
// a few reloads a second.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/window/process_run.h"
#include "tests/window/window_test_support.h"
#include "window/file_watch.h"
#include "window/run_window.h"

namespace {

// Writes the file in place (truncate and write, the same inode).
void WriteInPlace(const QString& file, const QByteArray& text) {
    // Truncation comes before the write, so a reader can for a moment find the file empty or half
    // written. The stream closes at the end of the function, and by then the full text is in the
    // file.
    std::ofstream out(QFile::encodeName(file).toStdString(), std::ios::binary | std::ios::trunc);
    out.write(text.constData(), text.size());
}

// Saves as an editor that writes a new file and renames it over the old one.
void SaveByRename(const QString& file, const QByteArray& text) {
    // Next to the target and so on the same file system, which lets the rename replace the old
    // file in one step. Afterwards the name belongs to a new inode.
    const QString temporary = file + QStringLiteral(".new");
    WriteInPlace(temporary, text);
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()), 0);
}

// The test locomotive with the given number of main-controller positions.
QByteArray LocoWithPositions(int mcpn) {
    QByteArray text = ReadAll(Fixture("window_loco.chk"));
    // The position count serves as a version mark that tests read back through
    // DrivingVehicle->MCPN. With 3 the text equals the fixture's, and the fixture has to hold
    // "MCPN=3" literally for other values to take effect.
    text.replace("MCPN=3", "MCPN=" + QByteArray::number(mcpn));
    return text;
}

// The text after enough comment lines to make it bytes long at least: the
// reader reads every one of them before the vehicle's own lines.
QByteArray Padded(const QByteArray& text, qsizetype bytes) {
    const QByteArray line = "// a comment line that makes the file large; the reader reads it and goes on\n";
    QByteArray padded;
    padded.reserve(bytes + line.size() + text.size());
    while (padded.size() < bytes) padded += line;
    return padded + text;
}

// Large enough to load on the worker, small enough for a quick test.
constexpr qsizetype LargeFileBytes = qsizetype{32} << 20;
static_assert(LargeFileBytes > TForm1::BackgroundReloadBytes);

// Works on copies in a temporary folder, so a test can rewrite, delete or replace a file while the
// form holds the train read from it.
class ReloadTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Plots of separate runs are compared primitive by primitive, which needs the same random
        // value in each run. Set after the base class's SetUp, and again on every Fresh, since
        // TearDown clears the source.
        SetRandomSource([] { return 0.5; });  // the adhesion curve without scatter
        ASSERT_TRUE(folder.isValid());
    }

    /// A copy of a fixture in the temporary folder, under name.
    QString Copy(const char* fixture, const QString& name) {
        const QString copy = folder.filePath(name);
        // QFile::copy does not overwrite, and the table tests ask for the same name in each case.
        // A folder left at the name is not removed by this call, so the cases that put one there
        // clear it themselves.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(Fixture(fixture), copy));
        // The copy takes over the permissions of the fixture, so a read-only source tree would
        // otherwise give a file that WriteInPlace cannot open.
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return copy;
    }

    /// The primitives a fresh window draws for these files with this force scale.
    static std::vector<CanvasOp> FreshPlot(const QStringList& files, const char* forceScale) {
        TForm1 fresh;
        fresh.Edit1->setText(QString::fromUtf8(forceScale));
        RecordingCanvas recorder(0, 0);
        fresh.SetPlotRecorder(&recorder);
        EXPECT_TRUE(fresh.LoadFiles(files));
        fresh.BStartClick();
        // The recorder is declared after the form and destroyed before it, so the form must let go
        // of it first.
        fresh.SetPlotRecorder(nullptr);
        return recorder.Ops();
    }

    QTemporaryDir folder;
};

TEST_F(ReloadTest, ReloadDrawsWhatAFreshWindowDrawsForTheFilesAsTheyAreNow) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    const QString wagon = Copy("window_wagon.chk", "wagon.chk");
    ASSERT_TRUE(form->LoadFiles({loco, wagon}));
    form->Edit1->setText("200");
    Plot();

    WriteInPlace(loco, LocoWithPositions(2));
    // Kept for its address only. After a successful reload the record behind it may no longer
    // exist.
    const TMoverParameters* before = form->DrivingVehicle.get();
    RecordingCanvas recorder(0, 0);
    form->SetPlotRecorder(&recorder);
    // The spy has to be connected before the trigger. The reload runs inside the trigger call, so
    // the count can be checked at once without waiting.
    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    form->ReloadAction->trigger();
    form->SetPlotRecorder(nullptr);

    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_NE(form->DrivingVehicle.get(), before) << "a fresh record";
    EXPECT_EQ(form->DrivingVehicle->MCPN, 2);
    EXPECT_EQ(form->DrivingVehicle->Name, "lokomotywa");
    EXPECT_EQ(form->Vehicles[1]->Name, "wagon");
    // Two files give 1 here, because after a plot run the count covers the vehicles behind the
    // first.
    EXPECT_EQ(form->VehicleCount, 1);
    // Each load appends a space and the file's name without its extension to an empty caption,
    // hence the leading space.
    EXPECT_EQ(form->Label1->text(), " loco wagon");
    EXPECT_EQ(form->LabelFmax->text(), "200 kN") << "the scales in the boxes";
    EXPECT_TRUE(form->StatusLine->text().contains("loco: ok (train, ElectricSeriesMotor, 4 axles, 80 t); wagon: ok"))
        << form->StatusLine->text().toStdString();
    EXPECT_TRUE(reports.empty());

    // Compares the drawing commands in order rather than pixels, so a mismatch shows which
    // primitive differs.
    EXPECT_EQ(recorder.Ops(), FreshPlot({loco, wagon}, "200"));
}

TEST_F(ReloadTest, ReloadWhileLoadingPlotsAndEndsLoading) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    Load(loco);
    Load(Fixture("window_wagon.chk"));
    // No StartPlot has run yet, so VehicleCount is 2 for the two loaded files. The reload has to
    // do the conversion that StartPlot does and bring it to 1.
    EXPECT_TRUE(form->ReloadAndPlot());
    EXPECT_TRUE(form->Image1->HasPicture());
    EXPECT_FALSE(form->Button1->isEnabled()) << "a reload is a plot run";
    EXPECT_EQ(form->VehicleCount, 1);
    // A second conversion would give 0 and drop the wagon from the plot.
    EXPECT_TRUE(form->ReloadAndPlot());
    EXPECT_EQ(form->VehicleCount, 1) << "converted once";
}

// Breaks one file in the middle of a long train and checks that nothing of the reload shows: the
// same records, picture and caption, and an explanation in the status line alone. Afterwards the
// file is restored and the next reload must succeed.
TEST_F(ReloadTest, AFailingFileKeepsTheWholeTrainAndPlot) {
    struct Case {
        const char* Title;
        std::function<void(const QString&)> Break;
        const char* Words;  // in the status line after the failing file's line
    };
    const Case cases[] = {
        {"a letter in a number",
         [](const QString& f) { WriteInPlace(f, "Param. Category=train M=2x000 Vmax=30\nDimensions: L=1\n"); },
         "[code 2]"},
        {"a malformed table number",
         [](const QString& f) { WriteInPlace(f, ReadAll(Fixture("window_bad_table.chk"))); }, "[input error]"},
        {"deleted", [](const QString& f) { QFile::remove(f); }, "The file is gone (deleted or renamed away)."},
        {"a folder in its place",
         [](const QString& f) {
             QFile::remove(f);
             QDir().mkdir(f);
         },
         "A folder stands in its place."},
        {"emptied", [](const QString& f) { WriteInPlace(f, ""); }, "error: the file is empty"},
        {"a pipe in its place",
         [](const QString& f) {
             // Opening a pipe for reading normally blocks until a writer comes, so a load that did
             // not look at the kind of file first would hang here.
             QFile::remove(f);
             ::mkfifo(QFile::encodeName(f).constData(), 0600);
         },
         "it is a named pipe, not a file [code -8]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        SetRandomSource([] { return 0.5; });
        // A train of 30 vehicles; the 17th file is the one that breaks.
        QStringList files = {Copy("window_loco.chk", "loco.chk")};
        // The loop adds 29 wagons to the locomotive. Index 16 is the 17th file, wagon17.chk, with
        // 16 files before it that load well and 13 after it.
        for (int i = 2; i <= 30; ++i) files << Copy("window_wagon.chk", QStringLiteral("wagon%1.chk").arg(i));
        ASSERT_TRUE(form->LoadFiles(files));
        Plot();
        // A copy of the pixels, so later drawing in the widget cannot change what is expected.
        const QImage picture = form->Image1->Picture().copy();
        // Record i belongs to vehicle i, with the driving vehicle at 0, which matches the
        // numbering of the Vehicles slots from 1 on.
        std::vector<const TMoverParameters*> records = {form->DrivingVehicle.get()};
        for (int i = 1; i < 30; ++i) records.push_back(form->Vehicles[static_cast<std::size_t>(i)].get());
        const QString caption = form->Label1->text();

        c.Break(files[16]);
        QSignalSpy spy(form.get(), &TForm1::Reloaded);
        form->ReloadAction->trigger();
        ASSERT_EQ(spy.size(), 1);
        EXPECT_FALSE(spy[0][0].toBool());

        // The same addresses mean the old records are still in place, including the 16 whose files
        // were read again without trouble before the reload stopped.
        EXPECT_EQ(form->DrivingVehicle.get(), records[0]);
        for (int i = 1; i < 30; ++i)
            EXPECT_EQ(form->Vehicles[static_cast<std::size_t>(i)].get(), records[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(form->Image1->Picture() == picture) << "the plot stays";
        EXPECT_EQ(form->Label1->text(), caption);
        const QString status = form->StatusLine->text();
        // The message counts files from 1, so index 16 is reported as file 17.
        EXPECT_TRUE(status.startsWith("Reload stopped at file 17 of 30; the train and the plot stay as they were. " +
                                      files[16]))
            << status.toStdString();
        EXPECT_TRUE(status.contains(QString::fromUtf8(c.Words))) << status.toStdString();
        EXPECT_TRUE(reports.empty()) << "a reload explains in the status line only";
        // This form loads the broken file on its own, and its status text has to appear inside the
        // reload's. Its reporter swallows the messages, because the default one opens a modal box
        // and an input error would stop the test there.
        TForm1 load;  // the same words as Load's for the file
        load.SetReporter([](QMessageBox::Icon, const QString&, const QString&) {});
        load.LoadFiles({files[16]});
        EXPECT_TRUE(status.contains(load.StatusLine->text())) << load.StatusLine->text().toStdString();

        // The next reload tries again.
        QDir(files[16]).removeRecursively();
        // The call above clears a folder and this one a file or pipe; QFile::copy needs the name
        // to be free.
        QFile::remove(files[16]);
        ASSERT_TRUE(QFile::copy(Fixture("window_wagon.chk"), files[16]));
        form->ReloadAction->trigger();
        ASSERT_EQ(spy.size(), 2);
        EXPECT_TRUE(spy[1][0].toBool());
        EXPECT_NE(form->Vehicles[16].get(), records[16]);
    }
}

TEST_F(ReloadTest, AFileWhoseLoadFailedIsTriedAgainAfterTheTrain) {
    // First and Plotted decide what VehicleCount means at the time of the reload, and InputError
    // decides whether the Load button survived the failure.
    struct Case {
        const char* Title;
        bool First;       // the failed file was the first one
        bool Plotted;     // StartPlot ran on the train before the reload
        bool InputError;  // the failure was a malformed table number (Load stays enabled)
    };
    const Case cases[] = {
        {"failed second load", false, false, false},
        {"failed second load, then a plot", false, true, false},
        {"failed first load", true, false, false},
        {"input error as the first vehicle", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        const QString loco = Copy("window_loco.chk", "loco.chk");
        const QString wagon = Copy("window_wagon.chk", "wagon.chk");
        const QString broken = c.First ? loco : wagon;
        WriteInPlace(
            broken, c.InputError ? ReadAll(Fixture("window_bad_table.chk")) : ReadAll(Fixture("window_bad_value.chk")));
        if (!c.First) Load(loco);
        Load(broken);
        // A failed load does not raise the count: only the locomotive is counted, or nothing when
        // the first file failed.
        EXPECT_EQ(form->VehicleCount, c.First ? 0 : 1);
        // An input error leaves the handler by an exception before the button is disabled; a load
        // that ends with an error code disables it.
        EXPECT_EQ(form->Button1->isEnabled(), c.InputError);
        if (c.Plotted) Plot();
        // A failed file is remembered although it never joined the train, so there is something to
        // try again even after a failed first load.
        EXPECT_TRUE(form->ReloadAction->isEnabled());

        // Still broken: nothing changes.
        EXPECT_FALSE(form->ReloadAndPlot());
        // With the locomotive loaded the count is 1, or 0 once StartPlot has converted it. The
        // failed reload must leave whichever value it found.
        EXPECT_EQ(form->VehicleCount, c.First ? 0 : (c.Plotted ? 0 : 1));

        // Mended: the train takes it in.
        WriteInPlace(broken, ReadAll(Fixture(c.First ? "window_loco.chk" : "window_wagon.chk")));
        ASSERT_TRUE(form->ReloadAndPlot());
        EXPECT_EQ(form->Label1->text(), c.First ? " loco" : " loco wagon");
        // Two vehicles loaded minus the driving one give 1, and a lone locomotive gives 0, whether
        // or not StartPlot had run before.
        EXPECT_EQ(form->VehicleCount, c.First ? 0 : 1) << "counted and converted by the plot run";
        EXPECT_EQ(form->TrainFiles(), c.First ? QStringList{loco} : QStringList({loco, wagon}));
        EXPECT_TRUE(form->BStart->isEnabled());
        for (QAction* action : form->Image1->actions()) EXPECT_TRUE(action->isEnabled());
        if (!c.First) {
            EXPECT_EQ(form->Vehicles[1]->Name, "wagon");
            // A speed above zero shows that the wagon was handed to the plot and not merely
            // listed.
            EXPECT_GT(form->Vehicles[1]->SpeedKmh, 0.0) << "in the plot's resistance sweep";
        }
        // And stays in the train.
        ASSERT_TRUE(form->ReloadAndPlot());
        // The file that was taken in must now be listed once, neither forgotten nor added a second
        // time.
        EXPECT_EQ(form->TrainFiles().size(), c.First ? 1 : 2);
    }
}

TEST_F(ReloadTest, AScaleBoxWithoutAWholeNumberStopsTheReloadBeforeAnythingChanges) {
    Load(Fixture("window_loco.chk"));
    Plot();
    const TMoverParameters* before = form->DrivingVehicle.get();
    // The last character is the letter O, not a zero, so the box holds no whole number.
    form->Edit2->setText("12O");
    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    form->ReloadAction->trigger();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Text, "The speed scale (km/h) holds \"12O\", which is not a whole number.");
    EXPECT_EQ(form->DrivingVehicle.get(), before);
    // The signal comes with false even when the scales stop the reload, so a listener hears the
    // end of every attempt made here.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_FALSE(spy[0][0].toBool());
}

TEST_F(ReloadTest, NothingToReloadBeforeALoadOrAfterANewTrain) {
    EXPECT_FALSE(form->ReloadAction->isEnabled());
    EXPECT_FALSE(form->ReloadAndPlot());
    EXPECT_TRUE(form->StatusLine->text().startsWith("Nothing to reload")) << form->StatusLine->text().toStdString();
    Load(std::nullopt);
    EXPECT_FALSE(form->ReloadAction->isEnabled()) << "a cancelled dialog gives no file";
    Load(Fixture("window_loco.chk"));
    EXPECT_TRUE(form->ReloadAction->isEnabled());
    EXPECT_EQ(form->TrainFiles(), QStringList{Fixture("window_loco.chk")});
    // A new train forgets its files, so the action goes grey again and a direct call has nothing
    // to load.
    form->NewTrain();
    EXPECT_FALSE(form->ReloadAction->isEnabled());
    EXPECT_FALSE(form->ReloadAndPlot());
    EXPECT_FALSE(form->Image1->HasPicture());
}

// --- Large files --------------------------------------------------------------

// What the window shows while a reload runs on the worker, seen from a timer
// of the window's own event loop.
struct WhileLoading {
    int Ticks = 0;            // the timer fired while the reload was under way
    bool TrainStayed = true;  // the old train, picture and caption were shown at every tick
    bool ModelIdle = true;    // the controls that run the model were disabled at every tick
};

class LargeReloadTest : public ReloadTest {
protected:
    /// Runs the event loop until the next Reloaded, watching the window at
    /// every turn of a 1 ms timer; false when no reload ended.
    bool WaitWatching(QSignalSpy& spy, WhileLoading& seen) {
        const TMoverParameters* train = form->DrivingVehicle.get();
        const QImage picture = form->Image1->Picture().copy();
        const QString caption = form->Label1->text();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!form->Reloading()) return;
            ++seen.Ticks;
            if (seen.Ticks == 1) form->grab();  // the window paints meanwhile
            seen.TrainStayed = seen.TrainStayed && form->DrivingVehicle.get() == train &&
                               form->Image1->Picture() == picture && form->Label1->text() == caption;
            for (QWidget* control : std::initializer_list<QWidget*>{form->Button1, form->BStart})
                seen.ModelIdle = seen.ModelIdle && !control->isEnabled();
            for (QAction* action : {form->ReloadAction, form->NewTrainAction, form->FitAction, form->SavePlotAction,
                                    form->SaveChartAction, form->ExportCurvesAction, form->RunAction})
                seen.ModelIdle = seen.ModelIdle && !action->isEnabled();
        });
        ticker.start();
        const qsizetype before = spy.size();
        while (spy.size() == before) {
            if (!spy.wait(20000)) return false;
        }
        return true;
    }
};

TEST_F(LargeReloadTest, LoadsOnAWorkerWhileTheWindowGoesOnAnsweringAndEndsAsAReloadInTheClickDoes) {
    struct Case {
        const char* Title;
        bool Good;  // the large file is a valid vehicle (else it fails to load)
    };
    const Case cases[] = {{"a valid vehicle", true}, {"a vehicle that fails to load", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        SetRandomSource([] { return 0.5; });
        const QString loco = Copy("window_loco.chk", "loco.chk");
        Load(loco);
        Load(Fixture("window_wagon.chk"));
        Plot();
        const TMoverParameters* good = form->DrivingVehicle.get();
        std::vector<std::pair<QAction*, bool>> enabled;
        for (QAction* action : form->Image1->actions()) enabled.emplace_back(action, action->isEnabled());
        WriteInPlace(loco, Padded(c.Good ? LocoWithPositions(2) : ReadAll(Fixture("window_bad_value.chk")),
                                  LargeFileBytes));

        RecordingCanvas recorder(0, 0);
        form->SetPlotRecorder(&recorder);
        QSignalSpy spy(form.get(), &TForm1::Reloaded);
        form->ReloadAction->trigger();
        EXPECT_TRUE(spy.isEmpty()) << "F5 returns before the file has loaded";
        EXPECT_TRUE(form->Reloading());
        EXPECT_TRUE(form->StatusLine->text().startsWith("Reloading the train's files (32.0 MB)"))
            << form->StatusLine->text().toStdString();
        WhileLoading seen;
        ASSERT_TRUE(WaitWatching(spy, seen));
        form->SetPlotRecorder(nullptr);
        RecordProperty(c.Good ? "ticks_loading_valid" : "ticks_loading_failing", seen.Ticks);
        EXPECT_GE(seen.Ticks, 2) << "the event loop kept turning";
        EXPECT_TRUE(seen.TrainStayed);
        EXPECT_TRUE(seen.ModelIdle);
        EXPECT_FALSE(form->Reloading());
        EXPECT_EQ(spy[0][0].toBool(), c.Good);
        EXPECT_TRUE(reports.empty());

        const QString status = form->StatusLine->text();
        if (c.Good) {
            // The same train, status and plot as a reload in the click, and
            // the same plot as a fresh window's.
            EXPECT_NE(form->DrivingVehicle.get(), good);
            EXPECT_EQ(form->DrivingVehicle->MCPN, 2);
            EXPECT_EQ(form->Vehicles[1]->Name, "wagon");
            EXPECT_EQ(form->VehicleCount, 1);
            EXPECT_EQ(form->Label1->text(), " loco window_wagon");
            EXPECT_TRUE(status.startsWith("Reloaded and plotted at ")) << status.toStdString();
            EXPECT_TRUE(status.contains("loco: ok (train, ElectricSeriesMotor, 4 axles, 80 t); window_wagon: ok"))
                << status.toStdString();
            EXPECT_TRUE(form->BStart->isEnabled());
            EXPECT_FALSE(form->Button1->isEnabled());
            for (QAction* action : form->Image1->actions()) EXPECT_TRUE(action->isEnabled());
            EXPECT_EQ(recorder.Ops(), FreshPlot({loco, Fixture("window_wagon.chk")}, "300"));
        } else {
            EXPECT_EQ(form->DrivingVehicle.get(), good);
            EXPECT_TRUE(recorder.Ops().empty()) << "no plot run";
            TForm1 load;  // the same words as Load's for the file
            load.SetReporter([](QMessageBox::Icon, const QString&, const QString&) {});
            load.LoadFiles({loco});
            EXPECT_EQ(status, "Reload stopped at file 1 of 2; the train and the plot stay as they were. " +
                                  load.StatusLine->text());
            for (const auto& [action, was] : enabled) EXPECT_EQ(action->isEnabled(), was) << action->text().toStdString();
        }
    }
}

TEST_F(LargeReloadTest, TheWindowCanEndTheTrainWhileAFileLoads) {
    struct Case {
        const char* Title;
        std::function<void(std::unique_ptr<TForm1>&)> End;
    };
    const Case cases[] = {
        {"New train", [](std::unique_ptr<TForm1>& f) { f->NewTrain(); }},
        {"Close", [](std::unique_ptr<TForm1>& f) { Click(f->Button2); }},
        {"the window destroyed", [](std::unique_ptr<TForm1>& f) { f.reset(); }},
    };
    const QString loco = Copy("window_loco.chk", "loco.chk");
    const QByteArray large = Padded(LocoWithPositions(2), LargeFileBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        WriteInPlace(loco, ReadAll(Fixture("window_loco.chk")));
        Load(loco);
        Plot();
        WriteInPlace(loco, large);
        form->ReloadAction->trigger();
        ASSERT_TRUE(form->Reloading());
        QSignalSpy spy(form.get(), &TForm1::Reloaded);
        c.End(form);
        if (!form) continue;  // destroyed: its end waited for the worker
        if (spy.isEmpty()) {
            ASSERT_TRUE(spy.wait(20000));
        }
        EXPECT_FALSE(spy[0][0].toBool());
        EXPECT_FALSE(form->Reloading());
        if (form->isVisible()) {
            // New train: back to the start, and Load loads at once again.
            EXPECT_TRUE(form->Button1->isEnabled());
            EXPECT_FALSE(form->ReloadAction->isEnabled());
            Load(Fixture("window_loco.chk"));
            EXPECT_EQ(form->VehicleCount, 1);
        }
    }
}

TEST_F(LargeReloadTest, WaitsForARunUnderWayToEndAndKeepsTheRunWindowFromStartingAnother) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    Load(loco);
    Plot();
    WriteInPlace(loco, Padded(LocoWithPositions(2), LargeFileBytes));
    form->RunAction->trigger();
    TRunWindow* run = form->RunWindow();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->Running());
    // The run draws from the random source the load draws from: the files
    // load once it has ended.
    std::vector<std::string> order;
    QObject::connect(run, &TRunWindow::RunFinished, [&] { order.push_back("run ended"); });
    QObject::connect(form.get(), &TForm1::Reloaded, [&](bool replaced) {
        order.push_back(replaced ? "reloaded" : "not reloaded");
    });
    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    form->ReloadAction->trigger();
    EXPECT_TRUE(form->Reloading());
    EXPECT_TRUE(form->StatusLine->text().startsWith("The reload waits for the run under way to end"))
        << form->StatusLine->text().toStdString();
    EXPECT_FALSE(run->RouteButton->isEnabled()) << "no other run starts meanwhile";
    EXPECT_FALSE(run->RunButton->isEnabled());
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_EQ(order, (std::vector<std::string>{"run ended", "reloaded"}));
    EXPECT_EQ(form->DrivingVehicle->MCPN, 2);
    EXPECT_TRUE(run->RouteButton->isEnabled());
    EXPECT_TRUE(reports.empty());
}

// --- Watch ------------------------------------------------------------------

class WatchTest : public ReloadTest {
protected:
    /// Waits for the next reload; its result, or nothing when none came.
    std::optional<bool> NextReload(QSignalSpy& spy) {
        const qsizetype seen = spy.size();
        while (spy.size() == seen) {
            if (!spy.wait(10000)) return std::nullopt;
        }
        return spy[seen][0].toBool();
    }
    /// Waits for reloads until one replaces the train.
    bool ReloadedWith(QSignalSpy& spy, int mcpn) {
        // One write can lead to more than one reload: the file may be caught empty or half
        // written, which fails, or an earlier version may still be on its way. Such results are
        // passed over until the wanted position count shows, with 20 tries as the limit.
        for (int i = 0; i < 20; ++i) {
            const std::optional<bool> result = NextReload(spy);
            if (!result) return false;
            if (*result && form->DrivingVehicle->MCPN == mcpn) return true;
        }
        return false;
    }
};

TEST_F(WatchTest, FollowsWritesInPlaceAndSavesByRename) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    Load(loco);
    Load(Fixture("window_wagon.chk"));
    // Turned on after the files were loaded, so the watch has to pick up a train that already
    // exists. The other tests turn it on first and load afterwards.
    form->WatchAction->trigger();
    EXPECT_TRUE(form->WatchAction->isChecked());
    EXPECT_TRUE(form->StatusLine->text().startsWith("Watching ")) << form->StatusLine->text().toStdString();
    QSignalSpy spy(form.get(), &TForm1::Reloaded);

    // The versions run 2, 1, 3, 2, each different from the one before, so a reload of stale text
    // cannot pass for the new one.
    WriteInPlace(loco, LocoWithPositions(2));
    ASSERT_TRUE(ReloadedWith(spy, 2));
    EXPECT_TRUE(form->Image1->HasPicture()) << "reloaded and plotted";
    // The old inode is gone from the name after this. A watch tied to it would miss the write in
    // place that follows.
    SaveByRename(loco, LocoWithPositions(1));
    ASSERT_TRUE(ReloadedWith(spy, 1));
    // The watch now follows the new file at the name.
    WriteInPlace(loco, LocoWithPositions(3));
    ASSERT_TRUE(ReloadedWith(spy, 3));
    SaveByRename(loco, LocoWithPositions(2));
    ASSERT_TRUE(ReloadedWith(spy, 2));
    EXPECT_TRUE(reports.empty());

    // Off: files are no longer watched.
    form->WatchAction->trigger();
    EXPECT_FALSE(form->WatchAction->isChecked());
    EXPECT_EQ(form->StatusLine->text(), "Watch is off.");
}

TEST_F(WatchTest, KeepsTheLastGoodTrainWhileAFileIsAwayAndPicksItUpWhenItComesBack) {
    struct Case {
        const char* Title;
        std::function<void(const QString&)> Break;
        const char* Words;
    };
    // Starts with a slash because it is appended to the file's folder. The lambda below captures
    // it by reference, which holds as long as the cases are used inside this test.
    const QString away = QStringLiteral("/renamed-away.chk");
    const Case cases[] = {
        {"deleted", [](const QString& f) { QFile::remove(f); },
         "The file is gone (deleted or renamed away). It is loaded again when it comes back."},
        {"renamed away", [&away](const QString& f) { QFile::rename(f, QFileInfo(f).absolutePath() + away); },
         "The file is gone (deleted or renamed away)."},
        {"a folder in its place",
         [](const QString& f) {
             QFile::remove(f);
             QDir().mkdir(f);
         },
         "A folder stands in its place. It is loaded again when it comes back."},
        {"emptied", [](const QString& f) { WriteInPlace(f, ""); }, "error: the file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        SetRandomSource([] { return 0.5; });
        const QString loco = Copy("window_loco.chk", "loco.chk");
        form->SetWatching(true);
        Load(loco);
        Plot();
        const TMoverParameters* good = form->DrivingVehicle.get();
        const QImage picture = form->Image1->Picture().copy();
        QSignalSpy spy(form.get(), &TForm1::Reloaded);

        c.Break(loco);
        // The very first reload after the break has to fail and leave the train alone, so this
        // does not use ReloadedWith, which would pass over failures.
        const std::optional<bool> failed = NextReload(spy);
        ASSERT_TRUE(failed.has_value());
        EXPECT_FALSE(*failed);
        EXPECT_EQ(form->DrivingVehicle.get(), good);
        EXPECT_TRUE(form->Image1->Picture() == picture);
        EXPECT_TRUE(form->StatusLine->text().contains(QString::fromUtf8(c.Words)))
            << form->StatusLine->text().toStdString();

        // It comes back, by a save by rename.
        QDir(loco).removeRecursively();
        // The file moved aside goes too, since QFile::rename refuses an existing target.
        QFile::remove(QFileInfo(loco).absolutePath() + away);
        SaveByRename(loco, LocoWithPositions(2));
        ASSERT_TRUE(ReloadedWith(spy, 2));
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(WatchTest, AChangeReportedWhileALargeFileLoadsIsReloadedOnceItHasLoaded) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    WriteInPlace(loco, Padded(LocoWithPositions(2), LargeFileBytes));
    form->SetWatching(true);
    Load(loco);
    Plot();
    auto* watch = form->findChild<TFileWatch*>();
    ASSERT_NE(watch, nullptr);
    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    form->ReloadAction->trigger();
    ASSERT_TRUE(form->Reloading());
    // The watch reports a change while the worker reads the file, as it does
    // when the file is saved again meanwhile: the worker may have read it
    // before, so it is reloaded once more after, not dropped.
    emit watch->Changed();
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(NextReload(spy), std::optional<bool>(true));
    EXPECT_EQ(NextReload(spy), std::optional<bool>(true)) << "the change reloaded once the first reload had ended";
    EXPECT_FALSE(form->Reloading());
    EXPECT_TRUE(reports.empty());
}

TEST_F(WatchTest, FollowsTheFilesFolderWhenItIsRemovedAndMadeAgain) {
    struct Case {
        const char* Title;
        const char* Folder;   // the train's folder, in the temporary one
        const char* Removed;  // the folder that goes away
        bool Renamed;         // renamed away instead of removed
        bool AtOnce;          // made again at once, not after the failed reload
    };
    const Case cases[] = {
        {"the folder removed", "train", "train", false, false},
        {"the folder renamed away", "train", "train", true, false},
        {"the folder and the one above it removed", "fleet/train", "fleet", false, false},
        {"the folder removed and made again at once", "train", "train", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        SetRandomSource([] { return 0.5; });
        const QString trainFolder = folder.filePath(QString::fromUtf8(c.Folder));
        const QString removed = folder.filePath(QString::fromUtf8(c.Removed));
        QDir(removed).removeRecursively();
        QDir(removed + ".old").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(trainFolder));
        const QString loco = Copy("window_loco.chk", QString::fromUtf8(c.Folder) + "/loco.chk");
        const QString wagon = Copy("window_wagon.chk", QString::fromUtf8(c.Folder) + "/wagon.chk");
        form->SetWatching(true);
        Load(loco);
        Load(wagon);
        Plot();
        const TMoverParameters* good = form->DrivingVehicle.get();
        QSignalSpy spy(form.get(), &TForm1::Reloaded);

        if (c.Renamed) {
            ASSERT_TRUE(QDir().rename(removed, removed + ".old"));
        } else {
            ASSERT_TRUE(QDir(removed).removeRecursively());  // rm -r
        }
        if (!c.AtOnce) {
            const std::optional<bool> failed = NextReload(spy);
            ASSERT_TRUE(failed.has_value());
            EXPECT_FALSE(*failed);
            EXPECT_EQ(form->DrivingVehicle.get(), good);
            EXPECT_TRUE(form->StatusLine->text().contains(
                "The file is gone (deleted or renamed away). It is loaded again when it comes back."))
                << form->StatusLine->text().toStdString();
        }

        // The folder comes back with the train's files, the locomotive changed.
        ASSERT_TRUE(QDir().mkpath(trainFolder));
        WriteInPlace(wagon, ReadAll(Fixture("window_wagon.chk")));
        WriteInPlace(loco, LocoWithPositions(2));
        ASSERT_TRUE(ReloadedWith(spy, 2));
        EXPECT_EQ(form->TrainFiles(), QStringList({loco, wagon}));
        // And the files are watched there as before.
        WriteInPlace(loco, LocoWithPositions(1));
        ASSERT_TRUE(ReloadedWith(spy, 1));
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(WatchTest, AFileThatFailedToLoadIsLoadedOnceItIsMended) {
    const QString loco = Copy("window_bad_value.chk", "loco.chk");
    form->SetWatching(true);
    Load(loco);
    // The caption of a failed load is the error code and the number of lines read: code 3 and 2
    // lines.
    EXPECT_EQ(form->Label1->text(), "3 2");
    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    SaveByRename(loco, LocoWithPositions(2));
    ASSERT_TRUE(ReloadedWith(spy, 2));
    EXPECT_EQ(form->Label1->text(), " loco");
    EXPECT_TRUE(form->Image1->HasPicture());
}

TEST_F(WatchTest, AChangeDuringADialogIsReloadedOnceTheDialogHasClosed) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    form->SetWatching(true);
    Load(loco);
    auto* watch = form->findChild<TFileWatch*>();
    ASSERT_NE(watch, nullptr);
    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    // Starts as true so that the test fails if the chooser is never called.
    bool reloadedDuringDialog = true;
    // The file changes while Load's dialog is open: the watch sees it, the
    // reload waits, as the Load in progress would otherwise be overtaken.
    form->SetFileChooser([&]() -> std::optional<QString> {
        WriteInPlace(loco, LocoWithPositions(2));
        // The change is reported through the event loop, which runs again only in the wait below,
        // so a spy made after the write does not miss it. The click's handler is still active
        // meanwhile, and that holds the reload back.
        QSignalSpy seen(watch, &TFileWatch::Changed);
        EXPECT_TRUE(seen.wait(10000));
        reloadedDuringDialog = !spy.isEmpty();
        // The dialog is answered as cancelled, so the Load in progress changes nothing and any new
        // train comes from the reload.
        return std::nullopt;
    });
    Click(form->Button1);
    EXPECT_FALSE(reloadedDuringDialog);
    ASSERT_TRUE(ReloadedWith(spy, 2));
    // One vehicle counted by the load becomes 0 once a plot run has converted the count.
    EXPECT_EQ(form->VehicleCount, 0) << "the reload plotted";
}

TEST_F(WatchTest, AFloodOfWritesGivesAFewReloadsASecondAndTheWatchGoesOn) {
    const QString loco = Copy("window_loco.chk", "loco.chk");
    form->SetWatching(true);
    Load(loco);
    QSignalSpy spy(form.get(), &TForm1::Reloaded);

    // Another program rewrites the file about 1000 times a second for a while.
    std::atomic<bool> done{false};
    QElapsedTimer flood;
    flood.start();
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i) {
            // Neighbouring versions differ, and the last one, for i = 499, has 3 positions. The
            // value 2 written after the flood is thus one that no write of the flood produced.
            WriteInPlace(loco, LocoWithPositions(i % 2 == 0 ? 1 : 3));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    while (!done) spy.wait(50);  // the window's event loop runs meanwhile
    writer.join();
    // Taken after the join, so it covers every write. With 500 pauses of at least 1 ms it is no
    // less than half a second.
    const qint64 lasted = flood.elapsed();
    const qsizetype duringFlood = spy.size();
    RecordProperty("flood_ms", static_cast<int>(lasted));
    RecordProperty("reloads_during_flood", static_cast<int>(duringFlood));

    // One report per burst, a burst lasting at most LongestBurstMs.
    EXPECT_LE(duringFlood, lasted / TFileWatch::LongestBurstMs + 2) << lasted << " ms";
    EXPECT_GE(duringFlood, 1) << "reloaded during the flood, not only after it";
    // The watch goes on as before: the next write is the train shown.
    WriteInPlace(loco, LocoWithPositions(2));
    ASSERT_TRUE(ReloadedWith(spy, 2));
    EXPECT_TRUE(reports.empty());
}

}  // namespace
