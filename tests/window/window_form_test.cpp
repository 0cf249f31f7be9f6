// The main window: layout, Load with its phases and captions, the split of
// the chosen file name, the reports of what cannot be loaded, the pointer
// readout and Close.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "tests/window/window_test_support.h"

namespace {

// One expected control. Name is the object name used for the lookup, and Geometry is in the
// parent's coordinates, so the entry for Label1 at (8, 1) counts from the corner of Panel1, not
// from the client area.
struct Place {
    const char* Name;
    QRect Geometry;
    const char* Text;  // caption or start text; nullptr for none
};

TEST_F(FormTest, ControlsStandAtTheirPlacesWithTheirStartTexts) {
    const Place places[] = {
        {"Button1", {8, 8, 75, 25}, "Load"},
        {"Button2", {744, 8, 75, 25}, "Close"},
        {"BStart", {184, 8, 57, 25}, "StartPlot"},
        {"Panel1", {8, 40, 809, 25}, "  "},
        {"Label1", {8, 1, 47, 13}, "TypeName"},
        {"LabelFmax", {8, 80, 25, 13}, "Fmax"},
        {"Edit1", {48, 72, 33, 21}, "300"},
        {"LabelXMouse", {352, 80, 65, 13}, "LabelXMouse"},
        {"LabelYMouse", {464, 80, 65, 13}, "LabelYMouse"},
        {"Image1", {8, 96, 945, 521}, nullptr},
        {"Label2", {8, 624, 15, 13}, "0.0"},
        {"Edit2", {864, 616, 33, 21}, "125"},
        {"LabelVmax", {920, 624, 26, 13}, "Vmax"},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.Name);
        auto* control = form->findChild<QWidget*>(QString::fromUtf8(place.Name));
        // ASSERT rather than EXPECT: the lines below dereference control, so a missing name has to
        // end the test here.
        ASSERT_NE(control, nullptr);
        auto* label = qobject_cast<QLabel*>(control);
        if (label) {
            // A label sizes itself to its caption, never below its laid-out size.
            EXPECT_EQ(control->pos(), place.Geometry.topLeft());
            // expandedTo takes the larger value for width and height separately. A caption 60 wide
            // and 13 high in a 47 by 13 place must therefore give 60 by 13, which keeps the check
            // independent of the font's exact metrics.
            EXPECT_EQ(control->size(), label->sizeHint().expandedTo(place.Geometry.size()));
        } else {
            EXPECT_EQ(control->geometry(), place.Geometry);
        }
        // A null Text skips the caption check and so also the failure for unknown kinds of control
        // below. Image1 needs this, while the blanks of Panel1 are compared like other text.
        if (!place.Text) continue;
        if (label) {
            EXPECT_EQ(label->text(), QString::fromUtf8(place.Text));
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(place.Text));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(place.Text));
        } else {
            ADD_FAILURE() << "unexpected kind of control";
        }
    }
    EXPECT_EQ(form->Label1->parentWidget(), form->Panel1);
    // Every control lies inside the client area.
    for (QWidget* child : form->Client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only direct children are visited because their geometry shares the coordinates of
        // Client's rect. Label1 lies inside Panel1, so its position could not be compared with
        // that rect.
        EXPECT_TRUE(form->Client->rect().contains(child->geometry())) << child->objectName().toStdString();
    }
}

TEST_F(FormTest, WindowTitlesSizeAndFonts) {
    EXPECT_EQ(form->windowTitle(), "Rolvega");
    EXPECT_EQ(QApplication::applicationDisplayName(), "Rolvega TEST");
    EXPECT_EQ(form->Client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight)) << "the client area's size";
    EXPECT_EQ(form->Image1->size(), QSize(945, 521));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->Label1->font().pixelSize(), 11);
    // The type-name label uses a narrower face than the rest of the window.
    const QString wide = QStringLiteral("lokomotywa wagon");
    EXPECT_LT(QFontMetrics(form->Label1->font()).horizontalAdvance(wide),
              QFontMetrics(form->font()).horizontalAdvance(wide));
    // Without mouse tracking Qt delivers move events only while a button is held, and the pointer
    // readout would stand still on a plain move.
    EXPECT_TRUE(form->Image1->hasMouseTracking());
}

TEST_F(FormTest, TabOrderRunsLoadCloseStartPlotForceSpeed) {
    // Button1 stands at both ends so that the last step also checks that the chain wraps from
    // Edit2 back to the start.
    const std::vector<QWidget*> expected = {form->Button1, form->Button2, form->BStart, form->Edit1, form->Edit2,
                                            form->Button1};
    QWidget* widget = form->Button1;
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // The focus chain also holds widgets that Tab does not stop at, so the walk steps over
        // those without the TabFocus bit. Only the policy is looked at, not whether the widget is
        // enabled, so BStart counts although it is disabled before the first Load.
        do {
            widget = widget->nextInFocusChain();
        } while (!(widget->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(widget, expected[i]) << "position " << i << ": " << widget->objectName().toStdString();
    }
    EXPECT_EQ(form->Panel1->focusPolicy(), Qt::NoFocus);
}

TEST(SplitChosenFile, FolderAndTypeName) {
    struct Case {
        const char* Name;
        const char* Directory;
        const char* TypeName;
    };
    // The cases pin these rules: the folder runs up to and including the last slash or backslash,
    // whichever comes later, and the type name is what precedes ".chk" in the file part. The match
    // is case-sensitive, so X.CHK gives an empty name, as does a file without ".chk"; a.chk.txt
    // gives "a".
    const Case cases[] = {
        {R"(C:\cars\loco1.chk)", R"(C:\cars\)", "loco1"},
        {R"(C:\cars\wagon1.chk)", R"(C:\cars\)", "wagon1"},
        {"/home/user/cars/loco1.chk", "/home/user/cars/", "loco1"},
        {R"(/home/user\mixed/loco1.chk)", R"(/home/user\mixed/)", "loco1"},
        {R"(C:\cars/linux\x.chk)", R"(C:\cars/linux\)", "x"},
        {"/data/a.chk.txt", "/data/", "a"},
        {"/data/X.CHK", "/data/", ""},
        {"/data/loco1", "/data/", ""},
        {"/data/.chk", "/data/", ""},
        {"loco1.chk", "", "loco1"},
        {"/data/", "/data/", ""},
        {"", "", ""},
        {"/data.chk/loco", "/data.chk/", ""},  // only the file part counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ChosenFile chosen = SplitChosenFile(c.Name);
        EXPECT_EQ(chosen.Directory, c.Directory);
        EXPECT_EQ(chosen.TypeName, c.TypeName);
    }
}

TEST_F(FormTest, ThreePhasesOfLoading) {
    // Nothing loaded.
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_FALSE(form->BStart->isEnabled());
    // Runs before any vehicle is loaded; the count and the picture checked next must be untouched
    // by it.
    Plot();  // disabled: nothing happens
    EXPECT_EQ(form->VehicleCount, 0);
    EXPECT_FALSE(form->Image1->HasPicture());

    // Loading.
    Load(Fixture("window_loco.chk"));
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->BStart->isEnabled());
    EXPECT_EQ(form->VehicleCount, 1);
    EXPECT_EQ(form->DrivingVehicle->Name, "lokomotywa");
    EXPECT_EQ(form->DrivingVehicle->TypeName, "window_loco");
    Load(Fixture("window_wagon.chk"));
    EXPECT_EQ(form->VehicleCount, 2);
    // Slot 1 holds the first further vehicle, as the driving vehicle has its own pointer. The
    // ASSERT guards the dereferences that follow.
    ASSERT_TRUE(form->Vehicles[1]);
    EXPECT_EQ(form->Vehicles[1]->Name, "wagon");
    EXPECT_EQ(form->Vehicles[1]->CabSide, 1);

    // Closed for loading by the first plot run; plotting stays possible.
    Plot();
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_TRUE(form->BStart->isEnabled());
    // Two vehicles were loaded, so the count drops from 2 to 1. Code that uses VehicleCount has to
    // know on which side of the first plot run it stands.
    EXPECT_EQ(form->VehicleCount, 1) << "from the first run on it counts the further vehicles";
    Plot();
    EXPECT_EQ(form->VehicleCount, 1) << "lowered once only";
    Load(Fixture("window_wagon.chk"));
    // The two earlier Loads opened one dialog each. A count still at 2 shows that the third
    // attempt never got as far as asking for a file.
    EXPECT_EQ(dialogsShown, 2) << "Load is disabled";
    EXPECT_TRUE(reports.empty());
}

TEST_F(FormTest, CaptionsOfSuccessAndFailure) {
    struct Case {
        const char* Title;
        std::vector<QString> Files;
        QString Caption;
        bool LoadEnabled;
        bool StartEnabled;
        int Count;
    };
    const QString missing = QDir::temp().absoluteFilePath(QStringLiteral("no_such_vehicle.chk"));
    // Each accepted file adds a blank and its type name to the caption, while a rejected one
    // replaces the whole caption with two numbers and disables Load. StartPlot then depends on
    // what was loaded before: it stays enabled after a failed second file, but not after a failed
    // first one.
    const Case cases[] = {
        {"first vehicle", {Fixture("window_loco.chk")}, " window_loco", true, true, 1},
        {"second vehicle appends", {Fixture("window_loco.chk"), Fixture("window_wagon.chk")},
         " window_loco window_wagon", true, true, 2},
        {"missing file first", {missing}, "-8 0", false, false, 0},
        {"missing file second", {Fixture("window_loco.chk"), missing}, "-8 0", false, true, 1},
        {"malformed mass on line 2", {Fixture("window_bad_value.chk")}, "3 2", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // Needed for every case, since a rejected file leaves Load disabled and the caption and
        // count would carry over into the next one.
        Fresh();
        for (const QString& file : c.Files) Load(file);
        EXPECT_EQ(form->Label1->text(), c.Caption);
        EXPECT_EQ(form->Button1->isEnabled(), c.LoadEnabled);
        EXPECT_EQ(form->BStart->isEnabled(), c.StartEnabled);
        EXPECT_EQ(form->VehicleCount, c.Count);
        EXPECT_TRUE(reports.empty()) << "a rejected file shows no message box";
    }
}

TEST_F(FormTest, FailedSecondLoadKeepsItsRecordUncountedAndOutOfThePlot) {
    Load(Fixture("window_loco.chk"));
    Load(Fixture("window_wagon.chk"));
    Load(QStringLiteral("/nonexistent/folder/wagon2.chk"));
    EXPECT_EQ(form->Label1->text(), "-8 0");
    // The driving vehicle and the wagon make 2. The failed vehicle sits in slot 2 but is not
    // counted, and after the first plot run the count of 1 covers slot 1 alone.
    EXPECT_EQ(form->VehicleCount, 2);
    ASSERT_TRUE(form->Vehicles[2]) << "the failed record stays in its slot";
    EXPECT_EQ(form->Vehicles[2]->TypeName, "wagon2");
    Plot();
    EXPECT_EQ(form->VehicleCount, 1);
    // The wagon in slot 1 ran through the resistance sweep; the failed one did not.
    EXPECT_GT(form->Vehicles[1]->SpeedKmh, 0.0);
    // A speed still at zero shows that the sweep never reached this record, in contrast to the
    // wagon above.
    EXPECT_EQ(form->Vehicles[2]->SpeedKmh, 0.0);
}

TEST_F(FormTest, ScaleLabelsFollowTheBoxes) {
    struct Case {
        const char* Force;
        const char* Speed;
        double ForceScale;
        double SpeedScale;
        const char* Fmax;
        const char* Vmax;
    };
    // The force box is in kN and ForceScale in N, so 300 becomes 300000. The last row gives 3e9 N,
    // beyond a 32-bit integer, so the product must not be formed in one. Zero and negative numbers
    // are accepted as scales.
    const Case cases[] = {
        {"300", "125", 300000, 125, "300 kN", "125 km/h"},
        {"200", "80", 200000, 80, "200 kN", "80 km/h"},
        {" 50", "$10", 50000, 16, "50 kN", "16 km/h"},  // leading blanks and hex digits are whole numbers
        {"0", "0", 0, 0, "0 kN", "0 km/h"},
        {"-100", "-5", -100000, -5, "-100 kN", "-4 km/h"},  // integer part of -5 + 0.1
        {"3000000", "2147483647", 3e9, 2147483647, "3000000 kN", "2147483647 km/h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Force + std::string(" / ") + c.Speed);
        Fresh();
        form->Edit1->setText(QString::fromUtf8(c.Force));
        form->Edit2->setText(QString::fromUtf8(c.Speed));
        // The boxes are read as part of Load, so they have to be filled before it; setting their
        // text alone is not what this test relies on.
        Load(Fixture("window_loco.chk"));
        EXPECT_EQ(form->ForceScale, c.ForceScale);
        EXPECT_EQ(form->SpeedScale, c.SpeedScale);
        EXPECT_EQ(form->LabelFmax->text(), c.Fmax);
        EXPECT_EQ(form->LabelVmax->text(), c.Vmax);
        EXPECT_GE(form->LabelVmax->width(), form->LabelVmax->sizeHint().width()) << "the label grows with its text";
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(FormTest, CancelledDialogLoadsNothing) {
    // An empty optional stands for a dialog closed without a choice.
    Load(std::nullopt);
    EXPECT_TRUE(RandomEventsDisabled) << "set before the dialog opens";
    EXPECT_EQ(form->Label1->text(), "TypeName");
    EXPECT_EQ(form->VehicleCount, 0);
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_FALSE(form->BStart->isEnabled());
    EXPECT_TRUE(form->DrivingVehicle->TypeName.empty()) << "the driving vehicle is not created";

    Load(Fixture("window_loco.chk"));
    Load(std::nullopt);
    EXPECT_EQ(form->Label1->text(), " window_loco");
    EXPECT_EQ(form->VehicleCount, 1);
    // Cancelling must leave no record behind, so that slot 1 is still free for the next file.
    EXPECT_FALSE(form->Vehicles[1]) << "the slot stays empty";
    EXPECT_TRUE(reports.empty());
}

TEST_F(FormTest, ThirtyFirstFurtherVehicleIsRefused) {
    Load(Fixture("window_loco.chk"));
    // With the driving vehicle this makes 31, filling slots 1 to 30.
    for (int i = 1; i <= 30; ++i) Load(Fixture("window_wagon.chk"));
    ASSERT_EQ(form->VehicleCount, 31);
    ASSERT_TRUE(reports.empty());
    const QString caption = form->Label1->text();
    const int dialogs = dialogsShown;

    // The refusal has to come before the dialog, which the unchanged dialog count below confirms.
    // Load stays enabled, so the limit is enforced on each click rather than by disabling the
    // button.
    Click(form->Button1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(reports[0].Text.contains("30")) << reports[0].Text.toStdString();
    EXPECT_EQ(dialogsShown, dialogs) << "no dialog is shown";
    EXPECT_EQ(form->VehicleCount, 31);
    EXPECT_EQ(form->Label1->text(), caption);
    EXPECT_TRUE(form->Button1->isEnabled());

    Plot();  // the whole train of 31 vehicles takes part
    // 31 falls to 30 further vehicles, so slot 30 is the last one in the train, and its speed
    // shows that the sweep went to the end.
    EXPECT_EQ(form->VehicleCount, 30);
    EXPECT_GT(form->Vehicles[30]->SpeedKmh, 0.0);
}

TEST_F(FormTest, MalformedTableNumberIsReportedAndLoadCanBeRetried) {
    const QString bad = Fixture("window_bad_table.chk");
    // Unlike a rejected file, a malformed table number shows a message box and leaves Load
    // enabled, with nothing counted.
    Load(bad);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(reports[0].Text.contains(bad)) << reports[0].Text.toStdString();
    EXPECT_TRUE(reports[0].Text.contains("line 6")) << reports[0].Text.toStdString();
    EXPECT_EQ(form->Label1->text(), "") << "cleared for the first vehicle and not set again";
    EXPECT_EQ(form->VehicleCount, 0);
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_FALSE(form->BStart->isEnabled());
    EXPECT_EQ(form->LabelFmax->text(), "Fmax");

    Load(Fixture("window_loco.chk"));  // the same record is initialised again
    EXPECT_EQ(form->Label1->text(), " window_loco");
    EXPECT_EQ(form->VehicleCount, 1);

    Load(bad);  // as a further vehicle: slot 1 is made anew by the next Load
    EXPECT_EQ(reports.size(), 2u);
    // The caption is cleared only when the first vehicle is loaded, so a failure on a further one
    // leaves the earlier names standing.
    EXPECT_EQ(form->Label1->text(), " window_loco");
    EXPECT_EQ(form->VehicleCount, 1);
    Load(Fixture("window_wagon.chk"));
    EXPECT_EQ(form->VehicleCount, 2);
    // The wagon lands in slot 1, where the failed attempt was, because the count had not moved on.
    EXPECT_EQ(form->Vehicles[1]->TypeName, "window_wagon");
    EXPECT_EQ(form->Label1->text(), " window_loco window_wagon");
}

TEST_F(FormTest, ScaleBoxWithoutAWholeNumberIsReportedOnLoad) {
    form->Edit1->setText("3x0");
    Load(Fixture("window_loco.chk"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(reports[0].Text, "The force scale (kN) holds \"3x0\", which is not a whole number.");
    // The vehicle is loaded and counted; the labels keep their old text.
    EXPECT_EQ(form->VehicleCount, 1);
    EXPECT_TRUE(form->BStart->isEnabled());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->LabelFmax->text(), "Fmax");
    EXPECT_EQ(form->LabelVmax->text(), "Vmax");
    // The type name is added to the caption only after the scales were read, so the failure leaves
    // it at the cleared text although the vehicle counts.
    EXPECT_EQ(form->Label1->text(), "");
    EXPECT_EQ(form->ForceScale, 300000.0);

    // The speed box fails after the force box was taken.
    form->Edit1->setText("200");
    form->Edit2->setText("12.5");
    Load(Fixture("window_wagon.chk"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].Text, "The speed scale (km/h) holds \"12.5\", which is not a whole number.");
    EXPECT_EQ(form->VehicleCount, 2);
    // The force scale is stored before the speed box is read, so 200 takes effect while the speed
    // scale keeps its 125. The scale labels wait for both boxes, and LabelFmax still shows its
    // start text.
    EXPECT_EQ(form->ForceScale, 200000.0);
    EXPECT_EQ(form->SpeedScale, 125.0);
    EXPECT_EQ(form->LabelFmax->text(), "Fmax");
}

TEST_F(FormTest, TypeNameCutAtDotChkOpensTheFileOfThatName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(Fixture("window_loco.chk"), folder.filePath(".chk")));
    ASSERT_TRUE(QFile::copy(Fixture("window_wagon.chk"), folder.filePath("a.chk")));

    Load(folder.filePath("X.CHK"));  // empty type name: the file ".chk" is read
    // A blank plus an empty type name gives a single blank, and the next Load appends " a", which
    // makes the two blanks checked below.
    EXPECT_EQ(form->Label1->text(), " ");
    EXPECT_EQ(form->DrivingVehicle->CharacteristicsPath, QFile::encodeName(folder.filePath(".chk")).toStdString());
    Load(folder.filePath("a.chk.txt"));  // type name a: the file a.chk is read
    EXPECT_EQ(form->Label1->text(), "  a");
    // The mass comes from the wagon's data, which proves that a.chk was read, as no file named
    // a.chk.txt exists in the folder.
    EXPECT_EQ(form->Vehicles[1]->Mass, 20000.0);
    EXPECT_EQ(form->VehicleCount, 2);
}

TEST_F(FormTest, PointerReadoutFollowsThePointer) {
    struct Case {
        QPoint At;
        const char* Speed;
        const char* Force;
    };
    // The expected values follow from speed = (x - 2) * 125 / 945 and force = (519 - y) * 300000 /
    // 521, the divisors being the image's width and height. For (758, 259) this gives 756 * 125 /
    // 945 = 100 and 260 * 300000 / 521 = 149712.09, shown without its fraction.
    const Case startScales[] = {
        {{2, 519}, "0", "0"},
        {{758, 259}, "100", "149712"},
        {{947 - 8, 0}, "123", "298848"},
        {{0, 520}, "0", "-575"},  // -0.26 km/h and -575.8 N truncate toward zero
    };
    // Before any plot, with the start scales, from real pointer moves.
    for (const Case& c : startScales) {
        SCOPED_TRACE(c.Speed);
        QTest::mouseMove(form->Image1, c.At);
        EXPECT_EQ(form->LabelXMouse->text(), c.Speed);
        EXPECT_EQ(form->LabelYMouse->text(), c.Force);
    }
    // After a Load the scales in the boxes count.
    form->Edit1->setText("100");
    form->Edit2->setText("250");
    Load(Fixture("window_loco.chk"));
    QTest::mouseMove(form->Image1, QPoint(758, 259));
    // The same point with the new scales: 756 * 250 / 945 = 200, and 260 * 100000 / 521 =
    // 49904.03.
    EXPECT_EQ(form->LabelXMouse->text(), "200");
    EXPECT_EQ(form->LabelYMouse->text(), "49904");
}

TEST_F(FormTest, CloseReleasesTheDrivingVehicleAndClosesTheWindow) {
    Load(Fixture("window_loco.chk"));
    Load(Fixture("window_wagon.chk"));
    ASSERT_TRUE(form->isVisible());
    Click(form->Button2);
    EXPECT_FALSE(form->DrivingVehicle);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Vehicles[1]) << "the further vehicles live until the program ends";
    // Called directly instead of through the button, so that the handler itself has to cope with
    // the driving vehicle being gone.
    form->BStartClick();  // nothing left to plot: no effect
    EXPECT_TRUE(reports.empty());
}

}  // namespace
