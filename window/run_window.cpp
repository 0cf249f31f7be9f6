/*
 * Runs a train over a route inside a window and shows its diagrams, a readout under the pointer
 * and a summary, which can be saved. The fields are turned into settings and checked, an optional
 * plan is worked out, and then a zero-interval timer advances the run in slices on the window's
 * own thread. A run ends through Finish, whether complete or cancelled, and one that cannot start
 * ends in Refuse; both emit RunFinished. The chart view only borrows the run, so it has to be
 * given a new pointer, or null, whenever the window replaces or frees it. Rows of the time series
 * pass through a memory buffer into a temporary file, from which saving copies them.
 */
#include "window/run_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeySequence>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QValidator>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "chart/plot_export.h"
#include "chart/run_chart.h"
#include "chart/run_export.h"
#include "files/output_file.h"
#include "window/close_keys.h"
#include "window/file_names.h"
#include "window/rating_window.h"

namespace {

// A distance that may be none (the minimum, shown as the special value
// text): emptied, with its clear button or by deleting its text, it is none.
class OptionalDistanceBox : public QDoubleSpinBox {
public:
    explicit OptionalDistanceBox(QWidget* parent) : QDoubleSpinBox(parent) { lineEdit()->setClearButtonEnabled(true); }

protected:
    // QDoubleSpinBox treats an empty text as unfinished input and would bring the old value back
    // when the field is left. Accepting it here lets valueFromText turn it into the minimum.
    QValidator::State validate(QString& text, int& position) const override {
        if (Bare(text).isEmpty()) return QValidator::Acceptable;
        return QDoubleSpinBox::validate(text, position);
    }
    double valueFromText(const QString& text) const override {
        // For the brake field the minimum is -1, which SettingsFromFields reads as no braking
        // point.
        if (Bare(text).isEmpty()) return minimum();
        return QDoubleSpinBox::valueFromText(text);
    }

private:
    // The text without its suffix and blanks.
    QString Bare(QString text) const {
        // The suffix goes before the blanks: it begins with a blank itself (" m"), so trimming \"
        // m\" first would leave \"m\", which no longer matches it.
        if (!suffix().isEmpty() && text.endsWith(suffix())) text.chop(suffix().size());
        return text.trimmed();
    }
};

// The last kept row at or before a distance (or a time).
const RunSample* SampleAt(const std::vector<RunSample>& samples, double value, bool byDistance) {
    // Stays null when the first sample already lies beyond the value, or there is none, so callers
    // test it. The early break relies on samples in rising order of distance and time. With rows
    // at 0, 10 and 20 s, a value of 14 gives the row at 10.
    const RunSample* found = nullptr;
    for (const RunSample& s : samples) {
        if ((byDistance ? s.DistanceM : s.TimeS) > value) break;
        found = &s;
    }
    return found;
}

const char* const PointerHint =
    "Move the pointer over the diagrams to read them; the wheel zooms, a drag pans, a double click shows all.";

// "1200 m", or "12.345 km" on axes of kilometres.
QString DistanceText(double metres, bool kilometres) {
    return kilometres ? QStringLiteral("%1 km").arg(metres / 1000.0, 0, 'f', 3)
                      : QStringLiteral("%1 m").arg(metres, 0, 'f', 0);
}

// Bytes of the time series kept in memory before they go to the temporary file.
constexpr std::size_t SeriesBufferBytes = 256 * 1024;

// The axis of a panel shows from..to of its whole 0..end: kept as the span,
// or as the whole axis (zeros) when that is what it covers.
void SetAxis(RunChartSpan& span, bool byTime, double from, double to, double end) {
    // On an axis ending at 5000, the range 0 to 5000 is stored as two zeros and 1000 to 3000 as it
    // is. Zeros therefore mean no zoom, and such a view keeps covering the whole axis if its end
    // changes.
    const bool whole = from <= 0.0 && to >= end;
    (byTime ? span.TimeFromS : span.DistanceFromM) = whole ? 0.0 : from;
    (byTime ? span.TimeToS : span.DistanceToM) = whole ? 0.0 : to;
}

// The summary pane is made as wide as the longest line of a summary needs,
// up to this many characters.
constexpr int SummaryColumns = 120;

}  // namespace

TRunChartView::TRunChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Chart"));
    // Without tracking, Qt reports moves only while a button is held, and the readout and the
    // pointer's line would not follow a free pointer.
    setMouseTracking(true);
}

void TRunChartView::Show(const TrainRun* run) {
    // The run is borrowed, not owned: it must stay alive until the next call of Show. The zoom and
    // a drag belong to the previous run's axes and are dropped with it; updateGeometry is needed
    // because the minimum size depends on the run.
    run_ = run;
    span_ = RunChartSpan();
    dragging_ = false;
    updateGeometry();
    update();
}

void TRunChartView::ShowPlan(std::vector<std::pair<double, double>> planned) {
    // Kept apart from the run, so Show does not clear it; StartRun empties it before each new
    // plan.
    planned_ = std::move(planned);
    update();
}

void TRunChartView::ResetSpan() {
    span_ = RunChartSpan();
    update();
}

// The part shown narrows (or widens) by the factor, the value under the
// pointer staying under it, within the whole axis.
bool TRunChartView::ZoomAt(int x, int y, double notches) {
    if (run_ == nullptr) return false;
    const RunCharts charts = Charts();
    const RunChartPanel* panel = charts.PanelAt(x, y);
    // The false result tells wheelEvent that the pointer is over no plot area, so the event is
    // passed on for scrolling.
    if (panel == nullptr) return false;
    const double end = panel->ByTime() ? charts.TimeEndS : charts.DistanceEndM;
    const double shown = panel->XMax - panel->XMin;
    const double at = panel->ValueAt(x, y)->first;
    // The pointer's place as a share of the shown width, used again with the new width. With 0 to
    // 1000 shown and the pointer at 250 the share is 0.25; if the width becomes 500, the part
    // starts at 250 - 125 = 125, and 250 is still a quarter of the way along.
    const double share = shown > 0.0 ? (at - panel->XMin) / shown : 0.0;
    const double width = std::clamp(shown * std::pow(ZoomStep, notches), end * MinSpanShare, end);
    // The width has been limited to the whole axis, so end - width is not negative and the clamp
    // has a valid range. Near an end of the axis the clamp wins, and the value under the pointer
    // may shift.
    const double from = std::clamp(at - share * width, 0.0, end - width);
    SetAxis(span_, panel->ByTime(), from, from + width, end);
    update();
    return true;
}

void TRunChartView::PanBy(int startX, int startY, int dx) {
    if (run_ == nullptr) return;
    const RunCharts charts = Charts();
    const RunChartPanel* panel = charts.PanelAt(startX, startY);
    if (panel == nullptr || panel->Layout.PlotWidth <= 0) return;
    const double end = panel->ByTime() ? charts.TimeEndS : charts.DistanceEndM;
    const double width = panel->XMax - panel->XMin;
    // A drag to the right brings earlier values into view, hence the minus. With 1000 m shown on
    // 500 pixels, a drag of 50 pixels moves the start back by 100 m; at either end of the axis the
    // clamp stops it with the width unchanged.
    const double from = std::clamp(panel->XMin - dx * width / panel->Layout.PlotWidth, 0.0, end - width);
    SetAxis(span_, panel->ByTime(), from, from + width, end);
    update();
}

QSize TRunChartView::minimumSizeHint() const {
    if (run_ == nullptr) return QSize(MinPlotWidth, MinPlotHeight);
    // The size the diagrams take with the smallest plot areas. The scroll area does not shrink the
    // view below it but scrolls instead, and FitSummaryPane reserves its width.
    RunChartData data = RunChartDataOf(*run_);
    data.Planned = planned_;
    const RunCharts charts = MakeRunCharts(data, MinPlotWidth, MinPlotHeight);
    return QSize(charts.Width, charts.Height);
}

RunCharts TRunChartView::Charts() const {
    // Plot areas that fill the view: two trial layouts measure what the
    // frames' axes, titles and legends take around them, which does not
    // grow with the plot areas.
    RunChartData data = RunChartDataOf(*run_);
    // Needs a run, since run_ is dereferenced above; the callers test it first. The layout is
    // worked out anew at each call, so it follows the view's size, the zoom and the progress of
    // the run.
    data.Planned = planned_;
    constexpr int Small = 100;
    constexpr int Large = 200;
    const RunCharts small = MakeRunCharts(data, Small, Small);
    const RunCharts large = MakeRunCharts(data, Large, Large);
    // How many pixels the whole picture grows per pixel of plot width. If the trials are 300 and
    // 500 wide, that is 2, and a view of 900 gets plots of 100 + 600 / 2 = 400. The floor of 0.1
    // keeps the divisions below from a zero divisor.
    const double perWidth = std::max(0.1, (large.Width - small.Width) / static_cast<double>(Large - Small));
    const double perHeight = std::max(0.1, (large.Height - small.Height) / static_cast<double>(Large - Small));
    const int plotWidth = std::max(Small, Small + TruncateToInt<int>((width() - small.Width) / perWidth));
    // A view too small for the diagrams still gets plots at least 100 wide and 50 high, drawn
    // beyond its edge rather than with a negative size.
    const int plotHeight = std::max(Small / 2, Small + TruncateToInt<int>((height() - small.Height) / perHeight));
    // Only this layout takes the zoomed span; the trial layouts measure whole axes.
    return MakeRunCharts(data, plotWidth, plotHeight, span_);
}

QString TRunChartView::ReadoutAt(int x, int y) const {
    if (run_ == nullptr) return QString();
    const RunCharts charts = Charts();
    const RunChartPanel* panel = charts.PanelAt(x, y);
    if (panel == nullptr) return QString();
    // Dereferenced without a test, which relies on PanelAt returning only a panel that has a value
    // at this pixel.
    const auto [along, value] = *panel->ValueAt(x, y);
    const std::vector<RunSample>& samples = run_->Samples();
    // The train's figures come from the last kept row at or before the pointer, without
    // interpolation, while the other figures are the pointer's own position on the axes. Beyond
    // the part run so far this is the latest row.
    const RunSample* s = SampleAt(samples, along, !panel->ByTime());
    QString text = panel->ByTime() ? QStringLiteral("time %1 s").arg(along, 0, 'f', 1)
                                   : QStringLiteral("distance %1").arg(DistanceText(along, charts.Kilometres));
    switch (panel->Kind) {
    case RunPanelKind::SpeedByDistance:
        text += QStringLiteral(", %1 km/h").arg(value, 0, 'f', 1);
        if (s) text += QStringLiteral("; the train: %1 km/h after %2 s").arg(s->SpeedKmh, 0, 'f', 1).arg(s->TimeS, 0, 'f', 1);
        break;
    case RunPanelKind::Gradient: {
        // Taken from the route at the pointer's distance and not from a sample, so it can also be
        // read where the train has not been yet.
        const RouteStretch& stretch = run_->RunRoute().At(along);
        text += QStringLiteral("; the route: %1 \u2030, limit %2 km/h")
                    .arg(stretch.GradientPermille, 0, 'g', 6)
                    .arg(stretch.SpeedLimitKmh, 0, 'g', 6);
        break;
    }
    case RunPanelKind::Forces:
        text += QStringLiteral(", %1 kN").arg(value, 0, 'f', 1);
        if (s) {
            text += QStringLiteral("; the train: tractive %1 kN, braking %2 kN")
                        .arg(s->TractiveForceN / 1000.0, 0, 'f', 1)
                        .arg(s->BrakingForceN / 1000.0, 0, 'f', 1);
        }
        break;
    case RunPanelKind::Controller:
        if (s) text += QStringLiteral("; the controller: main %1, secondary %2").arg(s->MainPosition).arg(s->SecondaryPosition);
        break;
    case RunPanelKind::Current:
        text += QStringLiteral(", %1 A").arg(value, 0, 'f', 0);
        // The magnitude only, so a negative motor current reads the same as a positive one.
        if (s) text += QStringLiteral("; the motors: %1 A").arg(std::fabs(s->MotorCurrentA), 0, 'f', 0);
        break;
    case RunPanelKind::SpeedByTime:
        text += QStringLiteral(", %1 km/h").arg(value, 0, 'f', 1);
        if (s) text += QStringLiteral("; the train: %1 km/h at %2 m").arg(s->SpeedKmh, 0, 'f', 1).arg(s->DistanceM, 0, 'f', 0);
        break;
    case RunPanelKind::DistanceByTime:
        text += QStringLiteral(", %1 m").arg(value, 0, 'f', 0);
        if (s) text += QStringLiteral("; the train: at %1 m, %2 km/h").arg(s->DistanceM, 0, 'f', 0).arg(s->SpeedKmh, 0, 'f', 1);
        break;
    }
    return text;
}

// One line for each panel that shares the axis kind of the panel under the pointer: over a
// distance panel every distance panel gets one, over a time panel every time panel. All use the
// same value along the axis and the same sample, so the figures beside the lines belong together.
std::vector<TRunChartView::Crosshair> TRunChartView::CrosshairAt(int x, int y) const {
    std::vector<Crosshair> lines;
    if (run_ == nullptr) return lines;
    const RunCharts charts = Charts();
    const RunChartPanel* under = charts.PanelAt(x, y);
    if (under == nullptr) return lines;
    const double along = under->ValueAt(x, y)->first;
    const RunSample* s = SampleAt(run_->Samples(), along, !under->ByTime());
    for (std::size_t i = 0; i < charts.Panels.size(); ++i) {
        const RunChartPanel& panel = charts.Panels[i];
        // A panel with no width of values is left out, as its position below would divide by zero.
        if (panel.ByTime() != under->ByTime() || !(panel.XMax > panel.XMin)) continue;
        Crosshair line;
        line.Panel = i;
        // From value back to pixel, measured from this panel's own plot edge. With 0 to 2000 shown
        // on 400 pixels, a value of 500 lies 100 pixels to the right of that edge.
        line.X = panel.Left + panel.Layout.PlotLeft +
                 TruncateToInt<int>(std::round((along - panel.XMin) / (panel.XMax - panel.XMin) * panel.Layout.PlotWidth));
        switch (panel.Kind) {
        case RunPanelKind::SpeedByDistance:
        case RunPanelKind::SpeedByTime:
            // Without a sample the text stays empty, and paintEvent then draws the line alone.
            if (s) line.Value = QStringLiteral("%1 km/h").arg(s->SpeedKmh, 0, 'f', 1);
            break;
        case RunPanelKind::Gradient:
            line.Value = QStringLiteral("%1 \u2030").arg(run_->RunRoute().At(along).GradientPermille, 0, 'g', 6);
            break;
        case RunPanelKind::Forces:
            if (s) {
                line.Value = QStringLiteral("tractive %1 kN, braking %2 kN")
                                 .arg(s->TractiveForceN / 1000.0, 0, 'f', 1)
                                 .arg(s->BrakingForceN / 1000.0, 0, 'f', 1);
            }
            break;
        case RunPanelKind::Controller:
            if (s) line.Value = QStringLiteral("main %1, secondary %2").arg(s->MainPosition).arg(s->SecondaryPosition);
            break;
        case RunPanelKind::Current:
            if (s) line.Value = QStringLiteral("%1 A").arg(std::fabs(s->MotorCurrentA), 0, 'f', 0);
            break;
        case RunPanelKind::DistanceByTime:
            if (s) line.Value = DistanceText(s->DistanceM, charts.Kilometres);
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

void TRunChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // With no run the view is just white; this test also has to come before Charts, which
    // dereferences the run.
    if (run_ == nullptr) return;
    const RunCharts charts = Charts();
    PaintRunCharts(painter, charts);
    // The pointer's line across the panels of its axis, each value beside it
    // on a white ground, on the line's right where it fits, else on its left.
    const QFontMetrics metrics(font());
    // Worked out at each repaint from the stored pointer position, so the values keep up with a
    // run under way while the pointer rests. Line.Panel indexes the layout made above, which has
    // the same panels because nothing changes between the two calls.
    for (const Crosshair& line : CrosshairAt(pointer_.x(), pointer_.y())) {
        const RunChartPanel& panel = charts.Panels[line.Panel];
        const int top = panel.Top + panel.Layout.PlotTop;
        const int right = panel.Left + panel.Layout.PlotLeft + panel.Layout.PlotWidth;
        painter.setPen(QPen(QColor(60, 60, 60), 0));
        painter.drawLine(line.X, top, line.X, top + panel.Layout.PlotHeight);
        if (line.Value.isEmpty()) continue;
        const int width = metrics.horizontalAdvance(line.Value) + 6;
        // With the plot's right edge at 500 and a text 80 wide, a line at 400 has its box from 404
        // to 484; a line at 450 would reach 534, so its box goes to the left and starts at 366.
        const int left = line.X + 4 + width <= right ? line.X + 4 : line.X - 4 - width;
        const QRect box(left, top + 2, width, metrics.height() + 2);
        painter.fillRect(box, QColor(255, 255, 255, 220));
        painter.drawText(box, Qt::AlignCenter, line.Value);
    }
}

void TRunChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (dragging_) {
        // Each move starts again from the span at the press and applies the whole distance
        // dragged. Adding step to step would gather rounding, and after being stopped at an end of
        // the axis the diagram would no longer follow the pointer back.
        span_ = dragSpan_;
        PanBy(dragStart_.x(), dragStart_.y(), p.x() - dragStart_.x());
    }
    pointer_ = p;
    update();
    // Emitted after the pan, so the window's readout is taken from the span now shown.
    emit PointerMoved(p.x(), p.y());
}

void TRunChartView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // A drag starts only with the left button over a plot area; other presses go to the base
    // class. The run is tested before Charts is called, which needs one.
    if (event->button() != Qt::LeftButton || run_ == nullptr || Charts().PanelAt(p.x(), p.y()) == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    dragStart_ = p;
    // The span at the press is what mouseMoveEvent starts from throughout the drag.
    dragSpan_ = span_;
    setCursor(Qt::ClosedHandCursor);
}

void TRunChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        unsetCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TRunChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt delivers a press and a release before the double click, and another release after it.
    // With the drag ended here, that last release finds nothing to end and goes to the base class.
    dragging_ = false;
    unsetCursor();
    ResetSpan();
}

void TRunChartView::wheelEvent(QWheelEvent* event) {
    const QPoint p = event->position().toPoint();
    // Over a plot area the wheel zooms; elsewhere it scrolls the view.
    if (ZoomAt(p.x(), p.y(), event->angleDelta().y() / 120.0)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TRunChartView::leaveEvent(QEvent* event) {
    // A position outside the view, over no panel, so the next repaint draws no pointer lines.
    pointer_ = QPoint(-1, -1);
    update();
    QWidget::leaveEvent(event);
}

TRunWindow::TRunWindow(std::vector<const TMoverParameters*> records, std::shared_ptr<SaveFolder> saveFolder,
                       QWidget* parent)
    : QWidget(parent), saveFolder_(saveFolder ? std::move(saveFolder) : std::make_shared<SaveFolder>()) {
    setObjectName(QStringLiteral("RunWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the main window owns it
    setWindowFlag(Qt::Window, true);
    // Copies, so the caller's records need to live only until the constructor returns, and each
    // run starts from the same state.
    for (const TMoverParameters* record : records) records_.push_back(*record);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    RouteLabel = new QLabel(this);
    RouteLabel->setObjectName(QStringLiteral("RouteLabel"));
    RouteButton = button("RouteButton", tr("Route\u2026"));
    TargetSpeed = new QDoubleSpinBox(this);
    TargetSpeed->setObjectName(QStringLiteral("TargetSpeed"));
    TargetSpeed->setRange(0.0, 1000.0);
    TargetSpeed->setDecimals(0);
    TargetSpeed->setSuffix(QStringLiteral(" km/h"));
    TargetSpeed->setSpecialValueText(tr("Vmax"));
    TargetSpeed->setToolTip(tr("The speed the driver holds; Vmax: the lowest Vmax of the train"));
    BrakeAt = new OptionalDistanceBox(this);
    BrakeAt->setObjectName(QStringLiteral("BrakeAt"));
    // The minimum of -1 stands for none, which leaves 0 m free as a real distance.
    BrakeAt->setRange(-1.0, MaxRunDistanceM);
    BrakeAt->setDecimals(0);
    BrakeAt->setValue(-1.0);
    BrakeAt->setSuffix(QStringLiteral(" m"));
    BrakeAt->setSpecialValueText(tr("none"));
    BrakeAt->setToolTip(tr("Shut off and apply the full brake here; the run ends when the train stands. "
                           "Empty it (its clear button) for none"));
    Driving = new QComboBox(this);
    Driving->setObjectName(QStringLiteral("Driving"));
    // SettingsFromFields turns the index of the chosen entry into a style, so the order here must
    // match its Styles table.
    Driving->addItem(tr("careful"));
    Driving->addItem(tr("fastest"));
    Driving->addItem(tr("economical"));
    Driving->addItem(tr("linear"));
    Driving->setToolTip(tr("careful: a notch a second, cruising on a running position within 1 km/h below the target; "
                           "fastest: the minimum running time; economical: each section between stops on its planned "
                           "time with the least energy (a cruise cap, and coasting ahead of braking points and "
                           "descents); linear: the planned times met by scaling every speed alike"));
    Supplements = new QLineEdit(this);
    Supplements->setObjectName(QStringLiteral("Supplements"));
    Supplements->setPlaceholderText(tr("supplement: 7%, 30, 3/100km"));
    Supplements->setToolTip(tr("The running-time supplement that economical and linear driving meet: P% of the minimum "
                               "running time, S seconds or M/100km (minutes per 100 km) for the whole run, "
                               "FROM_M:TO_M:VALUE for the sections within that stretch; the route's arrive_s and "
                               "depart_s are the plan where it has them"));
    Stops = new QLineEdit(this);
    Stops->setObjectName(QStringLiteral("Stops"));
    Stops->setPlaceholderText(tr("stops: m[:s], e.g. 3000:45, 7000"));
    Stops->setToolTip(tr("Stops beside the route's own: the front stands at m metres for s seconds (default 30)"));
    RunButton = button("RunButton", tr("Run"));
    RateButton = button("RateButton", tr("Rate\u2026"));
    RateButton->setToolTip(tr("The tonnage rating of this train's locomotives with the wagon behind them: the "
                              "heaviest train on each gradient"));
    CancelButton = button("CancelButton", tr("Cancel"));
    SaveDiagramsButton = button("SaveDiagramsButton", tr("Save diagrams\u2026"));
    SaveSeriesButton = button("SaveSeriesButton", tr("Save CSV\u2026"));
    SaveSummaryButton = button("SaveSummaryButton", tr("Save summary\u2026"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    // Thousandths of the run; Slice scales its 0 to 1 progress to this.
    Progress->setRange(0, 1000);
    Progress->setTextVisible(true);
    Progress->setFormat(QString());
    Chart = new TRunChartView(this);
    Readout = new QLabel(this);
    Readout->setObjectName(QStringLiteral("Readout"));
    Readout->setText(tr(PointerHint));
    SummaryView = new QPlainTextEdit(this);
    SummaryView->setObjectName(QStringLiteral("SummaryView"));
    SummaryView->setReadOnly(true);
    // Sentences, not columns: the window's own font, in which a line takes
    // about two thirds of its width in a fixed one.
    SummaryView->setMinimumWidth(280);

    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(RouteLabel, 1);
    settingsRow->addWidget(RouteButton);
    settingsRow->addWidget(new QLabel(tr("Target"), this));
    settingsRow->addWidget(TargetSpeed);
    settingsRow->addWidget(new QLabel(tr("Brake at"), this));
    settingsRow->addWidget(BrakeAt);
    settingsRow->addWidget(Driving);
    settingsRow->addWidget(Supplements);
    settingsRow->addWidget(Stops, 1);
    settingsRow->addWidget(RunButton);
    settingsRow->addWidget(RateButton);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(Progress, 1);
    runRow->addWidget(CancelButton);
    runRow->addWidget(SaveDiagramsButton);
    runRow->addWidget(SaveSeriesButton);
    runRow->addWidget(SaveSummaryButton);
    // The diagrams and the summary side by side, so the window stays low.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter_ = splitter;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ChartScroll"));
    // The scroll area takes the chart over as its child. Being resizable, it stretches the chart
    // to the space there is, down to the chart's minimum size hint.
    scroll->setWidget(Chart);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(640, 360);
    // The diagrams have to be pane 0 and the summary pane 1: FitSummaryPane reads and sets the
    // sizes by these indexes and casts pane 0 to a scroll area.
    splitter->addWidget(scroll);
    splitter->addWidget(SummaryView);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settingsRow);
    layout->addLayout(runRow);
    layout->addWidget(splitter, 1);
    layout->addWidget(Readout);
    // Within the screen: a 1,000-pixel-high screen takes it with room for the frame.
    QSize size(1800, 860);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        size = size.boundedTo(QSize(free.width() - 40, free.height() - 80));
    }
    // The minimum size hint is applied last and wins over the limit taken from the screen.
    resize(size.expandedTo(minimumSizeHint()));

    // Esc and Ctrl+W close the window (which cancels a run under way).
    AddCloseKeys(*this, QStringLiteral("CloseRunAction"));
    connect(RouteButton, &QPushButton::clicked, this, [this] { ChooseRoute(); });
    connect(RunButton, &QPushButton::clicked, this, [this] { StartRun(route_); });
    connect(RateButton, &QPushButton::clicked, this, [this] { OpenRating(); });
    connect(Stops, &QLineEdit::returnPressed, this, [this] { StartRun(route_); });
    connect(Supplements, &QLineEdit::returnPressed, this, [this] { StartRun(route_); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(SaveDiagramsButton, &QPushButton::clicked, this, [this] { SaveDiagrams(); });
    connect(SaveSeriesButton, &QPushButton::clicked, this, [this] { SaveSeries(); });
    connect(SaveSummaryButton, &QPushButton::clicked, this, [this] { SaveSummary(); });
    connect(Chart, &TRunChartView::PointerMoved, this, [this](int x, int y) {
        const QString text = Chart->ReadoutAt(x, y);
        Readout->setText(text.isEmpty() ? tr(PointerHint) : text);
    });
    // An interval of zero fires whenever the event loop has handled its pending events. The run
    // thus advances between mouse, key and paint events, and Cancel can be pressed without a
    // second thread.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Slice(); });
    routeChooser_ = [this]() -> std::optional<QString> {
        const QString name = QFileDialog::getOpenFileName(this, tr("Route"), QString(), tr("Route (*.csv)"));
        if (name.isEmpty()) return std::nullopt;
        return name;
    };
    saveChooser_ = [this](const SaveRequest& request) { return AskInDialog(this, request); };
    // The first run starts with the window, so this comes after the fields, the timer's connection
    // and the chart are in place. Its slices begin only once control returns to the event loop.
    StartRun(DefaultRoute());
    FitSummaryPane(QString(SummaryColumns, QLatin1Char('0')));  // as wide as a summary's lines are, at most
}

TRunWindow::~TRunWindow() = default;

TRatingWindow* TRunWindow::OpenRating() {
    // Made at the first call and kept, so later calls bring back the same window with its settings
    // and table. It copies the records while it is built, so the local list of pointers can go
    // afterwards.
    if (!rating_) {
        std::vector<const TMoverParameters*> pointers;
        for (const TMoverParameters& record : records_) pointers.push_back(&record);
        rating_ = std::make_unique<TRatingWindow>(pointers, saveFolder_, this);
    }
    rating_->show();
    rating_->raise();
    rating_->activateWindow();
    return rating_.get();
}

bool TRunWindow::SettingsFromFields(RunSettings& settings, std::vector<Supplement>& supplements, QString& error) const {
    // Supplements and stops are appended, not replaced, so the caller passes fresh objects. On
    // false they may be partly filled, and error holds the reason without a full stop, which the
    // caller's sentence adds.
    settings.Driving.TargetSpeedKmh = TargetSpeed->value();
    static constexpr DrivingStyle Styles[] = {DrivingStyle::Careful, DrivingStyle::Fastest, DrivingStyle::Economical,
                                              DrivingStyle::Linear};
    // The clamp keeps the index within the table; with no entry selected the combo box gives -1,
    // which becomes careful.
    settings.Driving.Style = Styles[std::clamp(Driving->currentIndex(), 0, 3)];
    // Commas, semicolons and blanks separate alike, and empty parts are skipped: \"7%, 30\" gives
    // \"7%\" and \"30\". A range with colons must therefore be written without blanks.
    const QStringList texts =
        Supplements->text().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& text : texts) {
        const std::optional<Supplement> supplement = ParseSupplement(text.toStdString());
        if (!supplement) {
            error = tr("the supplement \"%1\" is not P% (of the minimum running time), S (seconds) or M/100km "
                       "(minutes per 100 km), 0 or more, optionally after FROM_M:TO_M:")
                        .arg(text);
            return false;
        }
        supplements.push_back(*supplement);
    }
    const bool toPlan = settings.Driving.Style == DrivingStyle::Economical || settings.Driving.Style == DrivingStyle::Linear;
    // Refused rather than ignored: careful and fastest driving have no planned time to which a
    // supplement could be added.
    if (!supplements.empty() && !toPlan) {
        error = tr("a supplement is met by economical or linear driving");
        return false;
    }
    // Any negative value becomes exactly -1, the mark for no braking point.
    settings.Driving.BrakeAtM = BrakeAt->value() < 0.0 ? -1.0 : BrakeAt->value();
    const QStringList stops = Stops->text().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& text : stops) {
        const std::optional<RouteStop> stop = ParseStop(text.toStdString());
        if (!stop) {
            error = tr("the stop \"%1\" is not a distance above 0 m with an optional dwell of 0 to %2 s after a colon "
                       "(e.g. 2500:45)")
                        .arg(text)
                        .arg(MaxDwellS);
            return false;
        }
        settings.Driving.Stops.push_back(*stop);
    }
    return true;
}

void TRunWindow::Refuse(const QString& message) {
    timer_.stop();
    // The view lets go of the run before run_ is freed, since it holds a plain pointer to it. The
    // summary and series go as well, leaving nothing of an earlier run to save under the new
    // message.
    Chart->Show(nullptr);
    run_.reset();
    summary_.reset();
    series_.reset();
    Progress->setValue(0);
    Progress->setFormat(QString());
    Readout->setText(tr(PointerHint));
    SummaryView->setPlainText(message);
    CancelButton->setEnabled(false);
    for (QPushButton* save : {SaveDiagramsButton, SaveSeriesButton, SaveSummaryButton}) save->setEnabled(false);
    // Also sent for a run that never started, so whoever waits for the end is answered on every
    // path.
    emit RunFinished();
}

void TRunWindow::StartRun(Route route) {
    // A run under way is dropped here without a summary and without RunFinished; the signal that
    // follows belongs to the new run. The route comes by value, so passing route_ itself hands
    // over a copy.
    timer_.stop();
    route_ = std::move(route);
    std::vector<const TMoverParameters*> pointers;
    for (const TMoverParameters& record : records_) pointers.push_back(&record);
    Train train = AssembleTrain(pointers);
    setWindowTitle(tr("Run: %1").arg(QString::fromStdString(TrainName(train))));
    RouteLabel->setText(tr("Route: %1").arg(QString::fromStdString(route_.Name)));
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(train);
    QString fieldError;
    std::vector<Supplement> supplements;
    // The fields come first, because the checks below need their settings. Each later check runs
    // only while error is empty, so the message gives the first reason found.
    if (!SettingsFromFields(settings, supplements, fieldError)) {
        Refuse(tr("The run cannot start: %1.").arg(fieldError));
        return;
    }
    std::string error = TrainRunProblem(train);
    if (error.empty()) error = CheckRunSettings(settings, train, route_);
    const bool toPlan = settings.Driving.Style == DrivingStyle::Economical || settings.Driving.Style == DrivingStyle::Linear;
    if (error.empty() && toPlan) error = CheckSupplements(supplements, settings, route_);
    if (!error.empty()) {
        Refuse(tr("The run cannot start: %1.").arg(QString::fromStdString(error)));
        return;
    }
    // Driven to a plan: the plan and each section's driving before the run
    // (a few fastest runs' time, while the window waits).
    plan_.reset();
    // The plan of an earlier run is removed even if this one has none; otherwise Finish would add
    // it to the new summary and the chart would still show it.
    Chart->ShowPlan({});
    if (toPlan) {
        SummaryView->setPlainText(tr("Planning\u2026"));
        // Painted at once: DriveToPlan keeps this thread busy, so an ordinary update would appear
        // only after the planning is over.
        SummaryView->repaint();
        TimetableDriving plan = DriveToPlan(train, route_, settings, supplements);
        // Two ways to fail: the fastest run on which the plan is built did not succeed, or the
        // plan itself was refused. The first is reported when both are set.
        if (!plan.FastestFailed.empty() || !plan.Refusal.empty()) {
            Refuse(plan.FastestFailed.empty()
                       ? tr("The plan cannot be driven: %1.").arg(QString::fromStdString(plan.Refusal))
                       : tr("The minimum running time cannot be found: driven fastest, the train %1.")
                             .arg(QString::fromStdString(plan.FastestFailed)));
            return;
        }
        // The sections go into the settings before the run is built from them; the plan itself is
        // kept for the summary and the saved diagrams.
        settings.Driving.Sections = plan.Driving;
        Chart->ShowPlan(PlannedWay(plan));
        plan_ = std::move(plan);
    }
    // The time series into an unnamed file of its own, removed when it closes.
    series_.reset(std::tmpfile());
    // A temporary file that cannot be made does not stop the run; only saving the series reports
    // it later.
    seriesFailed_ = series_ == nullptr;
    pending_ = SeriesCsvHeader(records_.size() - 1);
    // Couplers lie between vehicles, so three records have two. The header and each row are given
    // the same number, which keeps their columns in line.
    const std::size_t couplers = records_.size() - 1;
    summary_.reset();
    // The train is moved into the run and must not be used after this. The callback captures this
    // window and appends to pending_, which therefore gets its header before the run is built.
    run_ = std::make_unique<TrainRun>(std::move(train), route_, settings, [this, couplers](const RunSample& row) {
        AppendSeriesCsvRow(pending_, row, couplers);
        // Written in blocks of 256 KiB or slightly more instead of row by row. What is left below
        // that size at the end stays in pending_ until SaveSeries writes it. After a failed write
        // the flag stays set and no further block is written.
        if (pending_.size() >= SeriesBufferBytes && series_ && !seriesFailed_) {
            seriesFailed_ = std::fwrite(pending_.data(), 1, pending_.size(), series_.get()) != pending_.size();
            pending_.clear();
        }
    });
    Chart->Show(run_.get());
    Readout->setText(tr(PointerHint));
    SummaryView->setPlainText(tr("Running\u2026"));
    Progress->setValue(0);
    Progress->setFormat(QString::fromStdString(ProgressText(*run_, 0.0)));
    clock_.start();
    CancelButton->setEnabled(true);
    // Saving stays disabled while the run is under way; Finish enables it again.
    for (QPushButton* save : {SaveDiagramsButton, SaveSeriesButton, SaveSummaryButton}) save->setEnabled(false);
    timer_.start();
}

void TRunWindow::Slice() {
    if (!run_) return;
    // One bounded portion of the run, so control soon returns to the event loop. A larger
    // StepsPerSlice makes the window answer more slowly.
    const bool more = run_->Advance(StepsPerSlice);
    // A progress of 0.4567 becomes 457 of the bar's 1000.
    Progress->setValue(TruncateToInt<int>(std::round(run_->Progress() * 1000.0)));
    Progress->setFormat(QString::fromStdString(ProgressText(*run_, clock_.elapsed() / 1000.0)));
    Chart->update();
    if (!more) Finish(QString());
}

void TRunWindow::Cancel() {
    // The active timer is the mark of a run under way. Without one this does nothing, so
    // closeEvent can call it at any time and a finished summary is not replaced.
    if (!timer_.isActive()) return;
    Finish(tr("Cancelled after %1 s of the run: the summary covers the run so far.\n\n")
               .arg(run_->Motion().TimeS, 0, 'f', 1));
}

void TRunWindow::Finish(const QString& prefix) {
    timer_.stop();
    CancelButton->setEnabled(false);
    // Both Slice and Cancel come here with a run, which is not freed: the chart goes on reading it
    // and SaveDiagrams needs it. A cancelled run is summarised and can be saved in the same way.
    summary_ = run_->Summarise();
    if (plan_) AddPlanToSummary(*summary_, *plan_);
    SummaryView->setPlainText(prefix + QString::fromStdString(SummaryText(*summary_)));
    FitSummaryPane(SummaryView->toPlainText());
    for (QPushButton* save : {SaveDiagramsButton, SaveSeriesButton, SaveSummaryButton}) save->setEnabled(true);
    Chart->update();
    emit RunFinished();
}

// As wide as the longest line of text needs (up to SummaryColumns
// characters), as far as the diagrams keep the width they need.
void TRunWindow::FitSummaryPane(const QString& text) {
    const QFontMetrics metrics(SummaryView->font());
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Each line is cut to 120 characters before it is measured, so one long sentence cannot
        // claim the whole window; the text beyond wraps.
        longest = std::max(longest, metrics.horizontalAdvance(line.left(SummaryColumns)));
    }
    // What the pane needs besides the text: the document's margin and the frame on both sides, the
    // vertical scroll bar, and four pixels to spare.
    const int chrome = 2 * TruncateToInt<int>(std::ceil(SummaryView->document()->documentMargin())) +
                       2 * SummaryView->frameWidth() + SummaryView->verticalScrollBar()->sizeHint().width() + 4;
    const QList<int> sizes = splitter_->sizes();
    int total = sizes.value(0) + sizes.value(1);
    // Before the splitter has been laid out its panes have no sizes, as when the constructor calls
    // this, so the width is taken from the window less its margins.
    if (total <= 0) total = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    // The diagrams keep the width they need without scrolling across.
    auto* scroll = static_cast<QScrollArea*>(splitter_->widget(0));
    const int least = std::max(scroll->minimumWidth(), Chart->minimumSizeHint().width() + 2 * scroll->frameWidth() +
                                                           scroll->verticalScrollBar()->sizeHint().width()) +
                      splitter_->handleWidth();
    // With a total of 1760, of which the diagrams need 1200, a summary that wants 700 gets 560 and
    // one that wants 400 gets 400. If nothing is left for it, the sizes stay as they are.
    const int summary = std::min(longest + chrome, total - least);
    if (summary > 0 && summary != sizes.value(1)) splitter_->setSizes({total - summary, summary});
}

void TRunWindow::closeEvent(QCloseEvent* event) {
    // Cancelling is finished when it returns, because the run has no thread of its own. The window
    // is hidden and not deleted, so the summary remains for when it is shown again.
    Cancel();
    QWidget::closeEvent(event);
}

void TRunWindow::ChooseRoute() {
    const std::optional<QString> name = routeChooser_();
    // A dismissed dialog changes nothing, and a run under way goes on.
    if (!name) return;
    Route route;
    std::string error;
    const std::string file = LocalName(*name);
    if (!LoadRouteFile(file, route, error)) {
        // After a refused file the default route is in force, so pressing Run later drives that
        // and not the route chosen before. The file name is cleared with it, which keeps Inputs in
        // step with route_.
        route_ = DefaultRoute();
        routeFile_.clear();
        RouteLabel->setText(tr("Route: none (%1 was refused)").arg(*name));
        Refuse(tr("The route cannot be used: %1").arg(QString::fromStdString(error)));
        return;
    }
    // Set before the run starts and only after the file has loaded; the files saved later name it
    // among their inputs.
    routeFile_ = file;
    StartRun(std::move(route));
}

std::vector<QWidget*> TRunWindow::ModelControls() const {
    return {RouteButton, RunButton, Stops, Supplements, TargetSpeed, BrakeAt, Driving, SaveDiagramsButton, SaveSeriesButton,
            SaveSummaryButton};
}

std::vector<std::string> TRunWindow::Inputs() const {
    std::vector<std::string> inputs;
    for (const TMoverParameters& record : records_) inputs.push_back(record.CharacteristicsPath);
    // The default route comes from no file and adds no entry.
    if (!routeFile_.empty()) inputs.push_back(routeFile_);
    return inputs;
}

bool TRunWindow::SaveFile(SaveKind kind, const SaveWriter& write) {
    const QString typeName =
        records_.empty() ? QString() : ShownName(records_.front().TypeName);
    // The dialog helper chooses the name and calls write with it; a reason for failure comes back
    // through the last callback and is shown in the readout. The name is empty when nothing was
    // saved, which is also what makes the result false.
    const std::optional<QString> name = SaveThroughDialog(
        saveChooser_, *saveFolder_, kind, typeName, write, [this](const QString&, const std::string& why) {
            Readout->setText(tr("Not saved: %1.").arg(QString::fromStdString(why)));
        });
    if (name) Readout->setText(tr("Saved %1.").arg(*name));
    return name.has_value();
}

bool TRunWindow::SaveDiagrams() {
    // A cancelled run may be saved, one under way may not. The same test guards SaveSeries, whose
    // temporary file must not be read while rows are being added.
    if (!run_ || Running()) return false;
    return SaveFile(SaveKind::Diagrams, [this](const QString& name, std::string& error) {
        const std::optional<ChartFormat> format = ChartFormatOfName(name);
        if (!format) {  // past the dialog every name has a suffix of its filters
            error = "the diagrams are saved as .png, .svg or .pdf";
            return false;
        }
        // With a plan, the saved picture is made from the run and its plan together. It is drawn
        // from the run itself, so the zoom on the screen has no part in it.
        const QByteArray bytes = plan_ ? RunChartFileBytes(*format, *run_, *plan_) : RunChartFileBytes(*format, *run_);
        // Empty bytes mean the picture could not be made; testing here prevents an empty file from
        // being written.
        if (bytes.isEmpty()) {
            error = "the diagrams cannot be encoded";
            return false;
        }
        return WriteOutputFile(LocalName(name),
                               std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), Inputs(),
                               error);
    });
}

bool TRunWindow::SaveSeries() {
    if (!run_ || Running()) return false;
    return SaveFile(SaveKind::Series, [this](const QString& name, std::string& error) {
        // The rows still in memory join the file first. Clearing the buffer keeps a second save
        // from adding them again.
        if (series_ && !seriesFailed_ && !pending_.empty()) {
            seriesFailed_ = std::fwrite(pending_.data(), 1, pending_.size(), series_.get()) != pending_.size();
            pending_.clear();
        }
        // The order matters: fflush is reached only with an open file, as a null pointer would
        // flush every output stream of the program instead.
        if (!series_ || seriesFailed_ || std::fflush(series_.get()) != 0) {
            error = "the time series could not be kept in a temporary file while the train ran";
            return false;
        }
        OutputFile out;
        if (!out.Open(LocalName(name), Inputs(), error)) return false;
        // Writing left the position at the end. Rewinding also clears the stream's error mark, so
        // the ferror test below speaks only of this reading.
        std::rewind(series_.get());
        // Copied through a buffer of 1 MiB, so a long series need not fit in memory as a whole.
        std::string chunk(1 << 20, '\0');
        std::size_t n = 0;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), series_.get())) > 0) {
            if (!out.Write(std::string_view(chunk.data(), n), error)) return false;
        }
        const bool readBack = !std::ferror(series_.get());
        // Back to the end after reading, where the writing had left it; C also requires a
        // positioning call between reading and writing on one stream.
        std::fseek(series_.get(), 0, SEEK_END);
        // fread returns zero at the end of the file and on an error alike, so the two are told
        // apart before the commit and a partial copy is not taken for a whole one.
        if (!readBack) {
            error = "the time series could not be read back";
            return false;
        }
        return out.Commit(error);
    });
}

bool TRunWindow::SaveSummary() {
    if (!summary_) return false;  // no run, or one under way
    return SaveFile(SaveKind::Summary, [this](const QString& name, std::string& error) {
        // Only a name ending in .json, in any case, gets JSON; every other name gets the text
        // shown in the window, without the line that a cancelled run puts before it.
        const bool json = name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
        return WriteOutputFile(LocalName(name),
                               json ? SummaryJson(*summary_) : SummaryText(*summary_), Inputs(), error);
    });
}
