#include "window/run_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "chart/run_chart.h"

namespace {

// The run's speed and time at a distance (or a time): the last sample at or
// before it.
const RunSample* SampleAt(const std::vector<RunSample>& samples, double value, bool byDistance) {
    const RunSample* found = nullptr;
    for (const RunSample& s : samples) {
        if ((byDistance ? s.DistanceM : s.TimeS) > value) break;
        found = &s;
    }
    return found;
}

}  // namespace

TRunChartView::TRunChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Chart"));
    setMouseTracking(true);
    setMinimumSize(640, 480);
}

void TRunChartView::Show(const std::vector<RunSample>* samples, const Route* route, const std::string& trainName) {
    samples_ = samples;
    route_ = route;
    trainName_ = trainName;
    update();
}

RunCharts TRunChartView::Charts() const {
    // Plot areas that fill the view: a first layout measures what the
    // frame's axes, titles and legends take around them.
    constexpr int Trial = 100;
    const RunCharts trial = MakeRunCharts(*samples_, *route_, trainName_, Trial, Trial);
    const int plotWidth = std::max(Trial, width() - (trial.Width - Trial));
    const int plotHeight = std::max(Trial / 2, (height() - (trial.Height - 2 * Trial)) / 2);
    return MakeRunCharts(*samples_, *route_, trainName_, plotWidth, plotHeight);
}

QString TRunChartView::ReadoutAt(int x, int y) const {
    if (samples_ == nullptr || route_ == nullptr) return QString();
    const RunCharts charts = Charts();
    if (const auto value = charts.Distance.ValueAt(x, y)) {
        QString text = QStringLiteral("distance %1 m, %2 km/h").arg(value->first, 0, 'f', 0).arg(value->second, 0, 'f', 1);
        if (const RunSample* s = SampleAt(*samples_, value->first, true)) {
            text += QStringLiteral("; the train: %1 km/h after %2 s").arg(s->SpeedKmh, 0, 'f', 1).arg(s->TimeS, 0, 'f', 1);
        }
        return text;
    }
    if (const auto value = charts.Time.ValueAt(x, y)) {
        QString text = QStringLiteral("time %1 s, %2 km/h").arg(value->first, 0, 'f', 1).arg(value->second, 0, 'f', 1);
        if (const RunSample* s = SampleAt(*samples_, value->first, false)) {
            text += QStringLiteral("; the train: %1 km/h at %2 m").arg(s->SpeedKmh, 0, 'f', 1).arg(s->DistanceM, 0, 'f', 0);
        }
        return text;
    }
    return QString();
}

void TRunChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (samples_ == nullptr || route_ == nullptr) return;
    PaintRunCharts(painter, Charts());
}

void TRunChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit PointerMoved(p.x(), p.y());
}

TRunWindow::TRunWindow(std::vector<const TMoverParameters*> records, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RunWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the main window owns it
    setWindowFlag(Qt::Window, true);
    for (const TMoverParameters* record : records) records_.push_back(*record);

    RouteLabel = new QLabel(this);
    RouteLabel->setObjectName(QStringLiteral("RouteLabel"));
    RouteButton = new QPushButton(QStringLiteral("Route\u2026"), this);
    RouteButton->setObjectName(QStringLiteral("RouteButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 1000);
    Progress->setTextVisible(true);
    Progress->setFormat(QString());
    Chart = new TRunChartView(this);
    Readout = new QLabel(this);
    Readout->setObjectName(QStringLiteral("Readout"));
    Readout->setText(QStringLiteral("Move the pointer over the charts to read them."));
    SummaryView = new QPlainTextEdit(this);
    SummaryView->setObjectName(QStringLiteral("SummaryView"));
    SummaryView->setReadOnly(true);
    SummaryView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SummaryView->setMinimumHeight(160);

    auto* top = new QHBoxLayout;
    top->addWidget(RouteLabel, 1);
    top->addWidget(RouteButton);
    top->addWidget(Progress);
    top->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Chart, 3);
    layout->addWidget(Readout);
    layout->addWidget(SummaryView, 1);
    resize(1000, 1050);

    connect(RouteButton, &QPushButton::clicked, this, [this] { ChooseRoute(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(Chart, &TRunChartView::PointerMoved, this, [this](int x, int y) { Readout->setText(Chart->ReadoutAt(x, y)); });
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Slice(); });
    routeChooser_ = [this]() -> std::optional<QString> {
        const QString name = QFileDialog::getOpenFileName(this, tr("Route"), QString(), QStringLiteral("Route (*.csv)"));
        if (name.isEmpty()) return std::nullopt;
        return name;
    };
    StartRun(DefaultRoute());
}

TRunWindow::~TRunWindow() = default;

void TRunWindow::StartRun(Route route) {
    timer_.stop();
    route_ = std::move(route);
    std::vector<const TMoverParameters*> pointers;
    for (const TMoverParameters& record : records_) pointers.push_back(&record);
    Train train = AssembleTrain(pointers);
    title_ = QString::fromStdString(TrainName(train));
    setWindowTitle(QStringLiteral("Run: %1").arg(title_));
    RouteLabel->setText(QStringLiteral("Route: %1").arg(QString::fromStdString(route_.Name)));
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(train);
    std::string error = TrainRunProblem(train);
    if (error.empty()) error = CheckRunSettings(settings, train, route_);
    Chart->Show(nullptr, nullptr, std::string());
    run_.reset();
    if (!error.empty()) {
        Progress->setValue(0);
        Progress->setFormat(QString());
        SummaryView->setPlainText(QStringLiteral("The run cannot start: %1.").arg(QString::fromStdString(error)));
        CancelButton->setEnabled(false);
        emit RunFinished();
        return;
    }
    run_ = std::make_unique<TrainRun>(std::move(train), route_, settings);
    Chart->Show(&run_->Samples(), &route_, title_.toStdString());
    SummaryView->setPlainText(QStringLiteral("Running\u2026"));
    Progress->setValue(0);
    Progress->setFormat(QString::fromStdString(ProgressText(*run_, 0.0)));
    clock_.start();
    CancelButton->setEnabled(true);
    timer_.start();
}

void TRunWindow::Slice() {
    if (!run_) return;
    const bool more = run_->Advance(StepsPerSlice);
    Progress->setValue(TruncateToInt<int>(std::round(run_->Progress() * 1000.0)));
    Progress->setFormat(QString::fromStdString(ProgressText(*run_, clock_.elapsed() / 1000.0)));
    Chart->update();
    if (!more) Finish(QString());
}

void TRunWindow::Cancel() {
    if (!timer_.isActive()) return;
    Finish(QStringLiteral("Cancelled after %1 s of the run: the summary covers the run so far.\n\n")
               .arg(run_->Motion().TimeS, 0, 'f', 1));
}

void TRunWindow::Finish(const QString& prefix) {
    timer_.stop();
    CancelButton->setEnabled(false);
    SummaryView->setPlainText(prefix + QString::fromStdString(SummaryText(run_->Summarise())));
    Chart->update();
    emit RunFinished();
}

void TRunWindow::closeEvent(QCloseEvent* event) {
    Cancel();
    QWidget::closeEvent(event);
}

void TRunWindow::ChooseRoute() {
    const std::optional<QString> name = routeChooser_();
    if (!name) return;
    Route route;
    std::string error;
    if (!LoadRouteFile(QFile::encodeName(*name).toStdString(), route, error)) {
        Cancel();
        SummaryView->setPlainText(QStringLiteral("The route cannot be used: %1").arg(QString::fromStdString(error)));
        return;
    }
    StartRun(std::move(route));
}
