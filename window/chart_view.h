// The chart view beside the exact plot: the annotated chart of the window's
// last plot run (the chart rolvega-cli plot and Save chart make of the same
// train and scales), laid out anew for the view's size so its plot area
// fills the space, and drawn as vectors at the screen's own pixels, sharp at
// any screen scaling. Its
// tooltip names the curve under the pointer as the plot's does.
#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

#include "chart/chart.h"
#include "chart/traction_chart.h"

class QMouseEvent;
class QPaintEvent;

class TChartView : public QWidget {
    Q_OBJECT
public:
    /// The smallest plot area the view lays the chart out with, px.
    static constexpr int MinPlotWidth = 200;
    static constexpr int MinPlotHeight = 120;

    explicit TChartView(QWidget* parent);

    /// Shows the chart of a run that has ended; train was read before it.
    void Show(const TractionRun& run, const TrainSummary& train);
    /// Back to no chart, as before the first plot.
    void Clear();
    bool HasChart() const { return run_.has_value(); }

    /// The chart as the view draws it now, laid out for the view's size;
    /// an empty plan and layout when there is no chart.
    const ChartPlan& Plan() const;
    const ChartLayout& Layout() const;
    /// The view's pixel of the chart's top-left corner: the chart stands in
    /// the middle of the view where it does not fill it exactly.
    QPoint ChartOrigin() const;
    /// The tooltip for a pixel of the view: the curve nearest it with its
    /// value, as the plot's; empty away from the curves.
    QString WordsAt(int x, int y) const;

    QSize sizeHint() const override { return QSize(640, 521); }
    /// It may narrow to nothing: the client area beside it comes first.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    /// Lays the chart out for the view's size, when that has changed.
    void Arrange() const;

    // The run with its mapping's plot area set to the size laid out for.
    mutable std::optional<TractionRun> run_;
    TrainSummary train_;
    mutable ChartPlan plan_;
    mutable ChartLayout layout_;
    mutable QSize arrangedFor_;  // the view's size the layout is for; invalid: lay out again
    // The chart drawn at the pixels of the device last painted on.
    QImage picture_;
    mutable bool pictureStale_ = true;
};
