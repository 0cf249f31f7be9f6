/*
 * Fills the menu bar with actions the form already owns and with five more created here, then
 * connects those five. The constructor copies pointers such as LoadAction, BStart and ChartView
 * straight from the form, so the form must have created them before it builds this bar. Plot is
 * passed on to the form's own button, the chart item shows or hides the chart view, and the Help
 * items open a bundled document or report the version text.
 */
#include "window/menu_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

#include "window/Unit1.h"
#include "window/chart_view.h"
#include "window/help_window.h"

TMenuBar::TMenuBar(TForm1& form) : QMenuBar(&form), form_(form) {
    setObjectName(QStringLiteral("MenuBar"));

    // Enter in a scale box does it: the menu names that key beside it
    // (after the tab), and the boxes keep it as their own.
    PlotAction = new QAction(tr("&Plot with the scales") + QStringLiteral("\t") + tr("Enter in a scale box"), this);
    PlotAction->setObjectName(QStringLiteral("PlotAction"));
    ChartAction = new QAction(tr("Chart beside the plot"), this);
    ChartAction->setObjectName(QStringLiteral("ChartAction"));
    ChartAction->setCheckable(true);
    // Set before toggled is connected at the end of the constructor, so this call does not reach
    // ChartView; the view keeps the visibility the form gave it until the user first toggles the
    // item.
    ChartAction->setChecked(true);
    ChartAction->setToolTip(tr("The annotated chart of the plot, filling the room the window grows by"));
    GuideAction = new QAction(tr("Using Rolvega (README)"), this);
    GuideAction->setObjectName(QStringLiteral("GuideAction"));
    GuideAction->setShortcut(QKeySequence::HelpContents);
    GuideAction->setShortcutContext(Qt::WindowShortcut);
    form.addAction(GuideAction);  // F1 anywhere in the window
    FormatAction = new QAction(tr("Characteristics file format"), this);
    FormatAction->setObjectName(QStringLiteral("FormatAction"));
    AboutAction = new QAction(tr("About Rolvega"), this);
    AboutAction->setObjectName(QStringLiteral("AboutAction"));
    // On macOS this role lets Qt move the item into the application menu, whatever its translated
    // text is.
    AboutAction->setMenuRole(QAction::AboutRole);

    FileMenu = addMenu(tr("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addAction(form.LoadAction);
    FileMenu->addAction(form.ReloadAction);
    FileMenu->addAction(form.WatchAction);
    FileMenu->addSeparator();
    FileMenu->addAction(form.SaveChartAction);
    FileMenu->addAction(form.SavePlotAction);
    FileMenu->addAction(form.ExportCurvesAction);
    FileMenu->addSeparator();
    FileMenu->addAction(form.CloseAction);

    ViewMenu = addMenu(tr("&View"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    // Its enabled state is copied from BStart only as this menu opens. Between openings it may lag
    // behind, but click() on a disabled button does nothing, so a lagging item starts no plot.
    ViewMenu->addAction(PlotAction);
    ViewMenu->addAction(form.FitAction);
    ViewMenu->addAction(form.GhostAction);
    ViewMenu->addAction(ChartAction);
    ViewMenu->addSeparator();
    ViewMenu->addAction(form.PlotMenuAction);
    // Plot can when StartPlot can.
    connect(ViewMenu, &QMenu::aboutToShow, this, [this] { PlotAction->setEnabled(form_.BStart->isEnabled()); });

    TrainMenu = addMenu(tr("&Train"));
    TrainMenu->setObjectName(QStringLiteral("TrainMenu"));
    // The same QAction object also sits in the File menu, so enabling, disabling or renaming it
    // shows in both places.
    TrainMenu->addAction(form.LoadAction);
    TrainMenu->addAction(form.NewTrainAction);
    TrainMenu->addSeparator();
    TrainMenu->addAction(form.RunAction);

    HelpMenu = addMenu(tr("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addAction(GuideAction);
    HelpMenu->addAction(FormatAction);
    HelpMenu->addSeparator();
    HelpMenu->addAction(AboutAction);

    // The new checked state is itself the argument of setVisible, so no slot is needed in between.
    connect(ChartAction, &QAction::toggled, form.ChartView, &QWidget::setVisible);
    // Plot is StartPlot: enabled with it, and a click on it.
    connect(PlotAction, &QAction::triggered, form.BStart, &QPushButton::click);
    connect(GuideAction, &QAction::triggered, this,
            [this] { ShowDocument(QStringLiteral(":/documents/README.md"), tr("Using Rolvega")); });
    connect(FormatAction, &QAction::triggered, this, [this] {
        ShowDocument(QStringLiteral(":/documents/file-format.md"), tr("Characteristics file format"));
    });
    connect(AboutAction, &QAction::triggered, this,
            [this] { form_.Report(QMessageBox::Information, tr("About Rolvega"), AboutText()); });
}

QString TMenuBar::AboutText() {
    // QStringLiteral builds its text at compile time, so ROLVEGA_VERSION has to be a string
    // literal.
    return tr("Rolvega %1\n\nA test bench for a rail-vehicle physics model: load vehicle characteristics files "
              "(.chk), plot the driving vehicle's tractive-force curves with the train's running resistance and the "
              "adhesion limit, and run the train along a route.\n\nrolvega-cli does the same without a window; "
              "Help \u2192 Using Rolvega lists both.")
        .arg(QStringLiteral(ROLVEGA_VERSION));
}

void TMenuBar::ShowDocument(const QString& resource, const QString& title) {
    // The window is created on the first request and then serves both documents. The pointer is
    // not reset here, so the window has to stay alive after the user closes it.
    if (!help_) help_ = new THelpWindow(&form_);
    help_->ShowDocument(resource, title);
}
