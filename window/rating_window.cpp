/*
 * Rates what a train's leading locomotives can haul over a range of gradients, and shows the
 * result as a table and a chart that can be saved. StartRating checks the settings and starts a
 * worker thread, which fills result_ and then raises done_. A timer polls the shared counters on
 * the window's thread and calls Finish, which joins the worker and moves result_ into cells_; the
 * table, the chart and both save methods work from cells_. The window must not touch result_ while
 * the worker runs, and the worker must be joined before another starts or the window goes away.
 */
#include "window/rating_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "files/output_file.h"
#include "run/pull.h"
#include "run/run.h"
#include "window/close_keys.h"
#include "window/file_names.h"

namespace {

// "1 gradient", "7 gradients".
QString Counted(int n, const char* thing) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QString::fromLatin1(thing)).arg(n == 1 ? "" : "s");
}

}  // namespace

TRatingChartView::TRatingChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RatingChart"));
}

// Passing nullopt drops the plan and leaves a blank white view. The old layout_ then stays behind,
// but sizeHint and paintEvent read it only when there is a plan.
void TRatingChartView::Show(std::optional<RatingChartData> data) {
    plan_.reset();
    if (data) {
        plan_ = RatingChartPlan(*data, RatingChartPlotWidth, RatingChartPlotHeight);
        layout_ = LayoutChart(*plan_);
    }
    updateGeometry();
    update();
}

QSize TRatingChartView::sizeHint() const {
    // Before the first rating this stands in for the chart's size; the window's constructor uses
    // it to divide the splitter.
    if (!plan_) return QSize(RatingChartPlotWidth + 120, RatingChartPlotHeight + 120);
    return QSize(layout_.Width, layout_.Height);
}

void TRatingChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (plan_) PaintChart(painter, *plan_, layout_);
}

TRatingWindow::TRatingWindow(std::vector<const TMoverParameters*> records, std::shared_ptr<SaveFolder> saveFolder,
                             QWidget* parent)
    : QWidget(parent), saveFolder_(saveFolder ? std::move(saveFolder) : std::make_shared<SaveFolder>()) {
    setObjectName(QStringLiteral("RatingWindow"));
    setWindowFlag(Qt::Window, true);
    // The records are copied, so the caller may change its train while a rating runs. Null
    // pointers are not accepted here.
    for (const TMoverParameters* record : records) records_.push_back(*record);
    while (locomotives_ < records_.size() && IsPowered(records_[locomotives_])) ++locomotives_;
    // Only the unbroken run of powered vehicles at the front counts. With two locomotives and
    // three wagons, locomotives_ is 2 and records_[2] is the wagon rated. An empty list gives 0
    // and is refused here too. An empty refusal_ therefore means that records_[locomotives_]
    // exists, which the rest of the class relies on.
    if (locomotives_ == 0) {
        refusal_ = tr("The train cannot be rated: its front vehicle has no motors.");
    } else if (locomotives_ == records_.size()) {
        refusal_ = tr("The train cannot be rated: it has no wagon behind its locomotives; add one in the main window.");
    }

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto number = [this](const char* name, double low, double high, double value, const QString& suffix) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // The range comes before the value because setValue clamps to the current range. With the
        // default upper limit of 99.99, a length of 2000 would be cut down.
        box->setRange(low, high);
        box->setDecimals(1);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    TrainLabel = new QLabel(this);
    TrainLabel->setObjectName(QStringLiteral("TrainLabel"));
    TrainLabel->setWordWrap(true);
    const QString permille = QStringLiteral(" \u2030");
    FromGradient = number("FromGradient", -MaxGradientPermille, MaxGradientPermille, 0.0, permille);
    ToGradient = number("ToGradient", -MaxGradientPermille, MaxGradientPermille, 30.0, permille);
    // The lower limit keeps the step above zero, and the upper one equals the whole span from the
    // lowest to the highest gradient.
    StepGradient = number("StepGradient", 0.1, 2.0 * MaxGradientPermille, 5.0, permille);
    MinSpeed = number("MinSpeed", 0.0, 1000.0, 0.0, QStringLiteral(" km/h"));
    // Shown in place of the number at the lowest value, so "none" still reads as 0.0 in
    // StartRating.
    MinSpeed->setSpecialValueText(tr("none"));
    MinSpeed->setToolTip(tr("The speed the train must reach within the length and then hold; none: it must only "
                            "not stall"));
    Length = number("Length", 1.0, MaxRunDistanceM, 2000.0, QStringLiteral(" m"));
    Length->setDecimals(0);
    Length->setToolTip(tr("The length the train is hauled from rest"));
    Driving = new QComboBox(this);
    Driving->setObjectName(QStringLiteral("Driving"));
    // The order matters: StartRating takes index 1 as fastest and everything else as careful.
    Driving->addItem(tr("careful"));
    Driving->addItem(tr("fastest"));
    RateButton = button("RateButton", tr("Rate"));
    CancelButton = button("CancelButton", tr("Cancel"));
    SaveTableButton = button("SaveTableButton", tr("Save table\u2026"));
    SaveChartButton = button("SaveChartButton", tr("Save chart\u2026"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(true);
    // A range of 0 to 0 would make the bar show a busy animation, so an idle bar gets 0 to 1.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Progress->setFormat(QString());
    TableView = new QPlainTextEdit(this);
    TableView->setObjectName(QStringLiteral("TableView"));
    TableView->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep the columns of the text table aligned.
    TableView->setLineWrapMode(QPlainTextEdit::NoWrap);
    TableView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Chart = new TRatingChartView(this);

    auto* settingsRow = new QHBoxLayout;
    // The casts give every pair the same type, which the braced list needs, as the fields are of
    // different widget classes.
    for (auto [label, field] : {std::pair{tr("Gradients from"), static_cast<QWidget*>(FromGradient)},
                                std::pair{tr("to"), static_cast<QWidget*>(ToGradient)},
                                std::pair{tr("step"), static_cast<QWidget*>(StepGradient)},
                                std::pair{tr("Length"), static_cast<QWidget*>(Length)},
                                std::pair{tr("Minimum speed"), static_cast<QWidget*>(MinSpeed)}}) {
        settingsRow->addWidget(new QLabel(label, this));
        settingsRow->addWidget(field);
    }
    settingsRow->addWidget(Driving);
    settingsRow->addWidget(RateButton);
    settingsRow->addStretch(1);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(CancelButton);
    progressRow->addWidget(SaveTableButton);
    progressRow->addWidget(SaveChartButton);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("RatingChartScroll"));
    scroll->setWidget(Chart);
    // The chart keeps its own size and is scrolled, not squeezed into the pane.
    scroll->setWidgetResizable(false);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(scroll);
    splitter->addWidget(TableView);
    // The chart at its size, the table in the rest, where its lines fit.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TrainLabel);
    layout->addLayout(settingsRow);
    layout->addLayout(progressRow);
    layout->addWidget(splitter, 1);
    resize(1400, 720);
    // For a hint of width w the two sizes are w + 24 and 1400 - w, 1424 together; QSplitter
    // spreads the difference from its real width over both panes.
    splitter->setSizes({Chart->sizeHint().width() + 24, 1400 - Chart->sizeHint().width()});

    if (refusal_.isEmpty()) {
        const TMoverParameters& front = records_.front();
        const TMoverParameters& wagon = records_[locomotives_];
        // With three locomotives the text reads "and 2 more" after the front one's name; with one,
        // that part is empty. A laden mass of 90000 is shown as 90.0 t.
        TrainLabel->setText(
            tr("Locomotives: %1%2; wagon: %3 (%4 t with its cargo).")
                .arg(ShownName(front.TypeName))
                .arg(locomotives_ > 1 ? tr(" and %1 more").arg(locomotives_ - 1) : QString())
                .arg(ShownName(wagon.TypeName))
                .arg(LadenMass(wagon) / 1000.0, 0, 'f', 1));
        setWindowTitle(tr("Tonnage rating: %1").arg(ShownName(front.TypeName)));
    } else {
        TrainLabel->setText(refusal_);
        setWindowTitle(tr("Tonnage rating"));
        RateButton->setEnabled(false);
    }
    CancelButton->setEnabled(false);
    SaveTableButton->setEnabled(false);
    SaveChartButton->setEnabled(false);

    // Esc and Ctrl+W close the window (which cancels a rating under way).
    AddCloseKeys(*this, QStringLiteral("CloseRatingAction"));
    saveChooser_ = [this](const SaveRequest& request) { return AskInDialog(this, request); };
    connect(RateButton, &QPushButton::clicked, this, [this] { StartRating(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(SaveTableButton, &QPushButton::clicked, this, [this] { SaveTable(); });
    connect(SaveChartButton, &QPushButton::clicked, this, [this] { SaveChart(); });
    // The timer fires on the window's thread, so Poll and Finish may use widgets, which the worker
    // must not do.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
TRatingWindow::~TRatingWindow() { StopWorker(); }

// Raises Stop and then blocks until RateTonnage has returned. With no worker it returns before
// touching Stop, which Finish later reads to tell a cancelled rating from a complete one.
void TRatingWindow::StopWorker() {
    timer_.stop();
    if (!worker_.joinable()) return;
    control_.Stop.store(true);
    worker_.join();
}

std::vector<std::string> TRatingWindow::LocomotiveFiles() const {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < locomotives_; ++i) files.push_back(records_[i].CharacteristicsPath);
    return files;
}

// Lists every vehicle's file, also those behind the rated wagon, so that a saved table or chart
// cannot replace any of them.
std::vector<std::string> TRatingWindow::Inputs() const {
    std::vector<std::string> inputs;
    for (const TMoverParameters& record : records_) inputs.push_back(record.CharacteristicsPath);
    return inputs;
}

void TRatingWindow::StartRating() {
    // Assigning a new thread over a joinable one would end the program, and result_ must have no
    // writer when it is cleared below.
    StopWorker();
    if (!refusal_.isEmpty()) return;
    RatingSettings settings;
    settings.FromPermille = FromGradient->value();
    settings.ToPermille = ToGradient->value();
    settings.StepPermille = StepGradient->value();
    settings.MinSpeedKmh = MinSpeed->value();
    settings.LengthM = Length->value();
    settings.Style = Driving->currentIndex() == 1 ? DrivingStyle::Fastest : DrivingStyle::Careful;
    std::string problem = CheckRatingSettings(settings);
    if (problem.empty()) {
        std::vector<const TMoverParameters*> one;
        // The bound includes locomotives_ itself, so the trial train is all the locomotives plus
        // one wagon: indices 0, 1 and 2 for two locomotives.
        for (std::size_t i = 0; i <= locomotives_; ++i) one.push_back(&records_[i]);
        problem = TrainRunProblem(AssembleTrain(one));
    }
    // Returning here leaves cells_ and settings_ as they were, so an earlier rating can still be
    // saved although its table text has been replaced.
    if (!problem.empty()) {
        TableView->setPlainText(tr("The train cannot be rated: %1.").arg(QString::fromStdString(problem)));
        return;
    }
    // Kept beside the cells so that Finish and SaveChart describe the settings that were rated,
    // even if the boxes have been changed since.
    settings_ = settings;
    gradients_ = static_cast<int>(RatingGradients(settings).size());
    // The flags and counters are reset before the thread starts. A Stop left over from a cancelled
    // rating would otherwise carry over into this one.
    control_.Stop.store(false);
    control_.GradientsDone.store(0);
    control_.Runs.store(0);
    done_.store(false);
    result_.clear();
    Progress->setRange(0, gradients_);
    Progress->setValue(0);
    Progress->setFormat(tr("rating: 0 of %1 gradients").arg(gradients_));
    TableView->setPlainText(tr("Rating %1 gradients\u2026").arg(gradients_));
    RateButton->setEnabled(false);
    CancelButton->setEnabled(true);
    // The thread reads only the window's copies, which stay unchanged until it is joined.
    worker_ = std::thread([this, settings] {
        std::vector<const TMoverParameters*> locomotives;
        for (std::size_t i = 0; i < locomotives_; ++i) locomotives.push_back(&records_[i]);
        result_ = RateTonnage(locomotives, records_[locomotives_], settings, &control_);
        // Raised last, after result_ is complete, so a reader that sees it true knows the result
        // is whole.
        done_.store(true);
    });
    timer_.start();
}

void TRatingWindow::Poll() {
    const int gradients = control_.GradientsDone.load();
    Progress->setValue(std::min(gradients, gradients_));
    Progress->setFormat(tr("rating: %1 of %2 gradients, %3 runs").arg(gradients).arg(gradients_).arg(control_.Runs.load()));
    // Checked after the progress text is set, so the closing text from Finish is the one that
    // stays.
    if (done_.load()) Finish();
}

// Used by the button and by closeEvent; without a worker it does nothing, so closing an idle
// window leaves the last result as it is.
void TRatingWindow::Cancel() {
    if (!worker_.joinable()) return;
    // A rating that has just ended is shown as it ended, not as cancelled.
    if (!done_.load()) StopWorker();
    Finish();
}

// Reached from Poll when the worker is done and from Cancel. It needs a rating to have been
// started, because it reads records_[locomotives_] without a check.
void TRatingWindow::Finish() {
    timer_.stop();
    // After StopWorker the thread is already joined, and joining it again would throw.
    if (worker_.joinable()) worker_.join();
    const bool cancelled = control_.Stop.load();
    cells_ = std::move(result_);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    result_.clear();
    const std::string wagon = records_[locomotives_].CharacteristicsPath;
    QString text = QString::fromStdString(RatingTableText(LocomotiveFiles(), wagon, settings_, cells_));
    if (cancelled) text += tr("Cancelled after %1 of %2 gradients.\n").arg(cells_.size()).arg(gradients_);
    TableView->setPlainText(text);
    // With no cells, as when a rating is stopped before its first result, the chart is cleared
    // instead of being planned from nothing.
    Chart->Show(cells_.empty() ? std::nullopt
                               : std::optional(RatingChartDataOf(LocomotiveFiles(), wagon,
                                                                 LadenMass(records_[locomotives_]), settings_, cells_)));
    Progress->setValue(static_cast<int>(cells_.size()));
    const int runs = control_.Runs.load();
    // The bar doubles as a status line: 7 cells after 41 runs give "rated 7 gradients in 41 runs".
    Progress->setFormat(cancelled ? tr("cancelled: %1 of %2 gradients rated").arg(cells_.size()).arg(gradients_)
                                  : tr("rated %1 in %2").arg(Counted(static_cast<int>(cells_.size()), "gradient"),
                                                            Counted(runs, "run")));
    RateButton->setEnabled(true);
    CancelButton->setEnabled(false);
    SaveTableButton->setEnabled(!cells_.empty());
    SaveChartButton->setEnabled(!cells_.empty());
    // Emitted last, so that slots find the new cells, texts and button states in place.
    emit RatingFinished();
}

void TRatingWindow::closeEvent(QCloseEvent* event) {
    // Joins the worker before the window closes; a rating under way also goes through Finish and
    // emits RatingFinished.
    Cancel();
    QWidget::closeEvent(event);
}

// Returns true only when a file was written. Failures and the saved name both appear in the
// progress bar's text, not in a message box.
bool TRatingWindow::SaveFile(SaveKind kind, const SaveWriter& write) {
    const QString typeName = records_.empty() ? QString() : ShownName(records_.front().TypeName);
    const std::optional<QString> name =
        SaveThroughDialog(saveChooser_, *saveFolder_, kind, typeName, write, [this](const QString&, const std::string& why) {
            Progress->setFormat(tr("Not saved: %1.").arg(QString::fromStdString(why)));
        });
    if (name) Progress->setFormat(tr("Saved %1.").arg(*name));
    return name.has_value();
}

bool TRatingWindow::SaveTable() {
    // The save buttons stay enabled during a new rating if an earlier one gave cells, so the check
    // is made here: by then settings_ already belongs to the new rating while cells_ is still the
    // old one.
    if (cells_.empty() || Rating()) return false;
    return SaveFile(SaveKind::RatingTable, [this](const QString& name, std::string& error) {
        return WriteOutputFile(LocalName(name), RatingTableCsv(cells_), Inputs(), error);
    });
}

bool TRatingWindow::SaveChart() {
    if (cells_.empty() || Rating()) return false;
    return SaveFile(SaveKind::RatingChart, [this](const QString& name, std::string& error) {
        const std::optional<ChartFormat> format = ChartFormatOfName(name);
        if (!format) {  // past the dialog every name has a suffix of its filters
            error = "the chart is saved as .png, .svg or .pdf";
            return false;
        }
        const std::string wagon = records_[locomotives_].CharacteristicsPath;
        // The chart is built anew from the cells, not taken from the view on screen.
        const QByteArray bytes = RatingChartBytes(
            *format, RatingChartDataOf(LocomotiveFiles(), wagon, LadenMass(records_[locomotives_]), settings_, cells_));
        // Checked before writing, so a failed encoding does not leave an empty file.
        if (bytes.isEmpty()) {
            error = "the chart cannot be encoded";
            return false;
        }
        return WriteOutputFile(LocalName(name),
                               std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), Inputs(),
                               error);
    });
}
