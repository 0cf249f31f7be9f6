#include "window/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "chart/painter_canvas.h"
#include "chart/traction_chart.h"
#include "files/fresh_load.h"
#include "files/load_report.h"
#include "mover/load_diagnostics.h"
#include "mover/text_file.h"
#include "window/chart_view.h"
#include "window/elided_label.h"
#include "window/form_internal.h"
#include "window/menu_bar.h"
#include "window/run_window.h"

namespace {

// Fonts close to the window's design: a sans serif of 11 pixels for every
// control and a narrow one for the type-name label. The first family found
// is used; the later ones are fallbacks that most systems have.
QFont WindowFont() {
    QFont font;
    font.setFamilies({"Nimbus Sans", "Liberation Sans", "DejaVu Sans"});
    // Pixels rather than points, so the text keeps fitting the fixed rectangles whatever font
    // resolution the desktop sets.
    font.setPixelSize(11);
    return font;
}

QFont NarrowFont() {
    QFont font;
    font.setFamilies({"Nimbus Sans Narrow", "Liberation Sans Narrow", "DejaVu Sans Condensed"});
    font.setPixelSize(11);
    return font;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect place) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    return button;
}

// elided: a label whose caption may be cut short at its parent's edge (TElidedLabel).
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QRect place, bool elided = false) {
    const QString text = QString::fromUtf8(caption);
    auto* label = elided ? new TElidedLabel(text, parent) : new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setProperty("designSize", place.size());
    SetCaption(label, label->text());
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect place) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(place);
    return edit;
}

// "The speed scale (km/h) holds "12O", which is not a whole number."
QString ScaleMessage(const QString& box, const QString& text) {
    // Both values go in with one arg call, so a "%1" typed into the box is shown as typed and not
    // replaced in turn.
    return Sentence(QStringLiteral("%1 holds \"%2\", which is not a whole number.").arg(box, text).toStdString());
}

// Passes every point of a plot run on to each sink.
struct EverySink : PlotSampleSink {
    std::vector<PlotSampleSink*> Sinks;
    explicit EverySink(std::vector<PlotSampleSink*> sinks) : Sinks(std::move(sinks)) {}
    void Add(const PlotSample& sample) override {
        for (PlotSampleSink* sink : Sinks) sink->Add(sample);
    }
    void BeginPart(PlotPart part) override {
        for (PlotSampleSink* sink : Sinks) sink->BeginPart(part);
    }
};

// Records the points of a plot run curve by curve, for its chart.
struct ChartRecorder : PlotSampleSink {
    std::vector<TractionCurve>& Curves;
    explicit ChartRecorder(std::vector<TractionCurve>& curves) : Curves(curves) {}
    void Add(const PlotSample& sample) override { AddSampleToCurves(Curves, sample); }
};

// The width the chart view starts with beside the client area, px, and the
// least it starts with: on a narrower screen it starts closed.
constexpr int StartChartWidth = 600;
constexpr int MinStartChartWidth = 320;

}  // namespace

void SetApplicationTitle() { QApplication::setApplicationDisplayName(QString::fromUtf8(ApplicationTitle)); }

// A label grows with its caption (it never gets smaller than laid out), so
// a growing list of type names or a scale with its unit is never cut off,
// nor an underscore below the line.
void SetCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    const QSize design = label->property("designSize").toSize();
    QSize size = label->sizeHint().expandedTo(design);
    // An elided label never goes past the right edge of what holds it: there
    // a long caption (the type names of a long train) is cut short, whole in
    // the tooltip.
    const QWidget* parent = label->parentWidget();
    if (parent && qobject_cast<TElidedLabel*>(label)) {
        size.setWidth(std::min(size.width(), std::max(design.width(), parent->width() - label->x())));
    }
    label->resize(size);
}

ScaleConversionError::ScaleConversionError(const QString& box, const QString& text)
    : std::runtime_error(ScaleMessage(box, text).toStdString()),
      box_(box),
      text_(text) {}

// Without tracking, Qt sends move events only while a mouse button is held, and the readouts would
// stand still.
TPlotImage::TPlotImage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

QImage& TPlotImage::Picture() {
    stale_ = true;  // the caller may draw on it
    if (picture_.isNull()) {
        // As many pixels as the screen shows for the widget, so the plot is
        // sharp on a high-DPI screen; it is drawn in logical pixels all the same.
        const qreal ratio = devicePixelRatioF();
        picture_ = QImage(size() * ratio, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::white);
    }
    return picture_;
}

void TPlotImage::Clear() {
    picture_ = QImage();
    underlay_ = QImage();
    stale_ = true;
    update();
}

void TPlotImage::SetUnderlay(const QImage& layer) {
    underlay_ = layer.isNull() ? QImage() : layer.convertToFormat(QImage::Format_ARGB32);
    stale_ = true;
    update();
}

QImage TPlotImage::Shown() const {
    if (picture_.isNull() || underlay_.size() != picture_.size()) return picture_;
    if (!stale_) return shown_;
    stale_ = false;
    // Pixel by pixel, so the picture's own pixels stay exactly as drawn.
    shown_ = picture_.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown_.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        const auto* under = reinterpret_cast<const QRgb*>(underlay_.constScanLine(y));
        for (int x = 0; x < shown_.width(); ++x) {
            if (qAlpha(under[x]) != 0 && (row[x] & RGB_MASK) == (qRgb(255, 255, 255) & RGB_MASK)) {
                row[x] = qRgb(qRed(under[x]), qGreen(under[x]), qBlue(under[x]));
            }
        }
    }
    return shown_;
}

void TPlotImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, Shown());
}

void TPlotImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit PointerMoved(at.x(), at.y());
}

TForm1::StartSize TForm1::StartSizeOn(const QRect& free) const {
    // The window starts as large as the client area, as it always was, and
    // wider by the chart view as far as the screen has room (with room for
    // the frame); on a screen without room for it the chart starts closed,
    // and dragging the splitter's handle opens it. On a screen too low for
    // the client area (a 1080-line screen at 150 %) the window starts as high
    // as the screen has room for, the client area scrolled beside its bar.
    StartSize start;
    const int menu = MenuBar->sizeHint().height();
    start.Height = ClientHeight + menu;
    if (free.height() - 80 < start.Height) {
        start.Height = std::max(free.height() - 80, menu + 100);
        start.ScrollBar = ClientScroll->verticalScrollBar()->sizeHint().width();
    }
    const int room = ClientWidth + start.ScrollBar + Splitter->handleWidth();
    start.Chart = std::min(StartChartWidth, free.width() - 40 - room);
    if (start.Chart < MinStartChartWidth) start.Chart = 0;
    start.Width = room + start.Chart;
    return start;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Rolvega"));
    setFont(WindowFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    // The controls stand in the client area at their laid-out places; the
    // menu bar is above it.
    Client = new QWidget(this);  // in the window's font from the start; the scroll area below takes it
    Client->setObjectName(QStringLiteral("Client"));
    Client->setFixedSize(ClientWidth, ClientHeight);

    Button1 = MakeButton(Client, "Button1", "Load", {8, 8, 75, 25});
    Button2 = MakeButton(Client, "Button2", "Close", {744, 8, 75, 25});
    BStart = MakeButton(Client, "BStart", "StartPlot", {184, 8, 57, 25});
    BStart->setEnabled(false);

    Panel1 = MakeLabel(Client, "Panel1", "  ", {8, 40, 809, 25});
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAlignment(Qt::AlignCenter);
    Label1 = MakeLabel(Panel1, "Label1", "TypeName", {8, 1, 47, 13}, true);
    Label1->setFont(NarrowFont());
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    SetCaption(Label1, Label1->text());  // sized again for its own font
    WarningCounts = new QLabel(Panel1);
    WarningCounts->setObjectName(QStringLiteral("WarningCounts"));
    WarningCounts->setTextFormat(Qt::PlainText);
    WarningCounts->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QPalette amber = WarningCounts->palette();
    amber.setColor(QPalette::WindowText, QColor(138, 74, 0));
    WarningCounts->setPalette(amber);
    WarningCounts->hide();

    LabelFmax = MakeLabel(Client, "LabelFmax", "Fmax", {8, 80, 25, 13});
    Edit1 = MakeEdit(Client, "Edit1", std::to_string(DefaultForceScaleKn).c_str(), {48, 72, 33, 21});
    LabelXMouse = MakeLabel(Client, "LabelXMouse", "LabelXMouse", {352, 80, 65, 13});
    LabelYMouse = MakeLabel(Client, "LabelYMouse", "LabelYMouse", {464, 80, 65, 13});
    Image1 = new TPlotImage(Client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 96, 945, 521);
    Image1->setFixedSize(945, 521);
    Label2 = MakeLabel(Client, "Label2", "0.0", {8, 624, 15, 13});
    Edit2 = MakeEdit(Client, "Edit2", std::to_string(DefaultSpeedScaleKmh).c_str(), {864, 616, 33, 21});
    LabelVmax = MakeLabel(Client, "LabelVmax", "Vmax", {920, 624, 26, 13});

    // The status line below the plot: a long message wraps onto a second
    // line, which it has the height for, descenders included.
    StatusLine = new TElidedLabel(Client);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setGeometry(8, 641, 945, 34);
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setWordWrap(true);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setIndent(4);
    StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The plot's context menu, usable once a vehicle is loaded.
    FitAction = new QAction(QStringLiteral("Fit scales to the curves"), Image1);
    FitAction->setObjectName(QStringLiteral("FitAction"));
    SaveChartAction = new QAction(QStringLiteral("Save chart as\u2026"), Image1);
    SaveChartAction->setObjectName(QStringLiteral("SaveChartAction"));
    SavePlotAction = new QAction(QStringLiteral("Save plot image as\u2026"), Image1);
    SavePlotAction->setObjectName(QStringLiteral("SavePlotAction"));
    ExportCurvesAction = new QAction(QStringLiteral("Export curves as CSV\u2026"), Image1);
    ExportCurvesAction->setObjectName(QStringLiteral("ExportCurvesAction"));
    RunAction = new QAction(QStringLiteral("Run\u2026"), Image1);
    RunAction->setObjectName(QStringLiteral("RunAction"));
    RunAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    RunAction->setShortcutContext(Qt::WindowShortcut);
    addAction(RunAction);  // Ctrl+R anywhere in the window
    for (QAction* action : {FitAction, SaveChartAction, SavePlotAction, ExportCurvesAction, RunAction}) {
        action->setEnabled(false);
        Image1->addAction(action);
    }
    Image1->setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);

    // Tab order: Load, Close, StartPlot, (the panel, which takes no focus),
    // the force box, the speed box.
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, BStart);
    QWidget::setTabOrder(BStart, Edit1);
    QWidget::setTabOrder(Edit1, Edit2);
    Button1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { HandleEvent([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { HandleEvent([this] { Button2Click(); }); });
    connect(BStart, &QPushButton::clicked, this, [this] { HandleEvent([this] { BStartClick(); }); });
    connect(Image1, &TPlotImage::PointerMoved, this, [this](int x, int y) {
        HandleEvent([this, x, y] { Image1MouseMove(x, y); });
        ShowCurveAt(x, y);
    });
    connect(FitAction, &QAction::triggered, this, [this] { HandleEvent([this] { FitScalesToCurves(); }); });
    connect(SaveChartAction, &QAction::triggered, this, [this] { HandleEvent([this] { SaveChartAs(); }); });
    connect(SavePlotAction, &QAction::triggered, this, [this] { HandleEvent([this] { SavePlotAs(); }); });
    connect(ExportCurvesAction, &QAction::triggered, this, [this] { HandleEvent([this] { ExportCurvesAsCsv(); }); });
    connect(RunAction, &QAction::triggered, this, [this] { HandleEvent([this] { RunTrain(); }); });

    fileChooser_ = [this]() -> std::optional<QString> {
        const QString name = QFileDialog::getOpenFileName(this, tr("Open"), DialogFolder(),
                                                          QStringLiteral("Characteristics file (*.chk)"));
        if (name.isEmpty()) return std::nullopt;
        return name;
    };
    reporter_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        box.exec();
    };
    saveChooser_ = [this](const SaveRequest& request) { return AskInDialog(this, request); };
    AddSessionActions();

    // The window grows: the client area keeps its size (scrolled on a screen
    // too small for it) and the chart view beside it takes the rest.
    ClientScroll = new QScrollArea(this);
    ClientScroll->setObjectName(QStringLiteral("ClientScroll"));
    ClientScroll->setFrameShape(QFrame::NoFrame);
    ClientScroll->setFocusPolicy(Qt::NoFocus);  // the tab order is the controls
    ClientScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ClientScroll->setWidget(Client);
    // Its scroll bar takes room beside the client area only while it shows
    // (a window lower than the client area).
    ClientScroll->setMaximumWidth(ClientWidth);
    connect(ClientScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int most) {
        ClientScroll->setMaximumWidth(ClientWidth + (most > 0 ? ClientScroll->verticalScrollBar()->sizeHint().width() : 0));
    });
    ChartView = new TChartView(this);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(ClientScroll);
    Splitter->addWidget(ChartView);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // Neither collapses: the chart view narrows to nothing and widens again
    // with the window, beside the client area, which never grows.
    Splitter->setCollapsible(0, false);
    Splitter->setCollapsible(1, false);
    MenuBar = new TMenuBar(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MenuBar);
    layout->addWidget(Splitter);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const StartSize start = StartSizeOn(screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080));
    resize(start.Width, start.Height);
    Splitter->setSizes({ClientWidth + start.ScrollBar, start.Chart});

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    DrivingVehicle = std::make_unique<TMoverParameters>();
    const PlotDefaults defaults = MakePlotDefaults();
    PlotTrackGeometry = defaults.TrackGeometry;
    PlotTrackData = defaults.TrackData;
    PlotLineVoltage = defaults.LineVoltage;
    StartPosition = Vector3{};
    StartAux = Vector3{};
    ForceScale = DefaultForceScaleKn * 1000.0;
    SpeedScale = DefaultSpeedScaleKmh;
}

void TForm1::Button1Click() {
    if (!DrivingVehicle) return;  // closed
    if (reloadJob_) return;       // the model is the reload's until it ends
    if (VehicleCount > FurtherSlots) {
        Report(QMessageBox::Warning, tr("Load refused"),
               tr("All %1 places for further vehicles are taken: no more vehicles can be loaded.").arg(FurtherSlots));
        return;
    }
    // The record of a further vehicle; it takes its slot only once a file is chosen.
    VehicleSlot fresh;
    if (VehicleCount > 0) fresh = std::make_unique<TMoverParameters>();
    RandomEventsDisabled = true;

    const std::optional<QString> chosenName = fileChooser_();
    if (!chosenName) return;  // cancelled: nothing is loaded
    DropGhosts();
    FileChosen(*chosenName);
    const std::string chosenFile = LocalName(*chosenName);
    const ChosenFile chosen = SplitChosenFile(chosenFile);

    TMoverParameters* vehicle = nullptr;
    const char* name = RecordNameInTrain(static_cast<std::size_t>(VehicleCount));
    if (VehicleCount == 0) {
        SetCaption(Label1, QString());
        vehicle = DrivingVehicle.get();
    } else {
        Vehicles[static_cast<std::size_t>(VehicleCount)] = std::move(fresh);
        vehicle = Vehicles[static_cast<std::size_t>(VehicleCount)].get();
    }
    const VehicleLoad load = LoadVehicleFile(*vehicle, chosenFile, name, StartPosition, StartAux);
    if (load.Error) {
        // Explained in the status line; the message box reports it as before.
        ShowLoadFailure(chosenFile, *load.Diagnosis);
        ShowLoadWarnings(chosenFile, load);
        throw *load.Error;
    }
    if (!load.Loaded()) {
        SetCaption(Label1, QStringLiteral("%1 %2").arg(LoadErrorCode).arg(LinesRead));
        Button1->setEnabled(false);
        ShowLoadFailure(chosenFile, *load.Diagnosis);
        ShowLoadWarnings(chosenFile, load);
        return;
    }
    BStart->setEnabled(true);
    for (QAction* action : TrainActions()) action->setEnabled(true);
    asLoaded_[static_cast<std::size_t>(VehicleCount)] = std::make_unique<TMoverParameters>(*vehicle);
    ++VehicleCount;
    AddTrainFile(*chosenName);
    Label1->setToolTip(QString());
    ShowStatus(ShownName(LoadedLine(chosen.TypeName, *vehicle) + WarningCountText(load.WarningCount())));
    ShowLoadWarnings(chosenFile, load);
    trainWarnings_.push_back(WarningsOf(chosen.TypeName, WarningLines(chosenFile, load), load.WarningCount()));
    ShowTrainWarnings();  // also when a scale box stops the Load below
    ReadScales();
    SetCaption(Label1, Label1->text() + QLatin1Char(' ') + ShownName(chosen.TypeName));
    ShowTrainWarnings();  // placed after the longer caption
}

void TForm1::Button2Click() {
    // Released before the window closes; a click or drawing request that still arrives finds null
    // and returns.
    DrivingVehicle.reset();
    for (QAction* action : TrainActions()) action->setEnabled(false);
    runWindow_.reset();
    close();
}

void TForm1::BStartClick() {
    if (!DrivingVehicle) return;  // closed
    if (reloadJob_) return;       // the model is the reload's until it ends
    // The picture is blanked below: the tooltip names no curve until this
    // run ends, and the chart view shows none.
    curveFinder_.Clear();
    lastRun_.clear();
    ChartView->Clear();
    QImageCanvas imageCanvas(Image1->Picture());
    Canvas* canvas = &imageCanvas;
    struct StopForwarding {
        RecordingCanvas* recorder;
        ~StopForwarding() {
            if (recorder) recorder->ForwardTo(nullptr);
        }
    } stopForwarding{recorder_};
    if (recorder_) {
        recorder_->ForwardTo(&imageCanvas);
        canvas = recorder_;
    }

    ClearPlot(*canvas);
    // The loading phase ends; from now on VehicleCount counts the further vehicles.
    Button1->setEnabled(false);
    if (!countConverted_) {
        countConverted_ = true;
        --VehicleCount;
    }
    PlotFriction = PlotRailFriction;
    ReadScales();

    std::vector<TMoverParameters*> further;
    for (std::int32_t i = 1; i <= std::min(VehicleCount, FurtherSlots); ++i) {
        further.push_back(Vehicles[static_cast<std::size_t>(i)].get());
    }
    PlotMapping mapping{canvas->Width(), canvas->Height(), ForceScale, SpeedScale};
    // The finder, the collector and the chart's recorder only watch the
    // points; what is drawn stays as it is.
    PlotCurves run;
    CurveCollector collector(run);
    const TrainSummary train = SummariseTrain(*DrivingVehicle, further);
    TractionRun charted;
    charted.Mapping = mapping;
    ChartRecorder chartRecorder(charted.Curves);
    EverySink sinks({&curveFinder_, &collector, &chartRecorder});
    try {
        DrawTractionPlot(*canvas, mapping, *DrivingVehicle, further, Defaults(), PlotFriction, &sinks);
    } catch (...) {
        ShowGhosts();  // at the scales of this run, behind what it drew
        throw;
    }
    curveFinder_.Finish(mapping, *DrivingVehicle);
    lastRun_ = std::move(run);
    CompleteTractionRun(charted, *DrivingVehicle, PlotFriction);
    ChartView->Show(charted, train);
    ShowGhosts();
}

void TForm1::Image1MouseMove(int x, int y) {
    // Uses the scales last read by a load or a plot run, not the text now in the boxes, so the
    // readouts match the picture while a new number is being typed.
    const PlotMapping mapping = Mapping();
    SetCaption(LabelXMouse, QString::number(mapping.XToSpeed(x)));
    SetCaption(LabelYMouse, QString::number(mapping.YToForce(y)));
}

void TForm1::RunTrain() {
    if (!DrivingVehicle || !RunAction->isEnabled()) return;
    // The train as it loaded, so a run is the same whatever the window did
    // before (a plot leaves the controllers where its sweep ended).
    std::vector<const TMoverParameters*> records;
    for (std::int32_t i = 0; i <= FurtherCount(); ++i) {
        const VehicleSlot& record = asLoaded_[static_cast<std::size_t>(i)];
        if (record) records.push_back(record.get());
    }
    runWindow_ = std::make_unique<TRunWindow>(records, saveFolder_);
    runWindow_->show();
    runWindow_->raise();
}

// The actions that need a loaded vehicle, kept in one place so that Load and Close switch the same
// set.
std::array<QAction*, 5> TForm1::TrainActions() const {
    return {FitAction, SaveChartAction, SavePlotAction, ExportCurvesAction, RunAction};
}

void TForm1::ShowCurveAt(int x, int y) {
    QString words = QString::fromStdString(curveFinder_.WordsAt(x, y));
    if (words.isEmpty() && Image1->HasUnderlay()) {
        const std::string ghost = ghostFinder_.WordsAt(x, y);
        if (!ghost.empty()) words = tr("Faint, the curve before the reload: %1").arg(QString::fromStdString(ghost));
    }
    Image1->setToolTip(words);
    // A tooltip on show follows the pointer from curve to curve.
    if (QToolTip::isVisible()) {
        if (words.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(Image1->mapToGlobal(QPoint(x, y)), words, Image1);
        }
    }
}

// Returns true when every file has loaded, which includes an empty list. It stops at the first
// file that does not load and keeps the vehicles loaded before it.
bool TForm1::LoadFiles(const QStringList& files) {
    for (const QString& file : files) {
        // The button is off after a plot run or a load that ended with an error code; a click
        // would then do nothing.
        if (!Button1->isEnabled()) return false;
        const std::int32_t before = VehicleCount;
        // The dialog answers with this file for one Load; the previous
        // chooser comes back whatever happens.
        struct RestoreChooser {
            FileChooser& slot;
            FileChooser saved;
            ~RestoreChooser() { slot = std::move(saved); }
        } restore{fileChooser_, std::exchange(fileChooser_, [file]() -> std::optional<QString> { return file; })};
        // Goes through the clicked signal and so through HandleEvent: errors are shown as messages
        // and do not come out here as exceptions.
        Button1->click();
        // An unchanged count covers every way a load can fall through: refused for lack of places,
        // stopped by an input error or ended with an error code.
        if (VehicleCount == before) return false;
    }
    return true;
}

bool TForm1::OpenFiles(const QStringList& files) {
    if (files.isEmpty() || !LoadFiles(files)) return false;
    BStart->click();  // through the handler edge, as a click on StartPlot
    return Image1->HasPicture();
}

QStringList TForm1::DroppableFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString file = url.toLocalFile();
        // The comparison is case sensitive, so a name ending in ".CHK" is not taken.
        if (file.endsWith(QLatin1String(".chk"))) files << file;
    }
    return files;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (Button1->isEnabled() && !DroppableFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        // The reason is shown only when the drag holds files that would otherwise be taken; other
        // drags are ignored without a word.
        if (!DroppableFiles(event->mimeData()).isEmpty()) ShowStatus(DropRefusal());
        event->ignore();
    }
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (Button1->isEnabled() && !DroppableFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        // No status text here, since move events repeat for as long as the pointer travels.
        event->ignore();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = DroppableFiles(event->mimeData());
    // Tested again because loading may have ended between the start of the drag and the drop.
    if (!Button1->isEnabled() || files.isEmpty()) {
        if (!files.isEmpty()) ShowStatus(DropRefusal());
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Loaded once the drop has finished, so a message box of a load does not
    // hold up the program the files were dragged from.
    QMetaObject::invokeMethod(this, [this, files] { LoadFiles(files); }, Qt::QueuedConnection);
}

void TForm1::ShowStatus(const QString& text) {
    StatusLine->setText(text);
    // The line has room for about two rows, so the tooltip carries the whole text.
    StatusLine->setToolTip(text);
}

void TForm1::ShowLoadFailure(const std::string& chosenFile, const LoadDiagnosis& diagnosis) {
    const QString line = ShownName(FailureLine(chosenFile, diagnosis));
    Label1->setToolTip(line);
    ShowStatus(line);
}

void TForm1::ShowLoadWarnings(const std::string& chosenFile, const VehicleLoad& load) {
    // Leaves the tooltip as ShowStatus set it.
    if (load.WarningCount() == 0) return;
    // Builds on the text now in the status line, so it must be called after the line has been set
    // for the same file.
    StatusLine->setToolTip(StatusLine->text() + QLatin1Char('\n') + ShownName(WarningLines(chosenFile, load)));
}

TForm1::VehicleWarnings TForm1::WarningsOf(const std::string& typeName, const std::string& lines,
                                           std::size_t count) {
    VehicleWarnings warnings{ShownName(typeName), count, {}};
    if (count == 0) return warnings;
    warnings.Lines = ShownName(lines).split(QLatin1Char('\n'));
    // Without the line that counts the ones not listed ("and 7 more warnings").
    const auto listed = static_cast<std::size_t>(warnings.Lines.size()) - 1;
    if (listed < count && warnings.Lines.back() == ShownName(MoreWarningsText(count - listed))) {
        warnings.Lines.removeLast();
    }
    return warnings;
}

// "Warnings: loco 2 · wagon 1" on the bar after the type names, right-aligned
// while they leave room. The tooltip lists each vehicle's warnings under its
// place in the train, each vehicle with its share of TooltipWarnings lines
// (3 at least): the warnings of every vehicle stay in sight, in a tooltip of
// bounded size.
void TForm1::ShowTrainWarnings() {
    QStringList counts;
    std::size_t warned = 0;
    for (const VehicleWarnings& vehicle : trainWarnings_) {
        if (vehicle.Count == 0) continue;
        counts << QStringLiteral("%1 %2").arg(vehicle.TypeName).arg(vehicle.Count);
        ++warned;
    }
    if (warned == 0) {
        WarningCounts->hide();
        WarningCounts->clear();
        WarningCounts->setToolTip(QString());
        Panel1->setToolTip(QString());
        return;
    }
    const std::size_t share = std::max<std::size_t>(3, TooltipWarnings / warned);
    QStringList tip;
    for (std::size_t i = 0; i < trainWarnings_.size(); ++i) {
        const VehicleWarnings& vehicle = trainWarnings_[i];
        if (vehicle.Count == 0) continue;
        tip << tr("%1, vehicle %2 of %3%4")
                   .arg(vehicle.TypeName)
                   .arg(i + 1)
                   .arg(trainWarnings_.size())
                   .arg(ShownName(WarningCountText(vehicle.Count)));
        const std::size_t shown = std::min<std::size_t>(share, static_cast<std::size_t>(vehicle.Lines.size()));
        for (std::size_t k = 0; k < shown; ++k) tip << QStringLiteral("  ") + vehicle.Lines[static_cast<qsizetype>(k)];
        if (vehicle.Count > shown) tip << QStringLiteral("  ") + ShownName(MoreWarningsText(vehicle.Count - shown));
    }
    const QString words = tr("Warnings: %1").arg(counts.join(QStringLiteral(" \u00b7 ")));
    WarningCounts->setToolTip(tip.join(QLatin1Char('\n')));
    Panel1->setToolTip(WarningCounts->toolTip());
    // Right-aligned in the bar, never over the type names; cut short with
    // "…" where the bar ends (the tooltip names them all).
    const QFontMetrics metrics(WarningCounts->font());
    const int right = Panel1->width() - 8;
    // (A few pixels more than the text's advance, which is rounded.)
    const int left = std::max(Label1->geometry().right() + 17, right - metrics.horizontalAdvance(words) - 4);
    const int width = std::max(right - left, 0);
    WarningCounts->setText(metrics.elidedText(words, Qt::ElideRight, width));
    WarningCounts->setGeometry(left, Label1->y(), width, Label1->height());
    WarningCounts->show();
}

std::int32_t TForm1::FurtherCount() const {
    // Gives the same answer in both phases: a locomotive with two wagons is 3 - 1 before the first
    // plot run and 2 after it. With nothing loaded the difference is -1, which the clamp turns
    // into 0.
    const std::int32_t further = countConverted_ ? VehicleCount : VehicleCount - 1;
    return std::clamp(further, 0, FurtherSlots);
}

std::vector<VehicleSlot> TForm1::CopyTrain() const {
    // Holds the addresses of the slots, not of the records, because the couplers link to slots.
    // Position i here and in copies stands for the same vehicle.
    std::vector<const VehicleSlot*> originals{&DrivingVehicle};
    for (std::int32_t i = 1; i <= FurtherCount(); ++i) originals.push_back(&Vehicles[static_cast<std::size_t>(i)]);
    std::vector<VehicleSlot> copies;
    copies.reserve(originals.size());  // the slots' addresses stay put for the links below
    for (const VehicleSlot* original : originals) {
        // An empty slot is copied as an empty one so that the positions keep matching. The copied
        // couplers still point into the original train until the next loop.
        copies.push_back(*original ? std::make_unique<TMoverParameters>(**original) : VehicleSlot());
    }
    // A link to a vehicle of the train points to its copy; any other link is dropped.
    for (VehicleSlot& copy : copies) {
        if (!copy) continue;
        for (CouplerParams& coupler : copy->CouplerPair) {
            if (!coupler.Neighbour) continue;
            const auto at = std::find(originals.begin(), originals.end(), coupler.Neighbour);
            // A link to the slot at position 2 of the originals becomes the address of position 2
            // of the copies.
            coupler.Neighbour = at == originals.end() ? nullptr : &copies[static_cast<std::size_t>(at - originals.begin())];
        }
    }
    // Returning the vector keeps its storage, so the links stay valid for the caller. Adding
    // elements beyond the reserved room would move the slots and break them.
    return copies;
}

PlotMapping TForm1::Mapping() const { return {Image1->width(), Image1->height(), ForceScale, SpeedScale}; }

std::int32_t TForm1::ReadScaleBox(QLineEdit* box) const {
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(box->text().toStdString(), value, failPosition)) {
        // The box is named by the scale it holds, so the message tells the user which number to
        // correct.
        const QString scale = box == Edit1 ? tr("the force scale (kN)") : tr("the speed scale (km/h)");
        throw ScaleConversionError(scale, box->text());
    }
    return value;
}

void TForm1::ReadScales() {
    // The box holds kilonewtons: "300" becomes 300000.0. Either call throws on text that is not a
    // whole number, before the labels below are touched.
    ForceScale = ReadScaleBox(Edit1) * 1000.0;
    SpeedScale = ReadScaleBox(Edit2);
    // The value is cut off, not rounded, so the 0.1 keeps a speed stored a hair under 125 from
    // being shown as 124.
    SetCaption(LabelVmax, QString::number(TruncateToInt<std::int64_t>(SpeedScale + 0.1)) + QStringLiteral(" km/h"));
    SetCaption(LabelFmax, QString::number(TruncateToInt<std::int64_t>(ForceScale / 1000)) + QStringLiteral(" kN"));
}

void TForm1::Report(QMessageBox::Icon icon, const QString& title, const QString& text) {
    // An empty reporter drops the message without an error.
    if (reporter_) reporter_(icon, title, text);
}

// The handler edge: whatever escapes an event handler is shown to the user,
// and the window goes on in the state the handler left.
void TForm1::HandleEvent(const std::function<void()>& handler) {
    // Counts handlers that are running inside one another, which happens when a dialog's event
    // loop delivers another event. It is created before the try block, so its destructor runs
    // after the catch clauses and a message box they show still counts as part of the handler.
    struct Depth {
        TForm1& form;
        explicit Depth(TForm1& f) : form(f) { ++form.handlerDepth_; }
        ~Depth() {
            // A change seen by Watch while a handler ran is reloaded once it has ended.
            if (--form.handlerDepth_ == 0 && form.reloadWaiting_) {
                form.reloadWaiting_ = false;
                // Queued, so the reload starts from the event loop once this handler has returned
                // to it. The form is the receiver, and Qt drops the call if the form is destroyed
                // first.
                QMetaObject::invokeMethod(&form, [f = &form] { f->WatchedFilesChanged(); }, Qt::QueuedConnection);
            }
        }
    } depth(*this);
    // The clauses run from the special to the general: std::exception has to stay last, or it
    // would catch a ScaleConversionError first and show it under the plain title.
    try {
        handler();
    } catch (const InputError& e) {
        Report(QMessageBox::Critical, tr("Input error"),
               tr("Invalid input in %1, line %2: %3")
                   .arg(ShownName(e.FileName()))
                   .arg(e.Line())
                   .arg(QString::fromStdString(e.what())));
    } catch (const ScaleConversionError& e) {
        Report(QMessageBox::Critical, tr("Conversion error"), QString::fromStdString(e.what()));
    } catch (const PlotArithmeticError& e) {
        Report(QMessageBox::Critical, tr("Arithmetic error"), QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        Report(QMessageBox::Critical, tr("Error"), QString::fromStdString(e.what()));
    }
    // Drawing changes the image without the widget knowing, so a repaint is asked for after every
    // handler, also one that failed halfway.
    Image1->update();
}
