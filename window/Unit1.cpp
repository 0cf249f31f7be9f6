#include "window/Unit1.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "mover/text_file.h"

namespace {

// Fonts close to the window's design: a sans serif of 11 pixels for every
// control and a narrow one for the type-name label. The first family found
// is used; the later ones are fallbacks that most systems have.
QFont WindowFont() {
    QFont font;
    font.setFamilies({"Nimbus Sans", "Liberation Sans", "DejaVu Sans"});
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

// A label grows with its caption (it never gets smaller than laid out), so
// a growing list of type names or a scale with its unit is never cut off,
// nor an underscore below the line.
void SetCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    const QSize design = label->property("designSize").toSize();
    label->resize(label->sizeHint().expandedTo(design));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QRect place) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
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

std::string LocalName(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString ShownName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

}  // namespace

void SetApplicationTitle() { QApplication::setApplicationDisplayName(QString::fromUtf8(ApplicationTitle)); }

ChosenFile SplitChosenFile(const std::string& fileName) {
    // The file part is what follows the last separator of either kind.
    const std::size_t cut = fileName.find_last_of("/\\");
    const std::string filePart = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    ChosenFile chosen;
    chosen.Directory = fileName.substr(0, fileName.size() - filePart.size());
    const std::size_t extension = filePart.find(".chk");
    if (extension != std::string::npos) chosen.TypeName = filePart.substr(0, extension);
    return chosen;
}

ScaleConversionError::ScaleConversionError(const QString& box, const QString& text)
    : std::runtime_error(QStringLiteral("\"%1\" is not a valid whole number (%2).").arg(text, box).toStdString()),
      box_(box),
      text_(text) {}

TPlotImage::TPlotImage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

QImage& TPlotImage::Picture() {
    if (picture_.isNull()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
    }
    return picture_;
}

void TPlotImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void TPlotImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit PointerMoved(at.x(), at.y());
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Rolvega"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(WindowFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Button1 = MakeButton(this, "Button1", "Load", {8, 8, 75, 25});
    Button2 = MakeButton(this, "Button2", "Close", {744, 8, 75, 25});
    BStart = MakeButton(this, "BStart", "StartPlot", {184, 8, 57, 25});
    BStart->setEnabled(false);

    Panel1 = MakeLabel(this, "Panel1", "  ", {8, 40, 809, 25});
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAlignment(Qt::AlignCenter);
    Label1 = MakeLabel(Panel1, "Label1", "TypeName", {8, 1, 47, 13});
    Label1->setFont(NarrowFont());
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    SetCaption(Label1, Label1->text());  // sized again for its own font

    LabelFmax = MakeLabel(this, "LabelFmax", "Fmax", {8, 80, 25, 13});
    Edit1 = MakeEdit(this, "Edit1", "300", {48, 72, 33, 21});
    LabelXMouse = MakeLabel(this, "LabelXMouse", "LabelXMouse", {352, 80, 65, 13});
    LabelYMouse = MakeLabel(this, "LabelYMouse", "LabelYMouse", {464, 80, 65, 13});
    Image1 = new TPlotImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 96, 945, 521);
    Image1->setFixedSize(945, 521);
    Label2 = MakeLabel(this, "Label2", "0.0", {8, 624, 15, 13});
    Edit2 = MakeEdit(this, "Edit2", "125", {864, 616, 33, 21});
    LabelVmax = MakeLabel(this, "LabelVmax", "Vmax", {920, 624, 26, 13});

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
    connect(Image1, &TPlotImage::PointerMoved, this,
            [this](int x, int y) { HandleEvent([this, x, y] { Image1MouseMove(x, y); }); });

    fileChooser_ = [this]() -> std::optional<QString> {
        const QString name = QFileDialog::getOpenFileName(this, tr("Open"), QString(),
                                                          QStringLiteral("Characteristics file (*.chk)"));
        if (name.isEmpty()) return std::nullopt;
        return name;
    };
    reporter_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        box.exec();
    };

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
    ForceScale = 300000.0;
    SpeedScale = 125.0;
}

void TForm1::Button1Click() {
    if (!DrivingVehicle) return;  // closed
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
    const ChosenFile chosen = SplitChosenFile(LocalName(*chosenName));

    TMoverParameters* vehicle = nullptr;
    const char* name = nullptr;
    if (VehicleCount == 0) {
        SetCaption(Label1, QString());
        vehicle = DrivingVehicle.get();
        name = "lokomotywa";
    } else {
        Vehicles[static_cast<std::size_t>(VehicleCount)] = std::move(fresh);
        vehicle = Vehicles[static_cast<std::size_t>(VehicleCount)].get();
        name = "wagon";
    }
    ::Create(*vehicle, StartPosition, StartAux, 0.0, chosen.TypeName, name, 0, std::string(), 1);
    const bool loaded = ReadCharacteristics(*vehicle, chosen.Directory) && CheckAfterLoad(*vehicle, 1);

    if (!loaded) {
        SetCaption(Label1, QStringLiteral("%1 %2").arg(LoadErrorCode).arg(LinesRead));
        Button1->setEnabled(false);
        return;
    }
    BStart->setEnabled(true);
    ++VehicleCount;
    ReadScales();
    SetCaption(Label1, Label1->text() + QLatin1Char(' ') + ShownName(chosen.TypeName));
}

void TForm1::Button2Click() {
    DrivingVehicle.reset();
    close();
}

void TForm1::BStartClick() {
    if (!DrivingVehicle) return;  // closed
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
    const PlotDefaults defaults{PlotTrackGeometry, PlotTrackData, PlotLineVoltage};
    PlotMapping mapping{canvas->Width(), canvas->Height(), ForceScale, SpeedScale};
    DrawTractionPlot(*canvas, mapping, *DrivingVehicle, further, defaults, PlotFriction);
}

void TForm1::Image1MouseMove(int x, int y) {
    const PlotMapping mapping = Mapping();
    SetCaption(LabelXMouse, QString::number(mapping.XToSpeed(x)));
    SetCaption(LabelYMouse, QString::number(mapping.YToForce(y)));
}

PlotMapping TForm1::Mapping() const { return {Image1->width(), Image1->height(), ForceScale, SpeedScale}; }

std::int32_t TForm1::ReadScaleBox(QLineEdit* box) const {
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(box->text().toStdString(), value, failPosition)) {
        throw ScaleConversionError(box->objectName(), box->text());
    }
    return value;
}

void TForm1::ReadScales() {
    ForceScale = ReadScaleBox(Edit1) * 1000.0;
    SpeedScale = ReadScaleBox(Edit2);
    SetCaption(LabelVmax, QString::number(TruncateToInt<std::int64_t>(SpeedScale + 0.1)) + QStringLiteral(" km/h"));
    SetCaption(LabelFmax, QString::number(TruncateToInt<std::int64_t>(ForceScale / 1000)) + QStringLiteral(" kN"));
}

void TForm1::Report(QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (reporter_) reporter_(icon, title, text);
}

// The handler edge: whatever escapes an event handler is shown to the user,
// and the window goes on in the state the handler left.
void TForm1::HandleEvent(const std::function<void()>& handler) {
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
    Image1->update();
}
