// TForm1 beyond one pass of load and plot: the keyboard, New train, Reload
// and plot, and Watch, which reloads and plots whenever a file of the train
// changes on disk. A reload of large files reads them on a worker thread.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/fresh_load.h"
#include "window/Unit1.h"
#include "window/chart_view.h"
#include "window/file_watch.h"
#include "window/form_internal.h"
#include "window/run_window.h"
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

// The bytes the reader reads for these chosen names: those of the ones that
// are files now.
std::int64_t ReadBytes(const QStringList& chosenNames) {
    std::int64_t bytes = 0;
    for (const QString& name : chosenNames) {
        const QFileInfo read(ReadFile(name));
        if (read.isFile()) bytes += read.size();
    }
    return bytes;
}

QString Megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// Loads the files (as the reader takes their names) in order into fresh
// records, as Load does, up to and including the first that fails. It uses
// no Qt object, so the worker thread can run it.
std::vector<FreshLoad> LoadInOrder(const std::vector<std::string>& files, const Vector3& position, const Vector3& aux) {
    std::vector<FreshLoad> loads;
    for (std::size_t i = 0; i < files.size(); ++i) {
        loads.push_back(LoadFreshVehicle(files[i], RecordNameInTrain(i), position, aux));
        if (!loads.back().Loaded) break;
    }
    return loads;
}

std::vector<std::string> LocalNames(const QStringList& chosenNames) {
    std::vector<std::string> names;
    for (const QString& name : chosenNames) names.push_back(LocalName(name));
    return names;
}

// Says that a reload has ended, whichever way it ends, a throw included.
struct ReloadEnd {
    TForm1& Form;
    bool Replaced = false;
    bool Ends = true;  // false when the reload goes on on the worker thread
    ~ReloadEnd() {
        if (Ends) emit Form.Reloaded(Replaced);
    }
};

QAction* MakeAction(QWidget* owner, const char* name, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcuts(keys);
    owner->addAction(action);
    return action;
}

}  // namespace

// A reload whose files are read on the worker thread. The model keeps
// process-wide state that every load writes: the last read's code, line
// count and record, the random-events switch, and the random source that the
// post-load check draws from, which every plot run and every run step draw
// from too. So while the worker loads, nothing on the window's thread runs
// the model: the controls that would are disabled, and the worker starts
// only while no run is under way in the run window and no dialog is open.
// Only one worker runs at a time, and it loads into records of its own, so
// the draws come in the same order as with a load in the click.
struct TForm1::ReloadJob {
    QStringList Files;               // as chosen
    std::vector<std::string> Names;  // as the reader takes them
    std::int64_t Bytes = 0;
    Vector3 Position;
    Vector3 Aux;
    // Written by the worker, read here only once it has ended.
    std::vector<FreshLoad> Loads;
    std::exception_ptr Failure;  // what escaped the loads

    std::unique_ptr<QThread> Worker;  // none while waiting for the model to be free
    bool WorkerEnded = false;
    QTimer Retry;  // looks again while waiting for the model, or for a handler to end
    // The disabled controls, with the states they had.
    std::vector<std::pair<QPointer<QAction>, bool>> Actions;
    std::vector<std::pair<QPointer<QWidget>, bool>> Widgets;

    ~ReloadJob() {
        if (Worker) Worker->wait();
    }
    void Disable(QAction* action) {
        Actions.emplace_back(action, action->isEnabled());
        action->setEnabled(false);
    }
    void Disable(QWidget* widget) {
        Widgets.emplace_back(widget, widget->isEnabled());
        widget->setEnabled(false);
    }
    void Restore() {
        for (const auto& [action, enabled] : Actions)
            if (action) action->setEnabled(enabled);
        for (const auto& [widget, enabled] : Widgets)
            if (widget) widget->setEnabled(enabled);
    }
};

void TForm1::EndReloadJob::operator()(ReloadJob* job) const { delete job; }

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
    GhostAction = MakeAction(Image1, "GhostAction", tr("Show the curves before the reload (faint)"), {});
    GhostAction->setCheckable(true);
    GhostAction->setChecked(true);
    GhostAction->setToolTip(
        tr("After a reload, the curves of the plot before it stay faint behind the new ones until the next Load "
           "or New train (the adhesion limit is left out: its random scatter differs in every plot run)"));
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
    connect(GhostAction, &QAction::toggled, this, [this] { HandleEvent([this] { ShowGhosts(); }); });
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
    if (reloadJob_) return tr("Dropped files are not loaded while the train's files reload.");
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
    for (VehicleSlot& slot : asLoaded_) slot.reset();
    VehicleCount = 0;
    countConverted_ = false;
    trainFiles_.clear();
    trainWarnings_.clear();
    lastRun_.clear();
    DropGhosts();
    failedFile_.clear();
    watch_->SetFiles({});
    reloadWaiting_ = false;
    if (reloadJob_) {
        // The reload under way is dropped; its worker ends first, as nothing
        // else may run the model meanwhile.
        reloadJob_->Restore();
        reloadJob_.reset();
        emit Reloaded(false);
    }
    FormCreate();  // a zero-filled driving vehicle, the plot defaults, the start scales

    Button1->setEnabled(true);
    BStart->setEnabled(false);
    for (QAction* action : TrainActions()) action->setEnabled(false);
    ReloadAction->setEnabled(false);
    curveFinder_.Clear();  // the picture is cleared below: no curve to name
    Edit1->setText(QString::number(DefaultForceScaleKn));
    Edit2->setText(QString::number(DefaultSpeedScaleKmh));
    const std::pair<QLabel*, const char*> captions[] = {
        {Label1, "TypeName"},         {LabelFmax, "Fmax"},          {LabelVmax, "Vmax"},
        {LabelXMouse, "LabelXMouse"}, {LabelYMouse, "LabelYMouse"},
    };
    for (const auto& [label, caption] : captions) SetCaption(label, QString::fromUtf8(caption));
    Label1->setToolTip(QString());
    ShowTrainWarnings();
    Image1->Clear();
    ChartView->Clear();
    ShowStatus(QString());
    Button1->setFocus();
}

bool TForm1::ReloadAndPlot() {
    if (!DrivingVehicle) return false;  // closed
    if (reloadJob_) return false;       // the reload under way ends with Reloaded
    // Every way out says that the reload has ended.
    ReloadEnd ended{*this};

    const QStringList files = ReloadFiles();
    if (files.isEmpty()) {
        ShowStatus(tr("Nothing to reload: no vehicle has been loaded."));
        return false;
    }
    // A scale box without a whole number stops the reload before anything changes.
    ReadScaleBox(Edit1);
    ReadScaleBox(Edit2);

    const std::int64_t bytes = ReadBytes(files);
    if (bytes > BackgroundReloadBytes) {
        StartReloadJob(files, bytes);
        ended.Ends = false;  // the worker's end says it
        return false;
    }
    std::vector<FreshLoad> loads = LoadInOrder(LocalNames(files), StartPosition, StartAux);
    FinishReload(files, loads, ended.Replaced);
    return ended.Replaced;
}

void TForm1::FinishReload(const QStringList& files, std::vector<FreshLoad>& loads, bool& replaced) {
    std::vector<VehicleSlot> train;
    std::vector<VehicleWarnings> trainWarnings;
    QStringList lines;
    QStringList warnings;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        FreshLoad& load = loads[i];
        const QString line = ShownName(load.Line);
        if (!load.Loaded) {
            const auto at = static_cast<qsizetype>(i);
            QString status = tr("Reload stopped at file %1 of %2; the train and the plot stay as they were. %3")
                                 .arg(at + 1)
                                 .arg(files.size())
                                 .arg(line);
            const QFileInfo read(ReadFile(files[at]));
            const QString comesBack =
                WatchAction->isChecked() ? tr(" It is loaded again when it comes back.") : QString();
            if (!read.exists()) {
                status += tr(" The file is gone (deleted or renamed away).") + comesBack;
            } else if (read.isDir()) {
                status += tr(" A folder stands in its place.") + comesBack;
            }
            ShowStatus(status);
            return;
        }
        train.push_back(std::move(load.Vehicle));
        trainWarnings.push_back(
            WarningsOf(SplitChosenFile(LocalName(files[static_cast<qsizetype>(i)])).TypeName, load.Warnings,
                       load.WarningCount));
        lines << line;
        if (!load.Warnings.empty()) warnings << ShownName(load.Warnings);
    }

    // The curves before the reload become the ghosts, with the driving
    // vehicle they are of; none when no plot run has ended since the last
    // Load or New train (nothing to compare with).
    PlotCurves before = std::move(lastRun_);
    ghostDriving_ = before.empty() ? VehicleSlot() : std::move(DrivingVehicle);
    if (ghostDriving_) {
        for (CouplerParams& coupler : ghostDriving_->CouplerPair) coupler.Neighbour = nullptr;
    }
    ghostRun_ = before;
    ghostRun_.erase({PlotSample::CurveKind::Adhesion, 0});

    // The train is now these files, the one that had failed included: counted
    // as Load counts them, before or after the first plot run.
    for (VehicleSlot& slot : asLoaded_) slot.reset();
    for (std::size_t i = 0; i < train.size(); ++i) asLoaded_[i] = std::make_unique<TMoverParameters>(*train[i]);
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
    trainWarnings_ = std::move(trainWarnings);
    ShowTrainWarnings();
    replaced = true;
    BStartClick();
    const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QString loaded = lines.join(QStringLiteral("; "));
    if (before.empty()) {
        ShowStatus(tr("Reloaded and plotted at %1: %2").arg(at, loaded));
    } else {
        ShowStatus(tr("Reloaded and plotted at %1%2 %3").arg(at, ReloadChangeWords(before), loaded));
    }
    if (!warnings.isEmpty()) StatusLine->setToolTip(StatusLine->text() + QLatin1Char('\n') + warnings.join('\n'));
}

// ". Largest change up to 125 km/h: main position 36: up to +12.4 kN at 61
// km/h (182.4 kN -> 194.8 kN); 14 curves changed." or ": no change in the
// curves up to 125 km/h." Compared in the operating range, up to the
// driving vehicle's Vmax, as rolvega-cli diff compares by default. The
// adhesion limit counts in neither (see LargestChange).
QString TForm1::ReloadChangeWords(const PlotCurves& before) const {
    // Both files' Vmax, when the edit changed it: the range of either.
    double upTo = OperatingRangeKmh(DrivingVehicle->Vmax);
    if (ghostDriving_) upTo = std::max(upTo, OperatingRangeKmh(ghostDriving_->Vmax));
    const QString range = upTo == WholeSweep ? QString() : tr(" up to %1 km/h").arg(upTo);
    std::vector<CurveChange> changes = CompareRuns(before, lastRun_, upTo);
    std::erase_if(changes, [](const CurveChange& c) { return c.Key.first == PlotSample::CurveKind::Adhesion; });
    const CurveChange* largest = LargestChange(changes);
    if (!largest) return tr(": no change in the curves%1.").arg(range);
    QString words = tr(". Largest change%1: %2").arg(range, ShownName(CurveLine(*largest)));
    if (changes.size() > 1) words += tr("; %1 curves changed").arg(changes.size());
    return words + QLatin1Char('.');
}

void TForm1::StartReloadJob(const QStringList& files, std::int64_t bytes) {
    std::unique_ptr<ReloadJob, EndReloadJob> job(new ReloadJob);
    job->Files = files;
    job->Names = LocalNames(files);
    job->Bytes = bytes;
    job->Position = StartPosition;
    job->Aux = StartAux;
    // Nothing on this thread may run the model until the reload has ended.
    job->Disable(Button1);
    job->Disable(BStart);
    for (QAction* action : TrainActions()) job->Disable(action);
    job->Disable(ReloadAction);
    job->Disable(NewTrainAction);
    if (runWindow_) {
        for (QWidget* control : runWindow_->ModelControls()) job->Disable(control);
    }
    job->Retry.setSingleShot(true);
    job->Retry.setInterval(100);
    connect(&job->Retry, &QTimer::timeout, &job->Retry, [this] { AdvanceReloadJob(); });
    reloadJob_ = std::move(job);
    AdvanceReloadJob();
}

void TForm1::AdvanceReloadJob() {
    ReloadJob* job = reloadJob_.get();
    if (!job) return;
    if (!job->Worker) {
        const bool running = runWindow_ && runWindow_->Running();
        if (running || QApplication::activeModalWidget()) {
            const QString waits =
                running ? tr("The reload waits for the run under way to end (Cancel in the run window ends it); "
                             "the train and the plot stay as they are.")
                        : tr("The reload waits for the open dialog to close; the train and the plot stay as they are.");
            if (StatusLine->text() != waits) ShowStatus(waits);
            job->Retry.start();
            return;
        }
        ShowStatus(tr("Reloading the train's files (%1 MB); the train and the plot stay as they are until every "
                      "file has loaded.")
                       .arg(Megabytes(job->Bytes)));
        job->Worker.reset(QThread::create([job] {
            try {
                job->Loads = LoadInOrder(job->Names, job->Position, job->Aux);
            } catch (...) {
                job->Failure = std::current_exception();
            }
        }));
        // Queued here, and dropped with the worker if the job goes first.
        QThread* worker = job->Worker.get();
        connect(worker, &QThread::finished, worker, [this, job] {
            job->WorkerEnded = true;
            AdvanceReloadJob();
        });
        worker->start();
        if (worker->isRunning() || worker->isFinished()) return;
        job->Failure = std::make_exception_ptr(std::runtime_error("no thread could be started to load the files"));
        job->WorkerEnded = true;
    }
    if (!job->WorkerEnded) return;
    if (handlerDepth_ > 0) {
        job->Retry.start();  // ends once the running handler (a dialog, a message) has ended
        return;
    }
    job->Worker->wait();
    const std::unique_ptr<ReloadJob, EndReloadJob> ended = std::move(reloadJob_);
    if (!DrivingVehicle) {  // closed meanwhile
        emit Reloaded(false);
        return;
    }
    ended->Restore();
    HandleEvent([this, &ended] {
        ReloadEnd end{*this};
        if (ended->Failure) std::rethrow_exception(ended->Failure);
        // The scale boxes could be edited meanwhile: checked as a reload
        // checks them before it loads.
        ReadScaleBox(Edit1);
        ReadScaleBox(Edit2);
        FinishReload(ended->Files, ended->Loads, end.Replaced);
    });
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
    if (handlerDepth_ > 0 || reloadJob_) {
        // Reloaded once the running handler (a dialog, a message) or the
        // reload under way has ended.
        reloadWaiting_ = true;
        return;
    }
    HandleEvent([this] { ReloadAndPlot(); });
}
