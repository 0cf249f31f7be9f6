// TForm1 beyond one pass of load and plot: the keyboard, New train, Reload
// and plot, and Watch, which reloads and plots whenever a file of the train
// changes on disk.
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>

#include <utility>
#include <vector>

#include "files/fresh_load.h"
#include "window/Unit1.h"
#include "window/file_watch.h"
#include "window/form_internal.h"
#include "window/samples.h"

namespace {

// The file the reader opens for a chosen name: directory + type name + ".chk".
QString ReadFile(const QString& chosenName) {
    const ChosenFile chosen = SplitChosenFile(LocalName(chosenName));
    return ShownName(chosen.Directory + chosen.TypeName + ".chk");
}

QStringList ReadFiles(const QStringList& chosenNames) {
    QStringList files;
    for (const QString& name : chosenNames) files << ReadFile(name);
    return files;
}

QAction* MakeAction(QWidget* owner, const char* name, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcuts(keys);
    owner->addAction(action);
    return action;
}

}  // namespace

void TForm1::AddSessionActions() {
    LoadAction = MakeAction(this, "LoadAction", tr("Load\u2026"), {QKeySequence::Open});
    NewTrainAction = MakeAction(this, "NewTrainAction", tr("New train"), {QKeySequence(Qt::CTRL | Qt::Key_N)});
    CloseAction = MakeAction(this, "CloseAction", tr("Close"), {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    PlotMenuAction = MakeAction(this, "PlotMenuAction", tr("Plot menu"),
                                {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    SaveChartAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ExportCurvesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

    // The plot's menu goes on with reload and watch.
    auto* separator = new QAction(Image1);
    separator->setSeparator(true);
    Image1->addAction(separator);
    ReloadAction = MakeAction(Image1, "ReloadAction", tr("Reload and plot"), {QKeySequence(Qt::Key_F5)});
    ReloadAction->setEnabled(false);
    WatchAction = MakeAction(Image1, "WatchAction", tr("Watch files"), {});
    WatchAction->setCheckable(true);
    WatchAction->setToolTip(tr("Reload and plot whenever a file of the train changes on disk"));
    Image1->addAction(NewTrainAction);
    // The buttons name their keys.
    Button1->setToolTip(tr("Load a characteristics file (Ctrl+O)"));
    BStart->setToolTip(tr("Plot with the scales in the boxes (Enter in a scale box)"));
    Button2->setToolTip(tr("Close (Ctrl+Q)"));
    // A click gives the plot the focus, so the menu key opens its menu; the
    // plot stays out of the tab order of the window's controls.
    Image1->setFocusPolicy(Qt::ClickFocus);

    // A disabled button ignores a click, so each key does what its button would.
    connect(LoadAction, &QAction::triggered, Button1, &QPushButton::click);
    connect(CloseAction, &QAction::triggered, Button2, &QPushButton::click);
    connect(NewTrainAction, &QAction::triggered, this, [this] { HandleEvent([this] { NewTrain(); }); });
    connect(ReloadAction, &QAction::triggered, this, [this] { HandleEvent([this] { ReloadAndPlot(); }); });
    connect(WatchAction, &QAction::toggled, this, [this](bool on) { HandleEvent([this, on] { SetWatching(on); }); });
    connect(PlotMenuAction, &QAction::triggered, this, [this] {
        const QPoint at(Image1->width() / 2, Image1->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, Image1->mapToGlobal(at));
        QCoreApplication::sendEvent(Image1, &event);
    });
    // Enter in a scale box plots, when StartPlot can.
    for (QLineEdit* box : {Edit1, Edit2}) connect(box, &QLineEdit::returnPressed, BStart, &QPushButton::click);

    watch_ = new TFileWatch(this);
    connect(watch_, &TFileWatch::Changed, this, &TForm1::WatchedFilesChanged);
}

QString TForm1::DialogFolder() const { return dialogFolder_.isEmpty() ? SamplesFolder() : dialogFolder_; }

QString TForm1::DropRefusal() const {
    return tr(
        "Dropped files are not loaded: loading has ended (after a plot or a failed load). "
        "New train (Ctrl+N) starts loading again.");
}

void TForm1::FileChosen(const QString& chosenName) {
    dialogFolder_ = QFileInfo(chosenName).absolutePath();
    failedFile_ = chosenName;  // until it has loaded
    ReloadAction->setEnabled(true);
    if (WatchAction->isChecked()) watch_->SetFiles(ReadFiles(ReloadFiles()));
}

void TForm1::AddTrainFile(const QString& chosenName) {
    trainFiles_ << chosenName;
    failedFile_.clear();
}

QStringList TForm1::ReloadFiles() const {
    return failedFile_.isEmpty() ? trainFiles_ : trainFiles_ + QStringList{failedFile_};
}

void TForm1::NewTrain() {
    if (!DrivingVehicle) return;  // closed
    for (VehicleSlot& slot : Vehicles) slot.reset();
    VehicleCount = 0;
    countConverted_ = false;
    trainFiles_.clear();
    failedFile_.clear();
    watch_->SetFiles({});
    reloadWaiting_ = false;
    FormCreate();  // a zero-filled driving vehicle, the plot defaults, the start scales

    Button1->setEnabled(true);
    BStart->setEnabled(false);
    for (QAction* action : TrainActions()) action->setEnabled(false);
    ReloadAction->setEnabled(false);
    curveFinder_.Clear();  // the picture is cleared below: no curve to name
    Edit1->setText(QStringLiteral("300"));
    Edit2->setText(QStringLiteral("125"));
    const std::pair<QLabel*, const char*> captions[] = {
        {Label1, "TypeName"},         {LabelFmax, "Fmax"},          {LabelVmax, "Vmax"},
        {LabelXMouse, "LabelXMouse"}, {LabelYMouse, "LabelYMouse"},
    };
    for (const auto& [label, caption] : captions) SetCaption(label, QString::fromUtf8(caption));
    Label1->setToolTip(QString());
    Image1->Clear();
    ShowStatus(QString());
    Button1->setFocus();
}

bool TForm1::ReloadAndPlot() {
    if (!DrivingVehicle) return false;  // closed
    // Every way out says that the reload has ended.
    bool replaced = false;
    struct Ended {
        TForm1& form;
        const bool& replaced;
        ~Ended() { emit form.Reloaded(replaced); }
    } ended{*this, replaced};

    const QStringList files = ReloadFiles();
    if (files.isEmpty()) {
        ShowStatus(tr("Nothing to reload: no vehicle has been loaded."));
        return false;
    }
    // A scale box without a whole number stops the reload before anything changes.
    ReadScaleBox(Edit1);
    ReadScaleBox(Edit2);

    std::vector<VehicleSlot> train;
    QStringList lines;
    QStringList warnings;
    for (qsizetype i = 0; i < files.size(); ++i) {
        FreshLoad load =
            LoadFreshVehicle(LocalName(files[i]), i == 0 ? "lokomotywa" : "wagon", StartPosition, StartAux);
        const QString line = ShownName(load.Line);
        if (!load.Loaded) {
            QString status = tr("Reload stopped at file %1 of %2; the train and the plot stay as they were. %3")
                                 .arg(i + 1)
                                 .arg(files.size())
                                 .arg(line);
            const QFileInfo read(ReadFile(files[i]));
            const QString comesBack =
                WatchAction->isChecked() ? tr(" It is loaded again when it comes back.") : QString();
            if (!read.exists()) {
                status += tr(" The file is gone (deleted or renamed away).") + comesBack;
            } else if (read.isDir()) {
                status += tr(" A folder stands in its place.") + comesBack;
            }
            ShowStatus(status);
            return false;
        }
        train.push_back(std::move(load.Vehicle));
        lines << line;
        if (!load.Warnings.empty()) warnings << ShownName(load.Warnings);
    }

    // The train is now these files, the one that had failed included: counted
    // as Load counts them, before or after the first plot run.
    DrivingVehicle = std::move(train.front());
    for (std::size_t i = 1; i < train.size(); ++i) Vehicles[i] = std::move(train[i]);
    trainFiles_ = files;
    failedFile_.clear();
    const auto vehicles = static_cast<std::int32_t>(files.size());
    VehicleCount = countConverted_ ? vehicles - 1 : vehicles;
    BStart->setEnabled(true);
    for (QAction* action : Image1->actions()) action->setEnabled(true);  // as a successful Load does
    QString caption;
    for (const QString& file : trainFiles_)
        caption += QLatin1Char(' ') + ShownName(SplitChosenFile(LocalName(file)).TypeName);
    SetCaption(Label1, caption);
    Label1->setToolTip(QString());
    replaced = true;
    BStartClick();
    ShowStatus(tr("Reloaded and plotted at %1: %2")
                   .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), lines.join(QStringLiteral("; "))));
    if (!warnings.isEmpty()) StatusLine->setToolTip(StatusLine->text() + QLatin1Char('\n') + warnings.join('\n'));
    return true;
}

void TForm1::SetWatching(bool on) {
    if (WatchAction->isChecked() != on) {
        WatchAction->setChecked(on);  // comes back here through toggled
        return;
    }
    const QStringList files = on ? ReadFiles(ReloadFiles()) : QStringList();
    watch_->SetFiles(files);
    reloadWaiting_ = false;
    if (!on) {
        ShowStatus(tr("Watch is off."));
    } else if (files.isEmpty()) {
        ShowStatus(tr("Watch is on: the files loaded from now on are reloaded and plotted whenever they change."));
    } else {
        ShowStatus(
            tr("Watching %1: every change is reloaded and plotted.").arg(watch_->Files().join(QStringLiteral(", "))));
    }
}

void TForm1::WatchedFilesChanged() {
    if (!DrivingVehicle || ReloadFiles().isEmpty() || !WatchAction->isChecked()) return;
    if (handlerDepth_ > 0) {
        reloadWaiting_ = true;  // reloaded once the running handler (a dialog, a message) has ended
        return;
    }
    HandleEvent([this] { ReloadAndPlot(); });
}
