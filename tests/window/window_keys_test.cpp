// The window from the keyboard and its small comforts: every shortcut through
// the real TForm1, Enter in a scale box, the scale boxes' errors in words, the
// file dialog's folder, a refused drop explained, and New train.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "tests/window/window_test_support.h"

namespace {

// Adds to FormTest what typed keys need: an active window, and a save chooser that notes what was
// asked for and answers as a cancelled dialog would.
class KeysTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        saveKinds.clear();
        // The chooser gives back no choice, so a test sees which dialog a key asked for without
        // naming a target file.
        form->SetSaveChooser([this](const SaveRequest& request) -> std::optional<SaveChoice> {
            saveKinds.push_back(request.Kind);
            return std::nullopt;
        });
        // Shortcuts and focus depend on the active window. If the wait fails, the ASSERT ends
        // SetUp and GoogleTest skips the test body.
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    /// Types keys where the focus is, as a user would.
    void Type(const QKeySequence& keys) {
        // An earlier step may have moved activation elsewhere, for example to a popup, so it is
        // restored before typing. A failed ASSERT here leaves only Type; the calling test goes on.
        if (QApplication::activeWindow() != form.get()) {
            QApplication::setActiveWindow(form.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        // focusWidget is null when nothing has the focus; the keys then go to the form itself.
        QWidget* focus = QApplication::focusWidget();
        QTest::keySequence(focus ? focus : form.get(), keys);
    }
    std::vector<TForm1::SaveKind> saveKinds;
};

// One long scenario: each step starts from the state the step before left, so the order matters.
// Loading enables the save keys, plotting ends loading, and Ctrl+Q has to come last because it
// closes the window.
TEST_F(KeysTest, EveryActionHasItsKey) {
    // Ctrl+O is Load, with its dialog.
    choices.push_back(Fixture("window_loco.chk"));
    Type(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(form->VehicleCount, 1);

    // Ctrl+S (the chart) and Ctrl+E (the curves) open the save dialogs of the plot's menu.
    Type(QKeySequence(Qt::CTRL | Qt::Key_S));
    Type(QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(saveKinds, (std::vector{TForm1::SaveKind::Chart, TForm1::SaveKind::Curves}));

    // Enter in a scale box plots.
    form->Edit2->setFocus();
    // 100 differs from the start value 125, so the label below can only come from this plot.
    form->Edit2->setText("100");
    QTest::keyClick(form->Edit2, Qt::Key_Return);
    EXPECT_TRUE(form->Image1->HasPicture());
    EXPECT_EQ(form->LabelVmax->text(), "100 km/h");
    EXPECT_FALSE(form->Button1->isEnabled());

    // F5 reloads and plots.
    form->Image1->Clear();
    // The image was cleared just before, so a picture here proves that F5 plotted and did not
    // merely reload.
    Type(QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(form->Image1->HasPicture());
    EXPECT_TRUE(form->StatusLine->text().startsWith("Reloaded and plotted at "))
        << form->StatusLine->text().toStdString();

    // Ctrl+O while Load is disabled does nothing.
    Type(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(dialogsShown, 1);

    // Shift+F10 opens the plot's menu.
    QList<QAction*> offered;  // the actions of the menu that opened
    // A menu that runs its own event loop would keep Type from returning. The zero-interval timer
    // fires inside such a loop, notes the actions and closes the menu.
    QTimer closer;            // closes the menu once it is open
    QObject::connect(&closer, &QTimer::timeout, [&offered, &closer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // No popup yet: the timer repeats, so the next timeout looks again.
        if (!menu) return;
        offered = menu->actions();
        menu->close();
        closer.stop();
    });
    closer.start(0);
    Type(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    // Needed when no menu opened; otherwise the timer would go on and close a later popup.
    closer.stop();
    EXPECT_TRUE(offered.contains(form->ReloadAction));
    EXPECT_TRUE(offered.contains(form->SavePlotAction));

    // Ctrl+N starts a new train; Ctrl+Q closes.
    Type(QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->VehicleCount, 0);
    Type(QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->DrivingVehicle);
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, EnterInAScaleBoxPlotsOnlyWhenStartPlotCan) {
    // Return is the main key and Enter the one on the keypad; this test uses both, on the same
    // box.
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_FALSE(form->Image1->HasPicture()) << "nothing loaded";
    Load(Fixture("window_loco.chk"));
    form->Edit1->setText("4x0");
    QTest::keyClick(form->Edit1, Qt::Key_Enter);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Text, "The force scale (kN) holds \"4x0\", which is not a whole number.");
    form->Edit1->setText("400");
    QTest::keyClick(form->Edit1, Qt::Key_Enter);
    EXPECT_EQ(form->LabelFmax->text(), "400 kN");
    // Still the one report from "4x0": the corrected value plotted without a new message.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(KeysTest, PlotTakesFocusByClickButStaysOutOfTheTabOrder) {
    // ClickFocus leaves the widget out of Tab's round, while a click still gives it the focus.
    EXPECT_EQ(form->Image1->focusPolicy(), Qt::ClickFocus);
    QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(form->Image1->hasFocus());
}

TEST_F(KeysTest, FileDialogOpensInTheFolderOfTheLastFileChosen) {
    // The macro ends in a separator, since file names are appended to it directly elsewhere;
    // cleanPath removes it so that the two paths compare equal.
    const QString samples = QDir::cleanPath(QStringLiteral(ROLVEGA_EXAMPLES));
    EXPECT_EQ(QDir::cleanPath(form->DialogFolder()), samples) << "at first: the sample vehicles";
    Load(Fixture("window_loco.chk"));
    EXPECT_EQ(form->DialogFolder(), QFileInfo(Fixture("window_loco.chk")).absolutePath());
    Load(std::nullopt);  // a cancelled dialog changes nothing
    EXPECT_EQ(form->DialogFolder(), QFileInfo(Fixture("window_loco.chk")).absolutePath());
    Load(QStringLiteral("/nonexistent/folder/wagon2.chk"));  // chosen, if not loaded
    EXPECT_EQ(form->DialogFolder(), "/nonexistent/folder");
    form->NewTrain();
    EXPECT_EQ(form->DialogFolder(), "/nonexistent/folder") << "kept for the whole run";
}

TEST_F(KeysTest, DropAfterPlottingSaysWhyItIsRefused) {
    Load(Fixture("window_loco.chk"));
    Plot();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Fixture("window_wagon.chk"))});
    // The event only points to the mime data, so mime is declared first and outlives it.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(form->StatusLine->text().contains("loading has ended")) << form->StatusLine->text().toStdString();
    EXPECT_TRUE(form->StatusLine->text().contains("Ctrl+N")) << form->StatusLine->text().toStdString();
    // Plotting turned the count of 1 into 0, so 0 here means one vehicle and not an empty train.
    // An accepted drop would have changed it.
    EXPECT_EQ(form->VehicleCount, 0);
}

TEST_F(KeysTest, NewTrainReturnsToTheStateOfAFreshStart) {
    // After a plot, after a failed load, and while loading.
    struct Case {
        const char* Title;
        std::vector<QString> Files;
        bool Plot;
    };
    const Case cases[] = {
        {"after a plot", {Fixture("window_loco.chk"), Fixture("window_wagon.chk")}, true},
        {"after a failed load", {Fixture("window_loco.chk"), Fixture("window_bad_value.chk")}, false},
        {"while loading", {Fixture("window_loco.chk")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        // A second, untouched window supplies the expected label texts and tool tips, so the test
        // need not repeat them.
        TForm1 start;  // what a fresh window shows
        // Both scales leave their start values of 300 and 125, so that the reset checked below is
        // a real change.
        form->Edit1->setText("200");
        form->Edit2->setText("80");
        for (const QString& file : c.Files) Load(file);
        if (c.Plot) Plot();
        form->Image1MouseMove(100, 100);
        form->NewTrainAction->trigger();

        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_FALSE(form->BStart->isEnabled());
        for (QAction* action : {form->SavePlotAction, form->ExportCurvesAction, form->ReloadAction}) {
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        }
        for (const char* name : {"Label1", "LabelFmax", "LabelVmax", "LabelXMouse", "LabelYMouse", "StatusLine"}) {
            SCOPED_TRACE(name);
            const auto* mine = form->findChild<QLabel*>(QString::fromUtf8(name));
            const auto* fresh = start.findChild<QLabel*>(QString::fromUtf8(name));
            EXPECT_EQ(mine->text(), fresh->text());
            EXPECT_EQ(mine->toolTip(), fresh->toolTip());
        }
        EXPECT_EQ(form->Edit1->text(), "300");
        EXPECT_EQ(form->Edit2->text(), "125");
        // The box holds kN and the field holds N: 300 becomes 300000. The speed scale stays in
        // km/h.
        EXPECT_EQ(form->ForceScale, 300000.0);
        EXPECT_EQ(form->SpeedScale, 125.0);
        EXPECT_FALSE(form->Image1->HasPicture());
        EXPECT_EQ(form->VehicleCount, 0);
        ASSERT_TRUE(form->DrivingVehicle);
        EXPECT_TRUE(form->DrivingVehicle->TypeName.empty()) << "a zero-filled record";
        for (const VehicleSlot& slot : form->Vehicles) EXPECT_FALSE(slot);
        EXPECT_TRUE(form->TrainFiles().isEmpty());

        // And it works as a fresh window does: the shunter drives now.
        Load(QStringLiteral(ROLVEGA_EXAMPLES "shunter_dumb.chk"));
        // Exactly one name: nothing of the earlier train's label is left in front of it.
        EXPECT_EQ(form->Label1->text(), " shunter_dumb");
        EXPECT_EQ(form->VehicleCount, 1);
        EXPECT_EQ(form->DrivingVehicle->Name, "lokomotywa");
        Load(Fixture("window_wagon.chk"));
        EXPECT_EQ(form->Vehicles[1]->Name, "wagon");
        Plot();
        // Two vehicles give a count of 2, which the first plot lowers to 1. Had New train kept the
        // mark of an earlier conversion, the count would stay 2.
        EXPECT_EQ(form->VehicleCount, 1) << "converted again on the new train's first run";
        EXPECT_TRUE(form->Image1->HasPicture());
        EXPECT_EQ(form->LabelFmax->text(), "300 kN");
    }
    EXPECT_TRUE(reports.empty());
}

}  // namespace
