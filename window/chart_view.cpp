#include "window/chart_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "chart/curve_tooltip.h"
#include "mover/mover.h"

TChartView::TChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartView"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TChartView::Show(const TractionRun& run, const TrainSummary& train) {
    run_ = run;
    train_ = train;
    // Laid out first at the run's own plot area, which gives the margins.
    plan_ = TractionChart(*run_, train_);
    layout_ = LayoutChart(plan_);
    arrangedFor_ = QSize();
    pictureStale_ = true;
    setToolTip(QString());
    update();
}

void TChartView::Clear() {
    run_.reset();
    picture_ = QImage();
    plan_ = ChartPlan();
    layout_ = ChartLayout();
    arrangedFor_ = QSize();
    setToolTip(QString());
    update();
}

// The margins around the plot area (title, notes, numbers, legend) change
// little with its size: taken from the layout at hand, the plot area is the
// view less them; a layout whose margins changed with it (a note more or
// less, wider numbers) is corrected once or twice more.
void TChartView::Arrange() const {
    if (!run_ || arrangedFor_ == size()) return;
    arrangedFor_ = size();
    pictureStale_ = true;
    for (int pass = 0; pass < 3; ++pass) {
        const int plotWidth = std::max(MinPlotWidth, width() - (layout_.Width - layout_.PlotWidth));
        const int plotHeight = std::max(MinPlotHeight, height() - (layout_.Height - layout_.PlotHeight));
        if (plotWidth == run_->Mapping.Width && plotHeight == run_->Mapping.Height) break;
        run_->Mapping.Width = plotWidth;
        run_->Mapping.Height = plotHeight;
        plan_ = TractionChart(*run_, train_);
        layout_ = LayoutChart(plan_);
    }
}

const ChartPlan& TChartView::Plan() const {
    Arrange();
    return plan_;
}

const ChartLayout& TChartView::Layout() const {
    Arrange();
    return layout_;
}

QPoint TChartView::ChartOrigin() const {
    Arrange();
    return {std::max(0, (width() - layout_.Width) / 2), std::max(0, (height() - layout_.Height) / 2)};
}

QString TChartView::WordsAt(int x, int y) const {
    if (!run_) return QString();
    const QPoint origin = ChartOrigin();
    const double px = x - origin.x() - layout_.PlotLeft;
    const double py = y - origin.y() - layout_.PlotTop;
    return QString::fromStdString(ChartWordsAt(*run_, plan_, px, py));
}

void TChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!run_) {
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         tr("The chart of the plot stands here after StartPlot."));
        return;
    }
    // Drawn at the pixels of the device painted on (the screen's, sharp at
    // any scaling), as the chart's PNG is drawn at its scale, and kept for
    // the repaints that follow the pointer.
    const qreal scale = painter.deviceTransform().m11();  // device pixels per logical one
    const qreal ratio = scale > 0.0 ? scale : 1.0;
    const QSize pixels(TruncateToInt<int>(std::ceil(layout_.Width * ratio)),
                       TruncateToInt<int>(std::ceil(layout_.Height * ratio)));
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio || pictureStale_) {
        picture_ = QImage(pixels, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::white);
        QPainter chart(&picture_);
        PaintChart(chart, plan_, layout_);
        pictureStale_ = false;
    }
    painter.drawImage(ChartOrigin(), picture_);
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QString words = WordsAt(at.x(), at.y());
    setToolTip(words);
    // A tooltip on show follows the pointer from curve to curve.
    if (QToolTip::isVisible()) {
        if (words.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(mapToGlobal(at), words, this);
        }
    }
}
