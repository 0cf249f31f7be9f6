// The run window: the loaded train run on a route (the default one, or a
// route file the user picks) with a target speed, a brake point and stops
// the user sets, shown as the run's diagrams with a pointer readout and the
// run's summary beside them; its diagrams, time series and summary can be
// saved. The run works on copies of the loaded records and advances in slices
// between events, so the window stays responsive, shows progress in words and
// can be cancelled; everything stays on the window's thread, like every other
// action of the program. The time series goes, as the run makes it, into an
// unnamed temporary file, from which Save copies it, so a run of any length
// keeps the window's memory bounded.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/run_chart.h"
#include "run/run.h"
#include "run/timetable.h"
#include "window/save_dialog.h"

class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPaintEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QWheelEvent;
class TRatingWindow;

/// Paints the run's diagrams and reports the pointer over them. The panels
/// of each axis (distance, time) share it: the wheel zooms it about the
/// pointer, a drag with the left button pans it, a double click shows the
/// whole of both again. A vertical line follows the pointer across every
/// panel of its axis, each with its value there beside it.
class TRunChartView : public QWidget {
    Q_OBJECT
public:
    /// The narrowest part of an axis the wheel zooms to, as a share of the whole.
    static constexpr double MinSpanShare = 1e-4;
    /// The part of the axis shown after one notch of the wheel forward
    /// (a notch back shows 1 / ZoomStep as much).
    static constexpr double ZoomStep = 0.8;

    explicit TRunChartView(QWidget* parent);
    /// What to draw (none: nothing); the view keeps the pointer, the owner
    /// keeps the run alive. A new run is shown whole.
    void Show(const TrainRun* run);
    /// The planned way of a run driven to a plan (RunChartData::Planned), drawn beside the run's; empty: none.
    void ShowPlan(std::vector<std::pair<double, double>> planned);
    /// The diagrams laid out for the view's present size and span (a run must be shown).
    RunCharts Charts() const;
    /// The part of the axes shown; all zero while both are shown whole.
    const RunChartSpan& Span() const { return span_; }
    /// Zooms the axis of the panel under (x, y) about the value there by
    /// ZoomStep to the power notches (forward notches > 0 zoom in); false
    /// when the pixel is in no panel's plot area.
    bool ZoomAt(int x, int y, double notches);
    /// Moves the shown part of the axis of the panel under the pixel where a
    /// drag started by dx px (rightward shows earlier values), within the axis.
    void PanBy(int startX, int startY, int dx);
    /// Both axes whole again.
    void ResetSpan();
    /// The readout for a pixel: "distance 1200 m, 54.0 km/h; the train: 52.3 km/h after 61.0 s", or empty.
    QString ReadoutAt(int x, int y) const;
    /// The pointer's line: the picture's x of the value under (x, y) in every
    /// panel of its axis, with the value beside it ("54.0 km/h"); empty
    /// outside the plot areas.
    struct Crosshair {
        std::size_t Panel = 0;  ///< index into Charts().Panels
        int X = 0;              ///< px in the picture
        QString Value;
    };
    std::vector<Crosshair> CrosshairAt(int x, int y) const;
    /// Room for plot areas that stay readable (the speed panel's at least
    /// MinPlotWidth × MinPlotHeight); the window scrolls below it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }
    static constexpr int MinPlotWidth = 480;
    static constexpr int MinPlotHeight = 200;

signals:
    void PointerMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const TrainRun* run_ = nullptr;
    std::vector<std::pair<double, double>> planned_;
    RunChartSpan span_;
    QPoint pointer_{-1, -1};  // over the view, for the crosshair; (-1, -1) when away
    // A drag under way: where it started and the span then.
    bool dragging_ = false;
    QPoint dragStart_;
    RunChartSpan dragSpan_;
};

class TRunWindow : public QWidget {
    Q_OBJECT
public:
    /// Returns a route file name, or nothing when the user cancelled.
    using RouteChooser = std::function<std::optional<QString>()>;
    /// Shows a save dialog (save_dialog.h); nothing when the user cancelled.
    using SaveChooser = ::SaveChooser;

    /// Steps per slice between events (a few milliseconds of work).
    static constexpr std::int64_t StepsPerSlice = 2000;

    /// Copies the records (front first) at once; the originals are never
    /// touched again. Starts the run on the default route. The save dialogs
    /// open where saveFolder says (shared with the main window).
    TRunWindow(std::vector<const TMoverParameters*> records, std::shared_ptr<SaveFolder> saveFolder,
               QWidget* parent = nullptr);
    ~TRunWindow() override;

    QLabel* RouteLabel = nullptr;
    QPushButton* RouteButton = nullptr;    ///< "Route…": pick a route file and run again
    QDoubleSpinBox* TargetSpeed = nullptr; ///< km/h; its minimum, 0, reads "Vmax": the train's lowest
    QDoubleSpinBox* BrakeAt = nullptr;     ///< m; its minimum reads "none"
    QComboBox* Driving = nullptr;          ///< the driving style: careful (first), fastest, economical or linear
    QLineEdit* Supplements = nullptr;      ///< "7%, 3000:7000:20": the plan's supplements, apart by commas or blanks
    QLineEdit* Stops = nullptr;            ///< "3000:45, 7000": m[:s] apart by commas or blanks
    QPushButton* RunButton = nullptr;      ///< runs again with the settings above
    QPushButton* RateButton = nullptr;     ///< "Rate…": the train's tonnage rating in a window of its own
    QPushButton* CancelButton = nullptr;   ///< cancels the run under way
    QPushButton* SaveDiagramsButton = nullptr;  ///< PNG, SVG or PDF
    QPushButton* SaveSeriesButton = nullptr;    ///< the time series as CSV
    QPushButton* SaveSummaryButton = nullptr;   ///< text, or JSON for a .json name
    QProgressBar* Progress = nullptr;
    TRunChartView* Chart = nullptr;
    QLabel* Readout = nullptr;             ///< what lies under the pointer
    QPlainTextEdit* SummaryView = nullptr; ///< the summary in readable lines

    void SetRouteChooser(RouteChooser chooser) { routeChooser_ = std::move(chooser); }
    void SetSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }
    /// Starts a run on route with the settings of the fields (replacing one under way).
    void StartRun(Route route);
    /// Stops the run under way; its diagrams so far stay.
    void Cancel();
    /// Asks for a route file and runs on it; a bad file is explained in the
    /// summary and the diagrams are cleared.
    void ChooseRoute();
    /// Asks for a file and saves the diagrams, the time series or the
    /// summary there through the one output writer; a failure is said in
    /// the readout and the dialog asked again (save_dialog.h). False when
    /// nothing was saved.
    bool SaveDiagrams();
    bool SaveSeries();
    bool SaveSummary();
    bool Running() const { return timer_.isActive(); }
    /// Shows the rating window of this train (made on first use) and brings it to the front.
    TRatingWindow* OpenRating();
    /// The controls that start a run or work the model (the summary's stop
    /// test): the main window disables them while it loads files elsewhere.
    std::vector<QWidget*> ModelControls() const;
    const TrainRun* CurrentRun() const { return run_.get(); }

signals:
    /// The run ended, was cancelled or could not start.
    void RunFinished();

protected:
    /// Closing the window cancels the run under way.
    void closeEvent(QCloseEvent* event) override;

private:
    void Slice();
    void Finish(const QString& prefix);
    /// Widens the summary pane for the lines of text.
    void FitSummaryPane(const QString& text);
    /// The run's settings from the fields; false with the reason in words.
    bool SettingsFromFields(RunSettings& settings, std::vector<Supplement>& supplements, QString& error) const;
    /// The files the run was made from, never written over.
    std::vector<std::string> Inputs() const;
    void Refuse(const QString& message);
    /// Saves kind through the dialog with write; says in the readout what came of it.
    bool SaveFile(SaveKind kind, const SaveWriter& write);

    QSplitter* splitter_ = nullptr;  // the diagrams and the summary
    std::vector<TMoverParameters> records_;
    std::unique_ptr<TrainRun> run_;
    std::optional<RunSummary> summary_;  // of the run once it has ended, as shown and saved
    std::optional<TimetableDriving> plan_;  // the plan a run driven to one meets
    Route route_;
    std::string routeFile_;  // the route's file as opened; empty for the default route
    QTimer timer_;
    QElapsedTimer clock_;  // since the run started, for its pace
    RouteChooser routeChooser_;
    SaveChooser saveChooser_;
    std::shared_ptr<SaveFolder> saveFolder_;
    // The time series of the present run, unnamed, removed when closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> series_{nullptr, &std::fclose};
    bool seriesFailed_ = false;
    std::string pending_;  // rows not yet in series_
    std::unique_ptr<TRatingWindow> rating_;
};
