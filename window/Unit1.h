// The test window: loads vehicles from characteristics files, plots the
// driving vehicle's traction characteristic and reads the pointer position
// on the plot as speed and force.
#pragma once

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "mover/mover.h"
#include "window/canvas.h"
#include "window/plot.h"

class QLabel;
class QLineEdit;
class QMouseEvent;
class QPaintEvent;
class QPushButton;

/// The application title shown beside the window title.
inline constexpr const char* ApplicationTitle = "Rolvega TEST";
/// Sets the application title; call once after the application object exists.
void SetApplicationTitle();

/// A chosen file name taken apart: the folder with its closing separator and
/// the type name (the file name before its first ".chk").
struct ChosenFile {
    std::string Directory;
    std::string TypeName;
};
/// Both "/" and "\" separate folders. The type name is empty when the file
/// name does not contain ".chk" (exact, lower case).
ChosenFile SplitChosenFile(const std::string& fileName);

/// A scale box whose text is not a whole number.
class ScaleConversionError : public std::runtime_error {
public:
    ScaleConversionError(const QString& box, const QString& text);
    const QString& Box() const { return box_; }
    const QString& Text() const { return text_; }

private:
    QString box_;
    QString text_;
};

/// The plot image: shows a picture of its own size (none until the first
/// plot) and reports every pointer move over it, pressed button or not.
class TPlotImage : public QWidget {
    Q_OBJECT
public:
    explicit TPlotImage(QWidget* parent);
    /// The picture, made white and of the widget's size on first use.
    QImage& Picture();
    bool HasPicture() const { return !picture_.isNull(); }

signals:
    void PointerMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    /// Returns the chosen full file name, or nothing when the user cancelled.
    using FileChooser = std::function<std::optional<QString>()>;
    /// Shows a message to the user.
    using Reporter = std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;

    static constexpr int ClientWidth = 968;
    static constexpr int ClientHeight = 645;
    static constexpr int FurtherSlots = 30;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, each named as its objectName.
    QPushButton* Button1 = nullptr;  ///< "Load"
    QPushButton* Button2 = nullptr;  ///< "Close"
    QPushButton* BStart = nullptr;   ///< "StartPlot"
    QLabel* Panel1 = nullptr;        ///< the panel holding Label1
    QLabel* Label1 = nullptr;        ///< loaded type names, or the load error
    QLabel* LabelFmax = nullptr;
    QLineEdit* Edit1 = nullptr;      ///< force scale, kN
    QLabel* LabelXMouse = nullptr;
    QLabel* LabelYMouse = nullptr;
    TPlotImage* Image1 = nullptr;
    QLabel* Label2 = nullptr;        ///< "0.0" at the plot origin
    QLineEdit* Edit2 = nullptr;      ///< speed scale, km/h
    QLabel* LabelVmax = nullptr;

    // Window state.
    VehicleSlot DrivingVehicle;               ///< the first vehicle, the one plotted
    std::array<VehicleSlot, 31> Vehicles;     ///< further vehicles in slots 1 to 30
    /// While loading: vehicles loaded, the driving vehicle included (the slot
    /// of the next further vehicle). From the first plot run: further vehicles.
    std::int32_t VehicleCount = 0;
    double ForceScale = 0.0;  ///< N at the top of the plot
    double SpeedScale = 0.0;  ///< km/h at the right end of the plot
    Vector3 StartPosition;    ///< handed to Create as the position
    Vector3 StartAux;         ///< handed to Create as the second vector
    TrackGeometryRecord PlotTrackGeometry;
    TrackDataRecord PlotTrackData;
    double PlotLineVoltage = 0.0;
    double PlotFriction = 0.0;

    // Seams for tests.
    void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    /// Every later plot run is drawn through recorder as well (nullptr stops that).
    void SetPlotRecorder(RecordingCanvas* recorder) { recorder_ = recorder; }

    // Event handlers. They may throw; the connected controls run them through
    // the handler edge, which reports what escapes.
    void FormCreate();
    void Button1Click();  ///< Load
    void Button2Click();  ///< Close
    void BStartClick();   ///< the plot run
    void Image1MouseMove(int x, int y);

private:
    void HandleEvent(const std::function<void()>& handler);
    void Report(QMessageBox::Icon icon, const QString& title, const QString& text);
    void ReadScales();
    std::int32_t ReadScaleBox(QLineEdit* box) const;
    PlotMapping Mapping() const;

    FileChooser fileChooser_;
    Reporter reporter_;
    RecordingCanvas* recorder_ = nullptr;
    bool countConverted_ = false;  // the first plot run has lowered VehicleCount
};
