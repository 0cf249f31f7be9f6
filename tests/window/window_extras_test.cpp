// What the window offers beyond Load, StartPlot and Close: the plain-words
// explanation of a failed load (Label1's tooltip and the status line), files
// loaded from the command line and by drag and drop, and the plot's context
// menu, whose files equal rolvega-cli's for the same train.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <tuple>

#include "chart/chart.h"
#include "chart/plot_export.h"
#include "chart/traction_chart.h"
#include "tests/window/process_run.h"
#include "tests/window/train_here.h"
#include "tests/window/window_test_support.h"
#include "window/elided_label.h"

namespace {

// Tests the window's handling of files from end to end: loading by dialog, list, drag or command
// line, the explanations it shows, and the exports from the plot's menu. Most tests act on a form
// inside this process, while the fixture answers save requests from a queue and notes their kinds.
// Expected texts and files often come from running rolvega-cli on the same input, so window and
// command are held to one result. Where pictures are compared with the command's, the random
// source is first set to the seed of a fresh process, since the adhesion scatter depends on it.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

// Pixels that differ between two pictures of the same size.
int DifferingPixels(const QImage& a, const QImage& b) {
    // Both sides are brought to one pixel format first, so a difference in how the images are
    // stored does not count.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Callers compare the result with 0, so -1 makes pictures of different size fail, as does a
    // file that could not be read when the other picture is there.
    if (x.size() != y.size()) return -1;
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        // A comparison adds 0 or 1, so the sum is the number of pixels that differ.
        for (int column = 0; column < x.width(); ++column) differing += x.pixel(column, row) != y.pixel(column, row);
    }
    return differing;
}

// The first line where two texts differ, both versions; empty when equal.
std::string FirstDifferingLine(const QByteArray& mine, const QByteArray& theirs) {
    const QList<QByteArray> a = mine.split('\n');
    const QList<QByteArray> b = theirs.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray x = a.value(i);
        const QByteArray y = b.value(i);
        if (x != y) return "line " + std::to_string(i + 1) + ":\n  " + x.toStdString() + "\n  " + y.toStdString();
    }
    return "";
}

class WindowExtrasTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        saveAnswers.clear();
        saveKinds.clear();
        // The kind is noted before the answer is looked up, so cancelled requests are recorded as
        // well and an empty saveKinds proves that no dialog was asked for. An empty queue and an
        // unset entry both count as cancelling.
        form->SetSaveChooser([this](const SaveRequest& request) -> std::optional<SaveChoice> {
            saveKinds.push_back(request.Kind);
            if (saveAnswers.empty()) return std::nullopt;
            const std::optional<QString> answer = saveAnswers.front();
            saveAnswers.pop_front();
            if (!answer) return std::nullopt;
            return SaveChoice{*answer};
        });
    }

    /// Triggers a context-menu action with the save dialog answering name.
    void Save(QAction* action, std::optional<QString> name) {
        // The answer has to be queued first, because the chooser asks for it while the action
        // runs. A disabled action would not fetch it and would leave it for the next request.
        saveAnswers.push_back(std::move(name));
        action->trigger();
    }

    /// Sends a drag of the given URLs over the window and drops it there;
    /// returns whether the window accepted the drag and the drop.
    std::pair<bool, bool> Drop(const QList<QUrl>& urls) {
        // The events hold only a pointer to this object, so it has to live until both have been
        // handled.
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(400, 300);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        // The drop is sent even when the drag was refused, so that the window's answer to each of
        // the two is tested on its own.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &drop);
        QCoreApplication::processEvents();  // the drop loads once it has finished
        return {enter.isAccepted(), drop.isAccepted()};
    }

    // Answers are used from the front, one for each request; an entry without a value stands for a
    // cancelled dialog.
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<TForm1::SaveKind> saveKinds;
};

// --- The explanation of a failed load -------------------------------------

TEST_F(WindowExtrasTest, FailedLoadIsExplainedInTheTooltipAndTheStatusLineAsRolvegaCliChecksIt) {
    // Files are loaded in turn and only the last one is meant to fail. Caption is the bare code
    // and line count, and Tag the end of the explained line, which has to carry the same code: "3
    // 2" goes with [code 3].
    struct Case {
        const char* Title;
        std::vector<QString> Files;
        const char* Caption;  // Label1: the outcome code and the line count only
        const char* Tag;
    };
    const QString missing = QDir::temp().absoluteFilePath(QStringLiteral("no_such_vehicle.chk"));
    // A code of 0 is not success by itself: the post-load check rejects its file with the caption
    // "0 9".
    const Case cases[] = {
        {"malformed mass", {Fixture("window_bad_value.chk")}, "3 2", "[code 3]"},
        {"missing file as the second vehicle", {Fixture("window_loco.chk"), missing}, "-8 0", "[code -8]"},
        {"post-load check", {Fixture("diag_axle_rule.chk")}, "0 9", "[code 0]"},
        {"sample with a letter O", {Example("broken_vmax.chk")}, "3 4", "[code 3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        for (const QString& file : c.Files) Load(file);
        // The explanation must name the file that failed, not the vehicle loaded before it.
        const QString failed = c.Files.back();
        EXPECT_EQ(form->Label1->text(), QString::fromUtf8(c.Caption));
        EXPECT_FALSE(form->Button1->isEnabled());
        EXPECT_TRUE(reports.empty()) << "a rejected file shows no message box";

        // The same line rolvega-cli check prints for the file.
        const ProcessRun check = RunCli({QStringLiteral("check"), failed});
        const QString expected = check.Out.trimmed();
        // These two checks keep the comparison below from passing on empty output, for instance
        // when the command printed nothing.
        EXPECT_TRUE(expected.startsWith(failed + QLatin1Char(':'))) << expected.toStdString();
        EXPECT_TRUE(expected.endsWith(QString::fromUtf8(c.Tag))) << expected.toStdString();
        EXPECT_EQ(form->StatusLine->text(), expected);
        EXPECT_EQ(form->Label1->toolTip(), expected);
    }
}

TEST_F(WindowExtrasTest, InputErrorKeepsItsMessageBoxAndIsExplainedToo) {
    const QString bad = Fixture("window_bad_table.chk");
    Load(bad);
    // Unlike a rejected file, an input error raises a message box, sets no code in the caption and
    // leaves Load enabled, so the user can go on loading in the same window.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(reports[0].Text.contains("line 6")) << reports[0].Text.toStdString();
    EXPECT_EQ(form->Label1->text(), "") << "cleared for the first vehicle and not set again";
    EXPECT_TRUE(form->Button1->isEnabled());
    // Two line numbers appear: 6 is where the bad number stands, 4 is the line that the resistor
    // list follows.
    const QString line = bad + QStringLiteral(":6: error: invalid number \"2.5x\" in the resistor list that "
                                              "follows line 4 [input error]");
    EXPECT_EQ(form->StatusLine->text(), line);
    EXPECT_EQ(form->Label1->toolTip(), line);

    // A later success says what was loaded and drops the old explanation.
    Load(Fixture("window_loco.chk"));
    // Each type name is put after a space, which is why the caption starts with one.
    EXPECT_EQ(form->Label1->text(), " window_loco");
    EXPECT_TRUE(form->Label1->toolTip().isEmpty());
    EXPECT_TRUE(form->StatusLine->text().startsWith(QStringLiteral("window_loco: ok (train, ")))
        << form->StatusLine->text().toStdString();
}

TEST_F(WindowExtrasTest, StatusLineSaysWhatWasLoadedInTheWordsOfRolvegaCliCheck) {
    Load(Example("loco_ep3000.chk"));
    EXPECT_EQ(form->StatusLine->text(), "loco_ep3000: ok (train, ElectricSeriesMotor, 4 axles, 80 t)");
    Load(Example("wagon_freight.chk"));
    // The status line speaks of the latest vehicle only, while Label1 goes on collecting the names
    // of the whole train.
    EXPECT_EQ(form->StatusLine->text(), "wagon_freight: ok (train, no engine, 4 axles, 22 t)");
    EXPECT_EQ(form->Label1->text(), " loco_ep3000 wagon_freight");
}

TEST_F(WindowExtrasTest, StatusLineCountsTheWarningsAndItsTooltipListsThem) {
    const QString warned = Fixture("warn_keyword.chk");
    Load(warned);
    EXPECT_EQ(form->StatusLine->text(), "warn_keyword: ok (train, no engine, 0 axles, 20 t), 2 warnings");
    const QStringList tip = form->StatusLine->toolTip().split(QLatin1Char('\n'));
    // One line for the status text and one for each of the two warnings; the check has to stop the
    // test here because the entries are read by index below.
    ASSERT_EQ(tip.size(), 3) << form->StatusLine->toolTip().toStdString();
    EXPECT_EQ(tip[0], form->StatusLine->text());
    EXPECT_TRUE(tip[1].startsWith(warned + QStringLiteral(":4:20: warning: \"pneumatic\""))) << tip[1].toStdString();
    EXPECT_TRUE(tip[2].startsWith(warned + QStringLiteral(":4:41: warning: \"ManualBreak\""))) << tip[2].toStdString();
    EXPECT_EQ(form->Label1->text(), " warn_keyword") << "the caption keeps its words";

    Load(Example("wagon_freight.chk"));
    EXPECT_EQ(form->StatusLine->text(), "wagon_freight: ok (train, no engine, 4 axles, 22 t)");
    // Without warnings the tooltip is just the status text, so nothing is left of the two warnings
    // of the vehicle before.
    EXPECT_EQ(form->StatusLine->toolTip(), form->StatusLine->text());
}

TEST_F(WindowExtrasTest, StatusLineLiesBelowThePlotInsideTheEnlargedWindow) {
    EXPECT_EQ(form->Client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
    const QRect status = form->StatusLine->geometry();
    // The casts give the list one element type, which the widgets' different classes would not.
    for (QWidget* above : {static_cast<QWidget*>(form->Image1), static_cast<QWidget*>(form->Label2),
                           static_cast<QWidget*>(form->Edit2), static_cast<QWidget*>(form->LabelVmax)}) {
        // bottom() is the last row inside a widget, so a greater top means that the two share no
        // row.
        EXPECT_GT(status.top(), above->geometry().bottom()) << above->objectName().toStdString();
    }
    EXPECT_TRUE(form->Client->rect().contains(status));
    // Nothing has been loaded yet, so the line starts out empty.
    EXPECT_TRUE(form->StatusLine->text().isEmpty());
}

// --- Files from the command line and by drag and drop ----------------------

// As a file manager or the command line opens files: loaded, then plotted
// once all have loaded; watched ones too.
TEST_F(WindowExtrasTest, OpenedFilesArePlottedOnceAllHaveLoaded) {
    // Plotted stands both for the result of OpenFiles and for whether a picture is there, so the
    // two can never disagree unnoticed.
    struct Case {
        const char* Title;
        QStringList Files;
        bool Watch;
        bool Plotted;
    };
    const Case cases[] = {
        {"one file", {Fixture("window_loco.chk")}, false, true},
        {"a train, watched", {Fixture("window_loco.chk"), Fixture("window_wagon.chk")}, true, true},
        {"a file that fails", {Fixture("window_loco.chk"), Fixture("window_bad_value.chk")}, false, false},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        // Watching is switched on before the files are opened, so that the plot is tested with it
        // already active.
        form->SetWatching(c.Watch);
        // An empty list gives false here although LoadFiles gives true for one: this result tells
        // whether a plot was made.
        EXPECT_EQ(form->OpenFiles(c.Files), c.Plotted);
        EXPECT_EQ(form->Image1->HasPicture(), c.Plotted);
        EXPECT_EQ(form->Button1->isEnabled(), c.Files.isEmpty()) << "a plot ends loading, as a failed load does";
        EXPECT_TRUE(reports.empty());
    }
}

// A long train: the list of its type names and the status line keep their
// whole text (the caption of the list is the train's, name for name) and show
// what fits, cut short with "…", the whole in their tooltips.
TEST_F(WindowExtrasTest, ALongTrainIsCutShortOnScreenAndWholeInTheTooltips) {
    // One driving vehicle and a wagon in every further slot make the longest train the window
    // takes in this test.
    QStringList train{Fixture("window_loco.chk")};
    for (int i = 0; i < TForm1::FurtherSlots; ++i) train << Fixture("window_wagon.chk");
    ASSERT_TRUE(form->LoadFiles(train));
    // qobject_cast gives null when the label is of another class, so the next check also guards
    // the uses of list below.
    auto* list = qobject_cast<TElidedLabel*>(form->Label1);
    ASSERT_NE(list, nullptr);
    QString caption = QStringLiteral(" window_loco");
    for (int i = 0; i < TForm1::FurtherSlots; ++i) caption += QStringLiteral(" window_wagon");
    EXPECT_EQ(list->text(), caption);
    EXPECT_LE(list->geometry().right(), form->Panel1->width()) << "within the panel";
    EXPECT_TRUE(list->Elided());
    EXPECT_TRUE(list->ShownText().endsWith(QChar(0x2026))) << list->ShownText().toStdString();
    // Without its last character, the "…", the shown text has to be an exact beginning of the
    // caption.
    EXPECT_TRUE(caption.startsWith(list->ShownText().chopped(1)));

    form->ReloadAction->trigger();  // its status line names every vehicle
    auto* status = qobject_cast<TElidedLabel*>(form->StatusLine);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->Elided()) << status->text().toStdString();
    EXPECT_EQ(status->toolTip(), status->text());
    // The wagons fill the further slots, so their number in the text shows that cutting on screen
    // lost none of them.
    EXPECT_EQ(status->text().count(QStringLiteral("window_wagon: ok")), TForm1::FurtherSlots);

    // A short one shows whole.
    Fresh();
    Load(Fixture("window_loco.chk"));
    // The same two labels must also show a text whole when it fits, so the cutting depends on
    // length alone.
    EXPECT_FALSE(qobject_cast<TElidedLabel*>(form->Label1)->Elided());
    EXPECT_FALSE(qobject_cast<TElidedLabel*>(form->StatusLine)->Elided());
}

TEST_F(WindowExtrasTest, LoadFilesLoadsInOrderAsLoadDoesAndStopsAtTheFirstFailure) {
    const QString loco = Fixture("window_loco.chk");
    const QString wagon = Fixture("window_wagon.chk");
    const QString missing = QStringLiteral("/nonexistent/folder/wagon2.chk");
    const QString badTable = Fixture("window_bad_table.chk");
    // Count is the number of vehicles that stay loaded after the call. A rejected file keeps those
    // before it, so loco, missing, wagon leaves 1, and ends loading; an input error on the first
    // file leaves 0 with Load still enabled.
    struct Case {
        const char* Title;
        QStringList Files;
        bool Result;
        const char* Caption;
        int Count;
        bool LoadEnabled;
        std::size_t Reports;
    };
    const Case cases[] = {
        {"nothing", {}, true, "TypeName", 0, true, 0},
        {"a train", {loco, wagon, wagon}, true, " window_loco window_wagon window_wagon", 3, true, 0},
        {"stops at a rejected file", {loco, missing, wagon}, false, "-8 0", 1, false, 0},
        {"stops at an input error", {badTable, loco}, false, "", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        // An empty list is a success that changes nothing: the caption keeps its first text,
        // "TypeName".
        EXPECT_EQ(form->LoadFiles(c.Files), c.Result);
        EXPECT_EQ(form->Label1->text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(form->VehicleCount, c.Count);
        EXPECT_EQ(form->Button1->isEnabled(), c.LoadEnabled);
        EXPECT_EQ(reports.size(), c.Reports);
        EXPECT_EQ(dialogsShown, 0) << "the file dialog is not shown";
        // With at least one file given, random events have to be off after the call, whatever its
        // result; an empty list is left out of the check.
        EXPECT_TRUE(RandomEventsDisabled || c.Files.isEmpty());
    }
    // This looks at the form of the last case, so the input error has to stay last in the table.
    EXPECT_FALSE(form->Vehicles[1]) << "nothing after the input error was loaded";

    // The dialog comes back afterwards.
    Load(loco);
    // The count goes from 0 to 1, so the list given to LoadFiles did not stay in the dialog's
    // place.
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(form->Label1->text(), " window_loco");

    // Once loading has ended nothing more is loaded.
    Plot();
    EXPECT_FALSE(form->LoadFiles({wagon}));
    // A plot run turns the count of vehicles into the count of further ones: the single loco
    // counted as 1 before and as 0 now, so the refused wagon has added nothing.
    EXPECT_EQ(form->VehicleCount, 0);
    EXPECT_EQ(form->Label1->text(), " window_loco");
}

TEST_F(WindowExtrasTest, DroppedChkFilesLoadInOrder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Only paths are made here; no file is written at either of them.
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    const QString capitals = folder.filePath(QStringLiteral("LOCO.CHK"));
    const QUrl loco = QUrl::fromLocalFile(Fixture("window_loco.chk"));
    const QUrl wagon = QUrl::fromLocalFile(Fixture("window_wagon.chk"));

    // Nothing to load in these: the drag is refused.
    const std::vector<QList<QUrl>> refused = {
        {},
        {QUrl::fromLocalFile(text)},
        {QUrl::fromLocalFile(capitals)},
        {QUrl(QStringLiteral("https://example.org/loco.chk"))},
    };
    for (const QList<QUrl>& urls : refused) {
        const auto [entered, dropped] = Drop(urls);
        EXPECT_FALSE(entered);
        EXPECT_FALSE(dropped);
    }
    EXPECT_EQ(form->VehicleCount, 0);

    // Other files among them are passed over; the .chk files load in order.
    const auto [entered, dropped] = Drop({wagon, QUrl::fromLocalFile(text), loco});
    EXPECT_TRUE(entered);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(form->Label1->text(), " window_wagon window_loco");
    EXPECT_EQ(form->VehicleCount, 2);
    // Name goes with the slot and not with the file: the wagon was dropped first, so it sits in
    // the driving slot under the name "lokomotywa", and the loco behind it is called "wagon".
    EXPECT_EQ(form->DrivingVehicle->Name, "lokomotywa");
    EXPECT_EQ(form->Vehicles[1]->Name, "wagon");
    EXPECT_EQ(dialogsShown, 0);

    // While Load is disabled a drop is refused and loads nothing.
    Plot();
    const auto [enteredLate, droppedLate] = Drop({wagon});
    EXPECT_FALSE(enteredLate);
    EXPECT_FALSE(droppedLate);
    // The plot run took the count from 2 to 1, as only the further vehicle is counted after it; a
    // wagon that had slipped in would have changed this or the caption.
    EXPECT_EQ(form->VehicleCount, 1);
    EXPECT_EQ(form->Label1->text(), " window_wagon window_loco");
}

// Runs the built program as a separate process, so the exit code, the error text and the files
// written are what a shell would see: 0 for success, 1 for a file that fails to load, 2 for an
// unknown option.
TEST(WindowProgram, CommandLineFilesLoadInOrderAndAFailureIsExplained) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("window.png"));
    const ProcessRun good =
        RunProgram(QStringLiteral(ROLVEGA_WINDOW), {QStringLiteral("--screenshot"), output,
                                                    Example("loco_ep3000.chk"), Example("wagon_freight.chk")});
    EXPECT_EQ(good.Exit, 0) << good.Err.toStdString();
    // The whole window: the client area below the menu bar.
    const QSize shot = QImage(output).size();
    EXPECT_GE(shot.width(), TForm1::ClientWidth);
    // The height must be greater than the client area's, since the menu bar is in the picture too;
    // the width may be equal.
    EXPECT_GT(shot.height(), TForm1::ClientHeight);

    const QString broken = Example("broken_vmax.chk");
    const QString failed = folder.filePath(QStringLiteral("failed.png"));
    // The good file comes first, so the failure of the second has to end the run even though a
    // vehicle is already loaded.
    const ProcessRun bad = RunProgram(QStringLiteral(ROLVEGA_WINDOW),
                                      {QStringLiteral("--screenshot"), failed, Example("loco_ep3000.chk"), broken});
    EXPECT_EQ(bad.Exit, 1);
    EXPECT_FALSE(bad.Crashed);
    EXPECT_TRUE(bad.Err.contains(broken + QStringLiteral(":4:38: error: the value \"12O\" of Vmax=")))
        << bad.Err.toStdString();
    // A failed load must not leave a picture that could be taken for the result.
    EXPECT_FALSE(QFile::exists(failed));

    // Without a display the files' plot is drawn into a picture instead.
    const ProcessRun headless =
        RunProgram(QStringLiteral(ROLVEGA_WINDOW), {Example("shunter_dumb.chk")}, folder.path());
    EXPECT_EQ(headless.Exit, 0) << headless.Err.toStdString();
    EXPECT_TRUE(headless.Out.contains(Example("shunter_dumb.chk"))) << headless.Out.toStdString();
    // The picture is looked for in the folder passed to RunProgram and has the size of the plot
    // image, not that of the window.
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("rolvega-plot.png"))).size(), QSize(945, 521));

    const ProcessRun unknown = RunProgram(QStringLiteral(ROLVEGA_WINDOW), {QStringLiteral("--frobnicate")});
    EXPECT_EQ(unknown.Exit, 2);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("usage"))) << unknown.Err.toStdString();
}

// --- The plot's context menu ----------------------------------------------

TEST_F(WindowExtrasTest, ContextMenuOffersItsActionsOnceAVehicleIsLoaded) {
    EXPECT_EQ(form->Image1->contextMenuPolicy(), Qt::ActionsContextMenu);
    // The menu starts with the chart and the exports (reload and watch follow them).
    const QList<QAction*> all = form->Image1->actions();
    // The entries are read by index below, so a shorter menu has to stop the test here.
    ASSERT_GE(all.size(), 4);
    const QList<QAction*> actions = all.mid(0, 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Fit scales to the curves"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Save chart as\u2026"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Save plot image as\u2026"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Export curves as CSV\u2026"));
    ASSERT_GE(all.size(), 5);
    EXPECT_EQ(all[4]->text(), QStringLiteral("Run\u2026"));  // the train run, tested with the run window

    // Before anything is loaded, and after a failed first load, both stay disabled.
    for (QAction* action : actions) {
        EXPECT_FALSE(action->isEnabled());
        // Triggering a disabled action does nothing, so none of these may reach the save chooser;
        // saveKinds is checked for that after the second round.
        action->trigger();
    }
    Load(Fixture("window_bad_value.chk"));
    for (QAction* action : actions) {
        EXPECT_FALSE(action->isEnabled());
        action->trigger();
    }
    EXPECT_TRUE(saveKinds.empty()) << "no save dialog was shown";

    Fresh();
    Load(Fixture("window_loco.chk"));
    for (QAction* action : form->Image1->actions().mid(0, 4)) EXPECT_TRUE(action->isEnabled());
    Save(form->SavePlotAction, std::nullopt);  // cancelled: nothing happens
    Save(form->ExportCurvesAction, std::nullopt);
    Save(form->SaveChartAction, std::nullopt);
    // Each request was recorded although it was cancelled, so this checks that every action asks
    // for its own kind of file.
    EXPECT_EQ(saveKinds, (std::vector{TForm1::SaveKind::Plot, TForm1::SaveKind::Curves, TForm1::SaveKind::Chart}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(WindowExtrasTest, ExportsWriteTheSameFilesAsRolvegaCli) {
    // Force and Speed go into the window's boxes, and CliOptions must ask the command for the same
    // scales. They may be left out where the boxes hold 300 and 125, and for the CSV files, which
    // do not depend on the scales: one case sets 10 and 20 and still expects the command's plain
    // output.
    struct Case {
        const char* Title;
        QStringList Files;
        const char* Force;  // the window's scale boxes
        const char* Speed;
        bool Curves;
        const char* Name;
        QStringList CliOptions;
    };
    const QStringList train = {Example("loco_ep3000.chk"), Example("coach_passenger.chk"),
                               Example("wagon_freight.chk")};
    // The suffix in plot.PNG is in capitals to show that the format is found whatever the case of
    // its letters.
    const Case cases[] = {
        {"PNG of a train", train, "300", "125", false, "plot.png", {"--bare"}},
        {"PNG with other scales", {Example("shunter_dumb.chk")}, "100", "50", false, "plot.PNG",
         {"--bare", "--force-scale", "100", "--speed-scale", "50"}},
        {"SVG", train, "450", "150", false, "plot.svg", {"--bare", "--force-scale", "450", "--speed-scale", "150"}},
        {"CSV of a train", train, "300", "125", true, "curves.csv", {}},
        {"CSV whatever the scales", {Example("shunter_dumb.chk")}, "10", "20", true, "curves.csv", {}},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        form->Edit1->setText(QString::fromUtf8(c.Force));
        form->Edit2->setText(QString::fromUtf8(c.Speed));
        // The random source where a fresh rolvega-cli starts it, so both draw the same adhesion scatter.
        ReseedRandom(ProcessStartSeed);
        ASSERT_TRUE(form->LoadFiles(c.Files));
        // The prefixes keep the two results apart in one folder. Cases may share a name, since
        // both files are written anew and read before the next case starts.
        const QString mine = folder.filePath(QStringLiteral("window-") + QString::fromUtf8(c.Name));
        Save(c.Curves ? form->ExportCurvesAction : form->SavePlotAction, mine);
        ASSERT_TRUE(reports.empty()) << reports[0].Text.toStdString();
        EXPECT_EQ(form->StatusLine->text(),
                  (c.Curves ? QStringLiteral("Curves written to ") : QStringLiteral("Plot saved to ")) + mine);

        const QString theirs = folder.filePath(QStringLiteral("cli-") + QString::fromUtf8(c.Name));
        const ProcessRun run = RunCli(QStringList{c.Curves ? QStringLiteral("curves") : QStringLiteral("plot")} +
                                      c.Files + QStringList{QStringLiteral("-o"), theirs} + c.CliOptions);
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        const QByteArray written = ReadAll(mine);
        // Stops the test before two unreadable files could compare as equal.
        ASSERT_FALSE(written.isEmpty());
        if (QString::fromUtf8(c.Name).endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            const QImage picture = QImage::fromData(written, "PNG");
            EXPECT_EQ(picture.size(), QSize(945, 521));
            // PNG files are compared by their pixels; the other formats have to agree byte for
            // byte.
            EXPECT_EQ(DifferingPixels(picture, QImage(theirs)), 0);
        } else {
            const QByteArray expected = ReadAll(theirs);
            // Covers what the comparison by lines cannot tell, such as a line break at the end of
            // only one file.
            EXPECT_EQ(written.size(), expected.size());
            EXPECT_EQ(FirstDifferingLine(written, expected), "") << "byte for byte";
        }
    }
}

// The fields of a vehicle that a plot run writes or moves.
auto RunState(const TMoverParameters& v) {
    // make_tuple copies the values, so a state taken before an export stays as it was and can be
    // compared with == afterwards. A field that a plot run newly changes has to be added here, or
    // the tests will not notice an export changing it. The braces in int{} accept only types that
    // fit an int without loss.
    return std::make_tuple(v.Velocity, v.SpeedKmh, v.WheelRps, v.MainSwitchOn, v.DirectionLever, v.SwitchingTimer,
                           v.LineVoltage, v.TrackGeometry.GeometryLength, v.TrackData.Friction,
                           int{v.MainControllerPosition}, int{v.MainPositionReached},
                           int{v.SecondaryControllerPosition}, int{v.SecondaryPositionReached}, v.OverloadTripped,
                           v.MotorCurrentNow, v.MotorVoltage, v.TractiveForce, v.NetForce, v.ResistanceForce,
                           v.MotorRevs, v.WheelSlip, int{v.CueBits});
}

TEST_F(WindowExtrasTest, RolvegaCliBarePictureHoldsTheWindowsImageAndItsChartTheWindowsTrain) {
    const QStringList train = {Example("loco_ep3000.chk"), Example("wagon_freight.chk")};
    struct Case {
        const char* Force;
        const char* Speed;
    };
    // The second and third pairs differ from the scales of the first, so a command or window that
    // ignored its scales would be found out.
    const Case cases[] = {{"300", "125"}, {"100", "50"}, {"1000", "300"}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Force) + " kN, " + c.Speed + " km/h");
        Fresh();
        // The random source where a fresh rolvega-cli starts it: the window's
        // plot run draws the same adhesion scatter as the command's.
        ReseedRandom(ProcessStartSeed);
        form->Edit1->setText(QString::fromUtf8(c.Force));
        form->Edit2->setText(QString::fromUtf8(c.Speed));
        ASSERT_TRUE(form->LoadFiles(train));
        Plot();
        // A converted copy of what the window shows after its plot run, taken before anything else
        // is drawn.
        const QImage window = form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
        const QStringList scales = {"--force-scale", QString::fromUtf8(c.Force), "--speed-scale", QString::fromUtf8(c.Speed)};

        const QString bare = folder.filePath(QStringLiteral("bare.png"));
        // The file name is the same in each case, so a failed run must stop the test; otherwise
        // the picture of the case before would be compared.
        ASSERT_EQ(RunCli(QStringList{"plot", "--bare"} + train + QStringList{"-o", bare} + scales).Exit, 0);
        EXPECT_EQ(DifferingPixels(QImage(bare), window), 0);

        // The chart is drawn from the plot run's points, not from the picture:
        // rolvega-cli's is the chart of the window's train.
        const QString chart = folder.filePath(QStringLiteral("chart.png"));
        ASSERT_EQ(RunCli(QStringList{"plot"} + train + QStringList{"-o", chart} + scales).Exit, 0);
        std::vector<VehicleSlot> copies;
        std::vector<TMoverParameters*> further;
        // Copies of the vehicles as the plot run left them, so the rendering works on its own
        // objects. copies owns them, and further gets a pointer to the second vehicle alone
        // because the first is passed separately.
        copies.push_back(std::make_unique<TMoverParameters>(*form->DrivingVehicle));
        copies.push_back(std::make_unique<TMoverParameters>(*form->Vehicles[1]));
        further.push_back(copies.back().get());
        std::vector<std::string> notes;
        std::string error;
        // The scales come from the texts of the case; the force goes from kN to a thousand times
        // that, so "100" is passed as 100000.
        const QByteArray here = RenderChart(ChartFormat::Png, 1, PdfPage::A4, QString::fromUtf8(c.Force).toDouble() * 1000.0,
                                            QString::fromUtf8(c.Speed).toDouble(), *copies.front(), further,
                                            MakePlotDefaults(), notes, error);
        // An empty result means that the rendering failed, and error then gives the reason.
        ASSERT_FALSE(here.isEmpty()) << error;
        EXPECT_EQ(DifferingPixels(QImage(chart), QImage::fromData(here, "PNG")), 0);
    }
}

TEST_F(WindowExtrasTest, ExportsLeaveTheWindowAsItWas) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // During loading, and after a plot run.
    for (const bool plotted : {false, true}) {
        SCOPED_TRACE(plotted ? "after a plot run" : "while loading");
        Fresh();
        Load(Example("loco_ep3000.chk"));
        Load(Example("wagon_freight.chk"));
        if (plotted) Plot();
        // The state is taken after the plot run, if there was one, and before the first export, so
        // any change found later comes from the exports.
        const auto driving = RunState(*form->DrivingVehicle);
        const auto wagon = RunState(*form->Vehicles[1]);
        const std::int32_t count = form->VehicleCount;
        const QString caption = form->Label1->text();
        const QString fmax = form->LabelFmax->text();
        // copy() makes an image of its own, which later drawing into the window's picture cannot
        // alter; without a plot run an empty image takes its place and is not compared.
        const QImage picture = form->Image1->HasPicture() ? form->Image1->Picture().copy() : QImage();

        Save(form->SavePlotAction, folder.filePath(QStringLiteral("plot.png")));
        Save(form->SavePlotAction, folder.filePath(QStringLiteral("plot.svg")));
        Save(form->ExportCurvesAction, folder.filePath(QStringLiteral("curves.csv")));
        ASSERT_TRUE(reports.empty()) << reports[0].Text.toStdString();

        EXPECT_EQ(RunState(*form->DrivingVehicle), driving);
        EXPECT_EQ(RunState(*form->Vehicles[1]), wagon);
        EXPECT_EQ(form->VehicleCount, count) << "an export is not a plot run: the count is not converted";
        EXPECT_EQ(form->Button1->isEnabled(), !plotted) << "an export does not end loading";
        EXPECT_TRUE(form->BStart->isEnabled());
        EXPECT_EQ(form->Label1->text(), caption);
        EXPECT_EQ(form->LabelFmax->text(), fmax);
        EXPECT_EQ(form->Image1->HasPicture(), plotted);
        if (plotted) {
            EXPECT_EQ(DifferingPixels(form->Image1->Picture(), picture), 0);
        }
    }
    // Loading goes on after an export as before.
    Fresh();
    // Loads one vehicle, exports, then loads another: the second must be added behind the first,
    // which a count changed or a caption cleared by the export would prevent.
    Load(Fixture("window_loco.chk"));
    Save(form->ExportCurvesAction, folder.filePath(QStringLiteral("curves.csv")));
    Load(Fixture("window_wagon.chk"));
    EXPECT_EQ(form->VehicleCount, 2);
    EXPECT_EQ(form->Label1->text(), " window_loco window_wagon");
}

TEST_F(WindowExtrasTest, ExportFailuresAreReportedAndLeaveNoFileBehind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kept = folder.filePath(QStringLiteral("kept.png"));
    const QString taken = folder.filePath(QStringLiteral("taken.csv"));
    // A folder already has the name that the export is given, so the file cannot be opened for
    // writing.
    ASSERT_TRUE(QDir().mkdir(taken));
    {
        // The inner block closes the file at its end, so "old" has reached the disk before an
        // export is tried on it.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Words is the part of the message that has to appear; the rest, such as the path, is not
    // checked.
    struct Case {
        const char* Title;
        const char* Force;
        bool Curves;
        QString Name;
        QMessageBox::Icon Icon;
        const char* Words;
    };
    // The last case fails in the drawing and not in the writing, and it names a file that exists,
    // so the old content must outlast an export that never had a picture to write.
    const Case cases[] = {
        {"missing folder", "300", false, folder.filePath(QStringLiteral("no/such/plot.png")), QMessageBox::Critical,
         "Cannot write \""},
        {"a folder as the file", "300", true, taken, QMessageBox::Critical, "Cannot write \""},
        {"force scale 0", "0", false, kept, QMessageBox::Critical,
         "The plot cannot be drawn: Division by zero: the force scale is 0 kN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        form->Edit1->setText(QString::fromUtf8(c.Force));
        Load(Fixture("window_loco.chk"));
        // Read after loading, so it holds the text about the vehicle; an export that wrongly
        // reported success would replace it.
        const QString status = form->StatusLine->text();
        Save(c.Curves ? form->ExportCurvesAction : form->SavePlotAction, c.Name);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].Icon, c.Icon);
        EXPECT_TRUE(reports[0].Text.contains(QString::fromUtf8(c.Words))) << reports[0].Text.toStdString();
        EXPECT_EQ(form->StatusLine->text(), status) << "nothing was written";
        // The vehicle is still loaded after the failure, so the user can try the export again.
        EXPECT_EQ(form->VehicleCount, 1);
    }
    // Checked after all cases: the file named in the failed drawing still has the bytes written at
    // the start.
    EXPECT_EQ(ReadAll(kept), QByteArray("old"));
    // The list is sorted by name and holds just the two entries made by the test, so neither a
    // half-written file nor the missing folder "no" was created.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{"kept.png", "taken.csv"}));
}

}  // namespace
