// The run window: the loaded train run on a route (the default one, or a
// route file the user picks), shown as speed against distance and time with
// a pointer readout and the run's summary. The run works on copies of the
// loaded records and advances in slices between events, so the window stays
// responsive, shows progress and can be cancelled; everything stays on the
// window's thread, like every other action of the program.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/run_chart.h"
#include "run/run.h"

class QCloseEvent;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

/// Paints the run's charts and reports the pointer over them.
class TRunChartView : public QWidget {
    Q_OBJECT
public:
    explicit TRunChartView(QWidget* parent);
    /// What to draw; the view keeps pointers, the owner keeps the data alive.
    void Show(const std::vector<RunSample>* samples, const Route* route, const std::string& trainName);
    /// The charts laid out for the view's present size (samples must be shown).
    RunCharts Charts() const;
    /// The readout for a pixel: "distance 1200 m, 54.0 km/h; the train: 52.3 km/h after 61.0 s", or empty.
    QString ReadoutAt(int x, int y) const;

signals:
    void PointerMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const std::vector<RunSample>* samples_ = nullptr;
    const Route* route_ = nullptr;
    std::string trainName_;
};

class TRunWindow : public QWidget {
    Q_OBJECT
public:
    /// Returns a route file name, or nothing when the user cancelled.
    using RouteChooser = std::function<std::optional<QString>()>;

    /// Steps per slice between events (a few milliseconds of work).
    static constexpr std::int64_t StepsPerSlice = 2000;

    /// Copies the records (front first) at once; the originals are never
    /// touched again. Starts the run on the default route.
    TRunWindow(std::vector<const TMoverParameters*> records, QWidget* parent = nullptr);
    ~TRunWindow() override;

    QLabel* RouteLabel = nullptr;
    QPushButton* RouteButton = nullptr;    ///< "Route…": pick a route file and run again
    QPushButton* CancelButton = nullptr;   ///< cancels the run under way
    QProgressBar* Progress = nullptr;
    TRunChartView* Chart = nullptr;
    QLabel* Readout = nullptr;             ///< what lies under the pointer
    QPlainTextEdit* SummaryView = nullptr; ///< the summary in readable lines

    void SetRouteChooser(RouteChooser chooser) { routeChooser_ = std::move(chooser); }
    /// Starts a run on route (replacing one under way).
    void StartRun(Route route);
    /// Stops the run under way; its charts so far stay.
    void Cancel();
    /// Asks for a route file and runs on it; a bad file is explained in the summary.
    void ChooseRoute();
    bool Running() const { return timer_.isActive(); }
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

    std::vector<TMoverParameters> records_;
    std::unique_ptr<TrainRun> run_;
    Route route_;
    QString title_;
    QTimer timer_;
    QElapsedTimer clock_;  // since the run started, for its pace
    RouteChooser routeChooser_;
};
