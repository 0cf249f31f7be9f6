// The menu bar: its four menus hold every action of the plot's menu and of
// the keys, with the keys shown; its items do what the buttons and the
// plot's menu do; Help shows the built-in documents and About the version
// that rolvega --version prints.
#include <QAction>
#include <QMenu>
#include <QTextBrowser>

#include <set>

#include "tests/window/process_run.h"
#include "tests/window/window_test_support.h"
#include "window/help_window.h"
#include "window/menu_bar.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

class MenuTest : public FormTest {
protected:
    /// Every action of the menu bar's menus, separators left out.
    std::set<QAction*> MenuActions() const {
        std::set<QAction*> actions;
        for (QMenu* menu : Menus()) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) actions.insert(action);
            }
        }
        return actions;
    }
    std::vector<QMenu*> Menus() const {
        const TMenuBar& bar = *form->MenuBar;
        return {bar.FileMenu, bar.ViewMenu, bar.TrainMenu, bar.HelpMenu};
    }
};

TEST_F(MenuTest, FourMenusAboveTheClientAreaWhoseControlsKeepTheirPlaces) {
    ASSERT_NE(form->MenuBar, nullptr);
    QStringList titles;
    for (QAction* action : form->MenuBar->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Train", "&Help"}));
    EXPECT_TRUE(form->MenuBar->isVisible());
    EXPECT_LT(form->MenuBar->geometry().bottom(), form->Client->mapTo(form.get(), QPoint(0, 0)).y())
        << "above the client area";
    EXPECT_EQ(form->Client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
    EXPECT_EQ(form->Button1->parentWidget(), form->Client);
    EXPECT_EQ(form->Button1->pos(), QPoint(8, 8));
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 96, 945, 521));
}

TEST_F(MenuTest, EveryActionOfThePlotMenuAndEveryKeyIsInAMenuWithItsKeyShown) {
    const std::set<QAction*> inMenus = MenuActions();
    for (QAction* action : form->Image1->actions()) {
        if (action->isSeparator()) continue;
        EXPECT_TRUE(inMenus.count(action)) << action->text().toStdString();
    }
    struct Keyed {
        QAction* Action;
        QKeySequence Key;
    };
    const Keyed keyed[] = {
        {form->LoadAction, QKeySequence(Qt::CTRL | Qt::Key_O)},      {form->ReloadAction, QKeySequence(Qt::Key_F5)},
        {form->SaveChartAction, QKeySequence(Qt::CTRL | Qt::Key_S)}, {form->ExportCurvesAction, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {form->NewTrainAction, QKeySequence(Qt::CTRL | Qt::Key_N)},  {form->RunAction, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {form->CloseAction, QKeySequence(Qt::CTRL | Qt::Key_Q)},     {form->PlotMenuAction, QKeySequence(Qt::SHIFT | Qt::Key_F10)},
        {form->MenuBar->GuideAction, QKeySequence(Qt::Key_F1)},
    };
    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.Action->text().toStdString());
        EXPECT_TRUE(inMenus.count(k.Action));
        // A menu shows an action's first key beside its text.
        EXPECT_EQ(k.Action->shortcut(), k.Key);
    }
    // StartPlot's key is a scale box's Enter: named beside the item.
    EXPECT_TRUE(form->MenuBar->PlotAction->text().endsWith("\tEnter in a scale box"));
    for (QAction* action : inMenus) {
        EXPECT_FALSE(action->text().isEmpty());
    }
}

TEST_F(MenuTest, ItemsDoWhatTheButtonsAndThePlotMenuDo) {
    // Before a load the train's items are disabled, as in the plot's menu.
    for (QAction* action : {form->SaveChartAction, form->SavePlotAction, form->ExportCurvesAction, form->FitAction,
                            form->RunAction, form->ReloadAction}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // File → Load opens the dialog, as the button does.
    choices.push_back(Example("loco_ep3000.chk"));
    form->LoadAction->trigger();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(form->VehicleCount, 1);
    EXPECT_TRUE(form->SaveChartAction->isEnabled());
    // View → Plot is StartPlot.
    form->MenuBar->PlotAction->trigger();
    EXPECT_TRUE(form->Image1->HasPicture());
    EXPECT_FALSE(form->Button1->isEnabled()) << "the plot ends loading, as StartPlot's does";
    // View → Fit sets the scales and plots.
    form->FitAction->trigger();
    EXPECT_EQ(form->Edit2->text(), "125");
    // Train → New train starts again.
    form->NewTrainAction->trigger();
    EXPECT_EQ(form->VehicleCount, 0);
    EXPECT_FALSE(form->Image1->HasPicture());
    // A disabled StartPlot makes Plot do nothing.
    form->MenuBar->PlotAction->trigger();
    EXPECT_FALSE(form->Image1->HasPicture());
    EXPECT_TRUE(reports.empty());
}

TEST_F(MenuTest, PlotIsEnabledInTheViewMenuWhenStartPlotIs) {
    QAction* plot = form->MenuBar->PlotAction;
    emit form->MenuBar->ViewMenu->aboutToShow();
    EXPECT_FALSE(plot->isEnabled());
    Load(Example("loco_ep3000.chk"));
    emit form->MenuBar->ViewMenu->aboutToShow();
    EXPECT_TRUE(plot->isEnabled());
}

TEST_F(MenuTest, AboutNamesTheVersionThatTheProgramPrints) {
    const ProcessRun version = RunProgram(QStringLiteral(ROLVEGA_WINDOW), {QStringLiteral("--version")});
    ASSERT_EQ(version.Exit, 0) << version.Err.toStdString();
    const QString printed = version.Out.trimmed();  // "rolvega 0.1.0"
    ASSERT_TRUE(printed.startsWith("rolvega ")) << printed.toStdString();
    form->MenuBar->AboutAction->trigger();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Icon, QMessageBox::Information);
    EXPECT_EQ(reports[0].Title, "About Rolvega");
    EXPECT_TRUE(reports[0].Text.startsWith("Rolvega " + printed.mid(8) + "\n")) << reports[0].Text.toStdString();
}

TEST_F(MenuTest, HelpShowsTheBuiltInDocumentsWithoutTheirPictures) {
    struct Document {
        QAction* Action;
        const char* Title;
        const char* Heading;  // a heading the document has
    };
    const Document documents[] = {
        {form->MenuBar->GuideAction, "Using Rolvega", "Using the window"},
        {form->MenuBar->FormatAction, "Characteristics file format", "Sections and their keys"},
    };
    for (const Document& d : documents) {
        SCOPED_TRACE(d.Title);
        d.Action->trigger();
        THelpWindow* help = form->MenuBar->HelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->windowTitle(), QString::fromUtf8(d.Title));
        EXPECT_TRUE(help->Text->toPlainText().contains(QString::fromUtf8(d.Heading)));
    }
    const QString readme = THelpWindow::DocumentText(QStringLiteral(":/documents/README.md"));
    EXPECT_FALSE(readme.contains("![")) << "the pictures are left out";
    EXPECT_TRUE(readme.contains("*Picture: The window after loading")) << "their words stay";
    EXPECT_TRUE(THelpWindow::DocumentText(QStringLiteral(":/documents/none.md")).isEmpty());
    EXPECT_TRUE(reports.empty());
}

}  // namespace
