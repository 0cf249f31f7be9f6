// The test window: loads vehicles from characteristics files, plots the
// driving vehicle's traction characteristic and reads the pointer position
// on the plot as speed and force.
#pragma once

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/curve_tooltip.h"
#include "files/chosen_file.h"
#include "mover/mover.h"
#include "plot/canvas.h"
#include "plot/curve_changes.h"
#include "plot/plot.h"
#include "window/save_dialog.h"

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMimeData;
class QMouseEvent;
class QPaintEvent;
class QPushButton;
class QScrollArea;
class QSplitter;
class TChartView;
class TMenuBar;
class TRunWindow;
struct FreshLoad;
struct LoadDiagnosis;
class TFileWatch;

/// The application title shown beside the window title.
inline constexpr const char* ApplicationTitle = "Rolvega TEST";
/// Sets the application title; call once after the application object exists.
void SetApplicationTitle();
/// Sets a label's caption; the label grows with it, never below its laid-out size.
void SetCaption(QLabel* label, const QString& caption);

/// A scale box whose text is not a whole number; box names the scale in words
/// ("the force scale (kN)").
class ScaleConversionError : public std::runtime_error {
public:
    ScaleConversionError(const QString& box, const QString& text);
    const QString& Box() const { return box_; }
    const QString& Text() const { return text_; }

private:
    QString box_;
    QString text_;
};

/// The plot image: shows a picture of its own size (none until the first
/// plot) and reports every pointer move over it, pressed button or not.
/// Behind the picture it can show a layer on screen only (the ghosts of the
/// curves before a reload); the picture itself stays as the plot run drew it.
class TPlotImage : public QWidget {
    Q_OBJECT
public:
    explicit TPlotImage(QWidget* parent);
    /// The picture, made white and of the widget's size on first use.
    QImage& Picture();
    bool HasPicture() const { return !picture_.isNull(); }
    /// Back to no picture and no layer, as at start.
    void Clear();
    /// The layer shown behind the picture: wherever the picture has
    /// background (white) and the layer a pixel that is not transparent, the
    /// screen shows the layer's pixel. A null layer, or one of another size
    /// than the picture, shows the picture alone.
    void SetUnderlay(const QImage& layer);
    bool HasUnderlay() const { return !underlay_.isNull(); }
    /// What the widget shows: the picture with the layer behind it (a null
    /// image before the first plot).
    QImage Shown() const;

signals:
    void PointerMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QImage underlay_;
    mutable QImage shown_;      // the picture with the layer, made again when stale
    mutable bool stale_ = true;  // the picture or the layer may have changed since
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    /// Returns the chosen full file name, or nothing when the user cancelled.
    using FileChooser = std::function<std::optional<QString>()>;
    /// Shows a message to the user.
    using Reporter = std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;
    /// What the plot's context menu saves: the plot image, the curves, the chart.
    using SaveKind = ::SaveKind;
    /// Shows a save dialog (save_dialog.h); nothing when the user cancelled.
    using SaveChooser = ::SaveChooser;

    static constexpr int ClientWidth = 968;
    /// The laid-out client area and, below the plot, the status line.
    static constexpr int ClientHeight = 679;
    static constexpr int FurtherSlots = 30;
    /// A reload of train files larger than this in all (bytes) reads them on
    /// a worker thread, so the window goes on answering; smaller ones load at
    /// once, in the click (a normal file takes milliseconds).
    static constexpr std::int64_t BackgroundReloadBytes = std::int64_t{1} << 20;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    /// The window's size at start on a screen whose free part is free, the
    /// room the client area's scroll bar takes then (0: none) and the chart
    /// view's width (0: closed).
    struct StartSize {
        int Width = 0;
        int Height = 0;
        int ScrollBar = 0;
        int Chart = 0;
    };
    StartSize StartSizeOn(const QRect& free) const;

    /// The menu bar above the client area (menu_bar.cpp).
    TMenuBar* MenuBar = nullptr;
    /// The client area: the controls below stand in it at their laid-out
    /// places, ClientWidth × ClientHeight, whatever the window's size.
    QWidget* Client = nullptr;
    QScrollArea* ClientScroll = nullptr;  ///< holds the client area, scrolled when the window is smaller
    /// Beside the client area, taking the room the window grows by: the
    /// annotated chart of the last plot run (chart_view.cpp).
    TChartView* ChartView = nullptr;
    QSplitter* Splitter = nullptr;  ///< the client area and the chart view side by side
    // Controls, each named as its objectName.
    QPushButton* Button1 = nullptr;  ///< "Load"
    QPushButton* Button2 = nullptr;  ///< "Close"
    QPushButton* BStart = nullptr;   ///< "StartPlot"
    QLabel* Panel1 = nullptr;        ///< the panel holding Label1
    QLabel* Label1 = nullptr;        ///< loaded type names, or the load error
    /// On Panel1 after Label1, shown once a vehicle of the train has
    /// warnings: their count per vehicle ("Warnings: loco 2 · wagon 1"). Its
    /// tooltip, which Panel1 shows too, lists them vehicle by vehicle.
    QLabel* WarningCounts = nullptr;
    QLabel* LabelFmax = nullptr;
    QLineEdit* Edit1 = nullptr;      ///< force scale, kN
    QLabel* LabelXMouse = nullptr;
    QLabel* LabelYMouse = nullptr;
    TPlotImage* Image1 = nullptr;
    QLabel* Label2 = nullptr;        ///< "0.0" at the plot origin
    QLineEdit* Edit2 = nullptr;      ///< speed scale, km/h
    QLabel* LabelVmax = nullptr;
    /// Below the plot: what the last load came to, in plain words.
    QLabel* StatusLine = nullptr;
    /// The plot's context menu.
    QAction* FitAction = nullptr;          ///< "Fit scales to the curves"
    QAction* SaveChartAction = nullptr;    ///< "Save chart as…"
    QAction* SavePlotAction = nullptr;     ///< "Save plot image as…"
    QAction* ExportCurvesAction = nullptr; ///< "Export curves as CSV…"
    QAction* RunAction = nullptr;          ///< "Run…" (Ctrl+R): the train run in a second window
    // Keyboard and menu actions beyond the buttons (window_session.cpp).
    QAction* LoadAction = nullptr;      ///< Ctrl+O: Load
    QAction* ReloadAction = nullptr;    ///< F5 and the plot's menu: "Reload and plot"
    QAction* WatchAction = nullptr;     ///< checkable, in the plot's menu: reload and plot on every change
    /// Checkable, on at start, in the plot's menu: after a reload the curves
    /// of the plot before it are shown faint behind the new ones, until the
    /// next Load or New train.
    QAction* GhostAction = nullptr;
    QAction* NewTrainAction = nullptr;  ///< Ctrl+N: "New train"
    QAction* CloseAction = nullptr;     ///< Ctrl+Q: Close
    QAction* PlotMenuAction = nullptr;  ///< Shift+F10 and the menu key: opens the plot's menu

    // Window state.
    VehicleSlot DrivingVehicle;               ///< the first vehicle, the one plotted
    std::array<VehicleSlot, 31> Vehicles;     ///< further vehicles in slots 1 to 30
    /// While loading: vehicles loaded, the driving vehicle included (the slot
    /// of the next further vehicle). From the first plot run: further vehicles.
    std::int32_t VehicleCount = 0;
    double ForceScale = 0.0;  ///< N at the top of the plot
    double SpeedScale = 0.0;  ///< km/h at the right end of the plot
    Vector3 StartPosition;    ///< handed to Create as the position
    Vector3 StartAux;         ///< handed to Create as the second vector
    TrackGeometryRecord PlotTrackGeometry;
    TrackDataRecord PlotTrackData;
    double PlotLineVoltage = 0.0;
    double PlotFriction = 0.0;

    // Seams for tests.
    void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    void SetSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }
    /// Every later plot run is drawn through recorder as well (nullptr stops that).
    void SetPlotRecorder(RecordingCanvas* recorder) { recorder_ = recorder; }

    // Event handlers. They may throw; the connected controls run them through
    // the handler edge, which reports what escapes.
    void FormCreate();
    void Button1Click();  ///< Load
    void Button2Click();  ///< Close
    void BStartClick();   ///< the plot run
    void Image1MouseMove(int x, int y);
    /// The context menu's actions: a plot run on copies of the train, so the
    /// window's vehicles stay as they are.
    void SavePlotAs();
    void ExportCurvesAsCsv();
    /// Runs copies of the loaded train on the default route in the run
    /// window (a new run replaces the last one); the window's vehicles stay as they are.
    void RunTrain();
    /// The run window of the last Run…, or null.
    TRunWindow* RunWindow() const { return runWindow_.get(); }
    void SaveChartAs();
    /// Sets the scale boxes to scales that show the whole traction
    /// characteristic (fitted on copies of the train) and plots with them.
    void FitScalesToCurves();
    /// The tooltip of the plot: the curve of the last run nearest (x, y),
    /// with its value there; else the ghost of a curve before the reload
    /// nearest it, when ghosts are shown; none away from the curves.
    void ShowCurveAt(int x, int y);
    /// The ghosts of the curves before the last reload are kept (shown or
    /// hidden with GhostAction).
    bool HasGhosts() const { return !ghostRun_.empty(); }

    /// Loads the files in order, each as if chosen with Load (the same click,
    /// with the file dialog answering that name). Stops at the first that
    /// adds no vehicle, or when Load is disabled; true when all were loaded.
    bool LoadFiles(const QStringList& files);
    /// Files opened with the program (from the command line or a file
    /// manager): loaded as LoadFiles loads them and, when all have loaded,
    /// plotted with the scales in the boxes. True when plotted.
    bool OpenFiles(const QStringList& files);

    /// Releases every vehicle and returns the window to its state at start.
    void NewTrain();
    /// Loads the train's files again into fresh records, in order, as Load
    /// does, and after them the file whose Load failed last, if any. Only when
    /// every file loads is the train replaced by them and plotted with the
    /// scales in the boxes; otherwise the train and the plot stay as they were
    /// and the status line says which file failed and why. True when replaced.
    ///
    /// Files larger than BackgroundReloadBytes in all are read on a worker
    /// thread: this returns false at once, the train and the plot stay as
    /// they are, and the controls that run the model (Load, StartPlot, the
    /// plot menu's train actions, Reload, New train, the run window's
    /// Route…) are disabled until the files have loaded; then the reload ends
    /// as it would have here, and Reloaded says so. While a reload runs in
    /// the background, another call starts nothing and returns false.
    bool ReloadAndPlot();
    /// A reload is under way on the worker thread (or waits to start there).
    bool Reloading() const { return reloadJob_ != nullptr; }
    /// Watch on or off (the same as checking WatchAction).
    void SetWatching(bool on);
    /// The files of the train's vehicles, as chosen, driving vehicle first.
    const QStringList& TrainFiles() const { return trainFiles_; }
    /// The folder the file dialog opens in: that of the last file chosen,
    /// at first the folder of the sample vehicles.
    QString DialogFolder() const;
    /// Where the save dialogs of this window and its run window open.
    const std::shared_ptr<SaveFolder>& SaveFolders() const { return saveFolder_; }

    /// The local files of a drag that end in ".chk", in order.
    static QStringList DroppableFiles(const QMimeData* mime);

signals:
    /// A reload has ended; replaced is false when the train stayed as it was.
    void Reloaded(bool replaced);

protected:
    /// Local ".chk" files dropped onto the window load in order, as with
    /// LoadFiles; nothing is accepted while Load is disabled.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TMenuBar;  // About speaks through the window's reporter
    /// The plot menu's actions that need a loaded vehicle: Fit, the saves and Run….
    std::array<QAction*, 5> TrainActions() const;
    void ShowStatus(const QString& text);
    /// Why files dropped now cannot be loaded.
    QString DropRefusal() const;
    void ShowLoadFailure(const std::string& chosenFile, const LoadDiagnosis& diagnosis);
    /// The load's warnings listed in the status line's tooltip.
    void ShowLoadWarnings(const std::string& chosenFile, const VehicleLoad& load);
    /// A vehicle of the train and its load's warnings.
    struct VehicleWarnings {
        QString TypeName;
        std::size_t Count = 0;  ///< in all, the ones not listed included
        QStringList Lines;      ///< the first ones, "FILE:LINE:COLUMN: warning: MESSAGE"
    };
    /// The vehicle's entry from its load's warning lines (WarningLines) and count.
    static VehicleWarnings WarningsOf(const std::string& typeName, const std::string& lines, std::size_t count);
    /// WarningCounts and the tooltips of the bar from trainWarnings_.
    void ShowTrainWarnings();
    /// Vehicles of the train after the driving one: the counted further slots.
    std::int32_t FurtherCount() const;
    /// Copies of the train's records, driving vehicle first; coupler links
    /// between them point into the copies.
    std::vector<VehicleSlot> CopyTrain() const;
    PlotDefaults Defaults() const { return {PlotTrackGeometry, PlotTrackData, PlotLineVoltage}; }
    void HandleEvent(const std::function<void()>& handler);
    void Report(QMessageBox::Icon icon, const QString& title, const QString& text);
    void ReadScales();
    std::int32_t ReadScaleBox(QLineEdit* box) const;
    PlotMapping Mapping() const;

    FileChooser fileChooser_;
    Reporter reporter_;
    SaveChooser saveChooser_;
    std::shared_ptr<SaveFolder> saveFolder_ = std::make_shared<SaveFolder>();
    /// Asks where to save kind and writes it there (save_dialog.h), a
    /// failure told in a message box; the name written, or nothing.
    std::optional<QString> SaveFile(SaveKind kind, const SaveWriter& write);
    RecordingCanvas* recorder_ = nullptr;
    CurveFinder curveFinder_;      // the curves of the last plot run, for the tooltip
    PlotCurves lastRun_;           // the points of the last plot run that ended; empty when none
    // Each slot's record as it was when it loaded (index 0 the driving
    // vehicle): a run starts from these, whatever plotting did to the train.
    std::array<VehicleSlot, FurtherSlots + 1> asLoaded_;
    std::vector<VehicleWarnings> trainWarnings_;  // of the train's vehicles, driving vehicle first
    // The ghosts (plot_menu.cpp): the curves of the plot before the last
    // reload, without the adhesion limit, and the driving vehicle they are
    // of, which names them in the tooltip.
    void ShowGhosts();
    void DropGhosts();
    PlotCurves ghostRun_;
    VehicleSlot ghostDriving_;
    CurveFinder ghostFinder_;
    bool countConverted_ = false;  // the first plot run has lowered VehicleCount
    std::unique_ptr<TRunWindow> runWindow_;

    // New train, reload and watch (window_session.cpp).
    void AddSessionActions();
    /// Load has a file name: the dialog opens in its folder from now on, and
    /// it is reloaded and watched after the train until it has loaded.
    void FileChosen(const QString& chosenName);
    /// A file has loaded into the train.
    void AddTrainFile(const QString& chosenName);
    /// What a reload loads: the train's files, then the file that failed.
    QStringList ReloadFiles() const;
    void WatchedFilesChanged();
    /// Ends a reload with the files loaded: replaces the train and plots, or
    /// says which file failed. replaced is set once the train has been
    /// replaced, before the plot run (which may throw).
    void FinishReload(const QStringList& files, std::vector<FreshLoad>& loads, bool& replaced);
    /// What the reload changed in the curves, for the status line: the
    /// largest change (LargestChange), or that nothing changed.
    QString ReloadChangeWords(const PlotCurves& before) const;
    /// A reload whose files load on the worker thread (window_session.cpp,
    /// where its end, which waits for a worker still running, is known too).
    struct ReloadJob;
    struct EndReloadJob {
        void operator()(ReloadJob* job) const;
    };
    void StartReloadJob(const QStringList& files, std::int64_t bytes);
    /// Starts the worker once the model is free, and ends the reload once
    /// the worker has ended and no handler runs.
    void AdvanceReloadJob();
    std::unique_ptr<ReloadJob, EndReloadJob> reloadJob_;
    QStringList trainFiles_;
    QString failedFile_;    // chosen with Load and not loaded (yet); empty when none
    QString dialogFolder_;  // of the last file chosen; empty before the first
    TFileWatch* watch_ = nullptr;
    int handlerDepth_ = 0;        // event handlers running (nested in a dialog)
    bool reloadWaiting_ = false;  // a watched change came while a handler ran
};
