// The rating window: the Run window's train rated as rolvega-cli rating rates
// it. Its locomotives are the powered vehicles at its front, the wagon is the
// first vehicle behind them; the user sets the gradients, the length, the
// minimum speed and the driving style. The table and its chart are shown and
// can be saved. The rating works on copies of the records on a thread of its
// own (each of its runs has its own random source, as on the command line),
// so the window stays responsive, counts the runs as they go and can be
// cancelled; closing the window (Esc, Ctrl+W) cancels it.
#pragma once

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chart/rating_chart.h"
#include "mover/mover.h"
#include "run/rating.h"
#include "window/save_dialog.h"

class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPaintEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

/// Paints a rating's chart at its own size.
class TRatingChartView : public QWidget {
    Q_OBJECT
public:
    explicit TRatingChartView(QWidget* parent);
    /// What to draw; none: nothing.
    void Show(std::optional<RatingChartData> data);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ChartPlan> plan_;
    ChartLayout layout_;
};

class TRatingWindow : public QWidget {
    Q_OBJECT
public:
    /// Copies the records (front first) at once. The save dialogs open where
    /// saveFolder says (shared with the other windows).
    TRatingWindow(std::vector<const TMoverParameters*> records, std::shared_ptr<SaveFolder> saveFolder,
                  QWidget* parent = nullptr);
    ~TRatingWindow() override;

    QLabel* TrainLabel = nullptr;         ///< which vehicles are the locomotives and which the wagon
    QDoubleSpinBox* FromGradient = nullptr;  ///< ‰
    QDoubleSpinBox* ToGradient = nullptr;    ///< ‰
    QDoubleSpinBox* StepGradient = nullptr;  ///< ‰
    QDoubleSpinBox* MinSpeed = nullptr;   ///< km/h; its minimum, 0, reads "none"
    QDoubleSpinBox* Length = nullptr;     ///< m
    QComboBox* Driving = nullptr;         ///< careful (first) or fastest
    QPushButton* RateButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SaveTableButton = nullptr;  ///< the table as CSV
    QPushButton* SaveChartButton = nullptr;  ///< PNG, SVG or PDF
    QProgressBar* Progress = nullptr;
    QPlainTextEdit* TableView = nullptr;  ///< the table as rolvega-cli rating prints it
    TRatingChartView* Chart = nullptr;

    void SetSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }
    /// Rates the train with the settings of the fields (after stopping one under way).
    void StartRating();
    /// Stops the rating under way; the gradients rated whole stay.
    void Cancel();
    bool Rating() const { return worker_.joinable(); }
    /// The train cannot be rated (no locomotive at its front, or no vehicle behind them): why, else empty.
    const QString& Refusal() const { return refusal_; }
    /// Asks for a file and saves the table or the chart there through the one
    /// output writer; false when nothing was saved.
    bool SaveTable();
    bool SaveChart();
    const std::vector<RatingCell>& Cells() const { return cells_; }

signals:
    /// The rating ended or was cancelled.
    void RatingFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Poll();
    void Finish();
    void StopWorker();
    bool SaveFile(SaveKind kind, const SaveWriter& write);
    std::vector<std::string> Inputs() const;
    std::vector<std::string> LocomotiveFiles() const;

    std::vector<TMoverParameters> records_;
    std::size_t locomotives_ = 0;  // the powered vehicles at the front; the wagon is the next one
    QString refusal_;
    std::shared_ptr<SaveFolder> saveFolder_;
    SaveChooser saveChooser_;
    RatingSettings settings_;       // of the rating shown or under way
    std::vector<RatingCell> cells_; // of the rating shown
    // The rating under way: its thread fills result_ and then ends; the
    // window looks at the control's counts on a timer and joins it.
    RatingControl control_;
    std::vector<RatingCell> result_;
    int gradients_ = 0;
    std::atomic<bool> done_{false};
    std::thread worker_;
    QTimer timer_;
};
