#include "cli/commands.h"

#include <QImage>
#include <QSaveFile>
#include <QSize>
#include <QSvgGenerator>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "cli/record_json.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/text_file.h"
#include "window/canvas.h"
#include "window/chosen_file.h"
#include "window/plot.h"

namespace {

void PrintTo(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Flushes standard output; a failed write (a full disk, a closed pipe) is
// reported and fails the command.
int FinishOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        PrintTo(stderr, std::string("rolvega-cli: cannot write to standard output: ") + std::strerror(error) + "\n");
        return ExitFailure;
    }
    return status;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// The diagnosis line under the name the user gave. When the reader opened
// another file for that name (a name with ".chk" inside it), the line names
// the file read, whose lines it counts.
std::string DiagnosisLine(const std::string& file, LoadDiagnosis diagnosis) {
    const bool cannotOpen =
        diagnosis.Source == LoadDiagnosis::Kind::ReadFailure && diagnosis.Code == LoadCannotOpen;
    if (diagnosis.File != file) {
        if (cannotOpen) {
            diagnosis.File = file;
        } else {
            diagnosis.Message += " (the file read for the name " + Quote(file) + ")";
        }
    }
    return FormatDiagnosis(diagnosis);
}

// Loads the file as the window's Load does: Create with the start vectors,
// speed 0, the type name and the vehicle name, no cargo, cab side 1; the
// read from the file's folder; the post-load check only after a successful
// read. On failure, error holds the line that explains it.
bool LoadVehicle(TMoverParameters& vehicle, const std::string& file, const char* name, std::string& error) {
    RandomEventsDisabled = true;
    const ChosenFile chosen = SplitChosenFile(file);
    Create(vehicle, Vector3{}, Vector3{}, 0.0, chosen.TypeName, name, 0, std::string(), 1);
    std::optional<LoadDiagnosis> diagnosis;
    try {
        if (!ReadCharacteristics(vehicle, chosen.Directory)) {
            diagnosis = ExplainLoadFailure(vehicle, LoadErrorCode, LinesRead);
        } else if (!CheckAfterLoad(vehicle, 1)) {
            diagnosis = ExplainCheckFailure(vehicle);
        }
    } catch (const InputError& e) {
        diagnosis = ExplainInputError(vehicle, e);
    } catch (const std::exception& e) {
        error = file + ": error: the file cannot be read: " + e.what();
        return false;
    }
    if (!diagnosis) return true;
    error = DiagnosisLine(file, *diagnosis);
    return false;
}

const char* CategoryWord(std::uint8_t code) {
    switch (code) {
        case CategoryTrain: return "train";
        case CategoryRoad: return "road";
        case CategoryUnimog: return "unimog";
        case CategoryShip: return "ship";
        case CategoryAirplane: return "airplane";
        default: return "no category";
    }
}

const char* EngineWord(std::uint8_t type) {
    switch (type) {
        case EngineDumb: return "Dumb";
        case EngineWheelsDriven: return "WheelsDriven";
        case EngineElectricSeriesMotor: return "ElectricSeriesMotor";
        case EngineDieselEngine: return "DieselEngine";
        case EngineSteamEngine: return "SteamEngine";
        default: return "no engine";
    }
}

// Shortest text that reads back as the same double.
std::string Number(double x) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
}

std::string Summary(const std::string& file, const TMoverParameters& vehicle) {
    char mass[32];
    std::snprintf(mass, sizeof mass, "%.6g", vehicle.Mass / 1000.0);
    const std::string axles = std::to_string(vehicle.AxleCount) + (vehicle.AxleCount == 1 ? " axle" : " axles");
    return file + ": ok (" + CategoryWord(vehicle.CategoryCode) + ", " + EngineWord(vehicle.EngineType) + ", " +
           axles + ", " + mass + " t)";
}

// The train of a plot run: the driving vehicle first, then the further ones.
// Every file is loaded; each failure is reported on standard error.
bool LoadTrain(const std::vector<std::string>& files, std::vector<VehicleSlot>& train) {
    bool ok = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        VehicleSlot slot = std::make_unique<TMoverParameters>();
        std::string error;
        if (!LoadVehicle(*slot, files[i], i == 0 ? "lokomotywa" : "wagon", error)) {
            PrintTo(stderr, error + "\n");
            ok = false;
        }
        train.push_back(std::move(slot));
    }
    return ok;
}

std::vector<TMoverParameters*> Further(const std::vector<VehicleSlot>& train) {
    std::vector<TMoverParameters*> further;
    for (std::size_t i = 1; i < train.size(); ++i) further.push_back(train[i].get());
    return further;
}

// An output file that appears only complete: written to a temporary file
// beside it and renamed over it when everything is in.
bool OpenOutput(QSaveFile& out) {
    if (out.open(QIODevice::WriteOnly)) return true;
    PrintTo(stderr, "rolvega-cli: cannot write " + Quote(out.fileName().toStdString()) + ": " +
                        out.errorString().toStdString() + "\n");
    return false;
}

bool CommitOutput(QSaveFile& out) {
    if (out.commit()) return true;
    PrintTo(stderr, "rolvega-cli: cannot write " + Quote(out.fileName().toStdString()) + ": " +
                        out.errorString().toStdString() + "\n");
    return false;
}

const char* CurveWord(PlotSample::CurveKind kind) {
    switch (kind) {
        case PlotSample::CurveKind::Main: return "main";
        case PlotSample::CurveKind::Secondary: return "secondary";
        case PlotSample::CurveKind::Resistance: return "resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion";
    }
    return "";
}

// One CSV row per point; the controller position only for controller curves.
class CsvSink : public PlotSampleSink {
public:
    explicit CsvSink(std::string& text) : text_(text) {}
    void Add(const PlotSample& s) override {
        const bool controller =
            s.Curve == PlotSample::CurveKind::Main || s.Curve == PlotSample::CurveKind::Secondary;
        text_ += CurveWord(s.Curve);
        text_ += ',';
        if (controller) text_ += std::to_string(s.Position);
        text_ += ',' + std::to_string(s.SpeedKmh) + ',' + Number(s.Force) + ',' + (s.OverloadTripped ? "1" : "0") + '\n';
    }

private:
    std::string& text_;
};

}  // namespace

int RunCheck(const std::vector<std::string>& files) {
    int status = ExitOk;
    for (const std::string& file : files) {
        auto vehicle = std::make_unique<TMoverParameters>();
        std::string error;
        if (LoadVehicle(*vehicle, file, "lokomotywa", error)) {
            PrintTo(stdout, Summary(file, *vehicle) + "\n");
        } else {
            PrintTo(stdout, error + "\n");
            status = ExitFailure;
        }
    }
    return FinishOutput(status);
}

int RunDump(const std::string& file) {
    auto vehicle = std::make_unique<TMoverParameters>();
    std::string error;
    if (!LoadVehicle(*vehicle, file, "lokomotywa", error)) {
        PrintTo(stderr, error + "\n");
        return ExitFailure;
    }
    PrintTo(stdout, RecordToJson(*vehicle));
    return FinishOutput(ExitOk);
}

int RunPlot(const std::vector<std::string>& files, const QString& output, PlotFormat format, double forceScale,
            double speedScale) {
    std::vector<VehicleSlot> train;
    if (!LoadTrain(files, train)) return ExitFailure;
    QSaveFile out(output);
    if (!OpenOutput(out)) return ExitFailure;

    const PlotMapping mapping{PlotWidth, PlotHeight, forceScale, speedScale};
    const std::vector<TMoverParameters*> further = Further(train);
    try {
        if (format == PlotFormat::Png) {
            QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QImageCanvas canvas(image);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, *train.front(), further, MakePlotDefaults(), PlotRailFriction);
            }
            if (!image.save(&out, "PNG")) {
                PrintTo(stderr, "rolvega-cli: cannot write " + Quote(output.toStdString()) + ": " +
                                    out.errorString().toStdString() + "\n");
                return ExitFailure;
            }
        } else {
            QSvgGenerator generator;
            generator.setOutputDevice(&out);
            generator.setSize(QSize(PlotWidth, PlotHeight));
            generator.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
            generator.setTitle(QStringLiteral("Traction characteristic of %1")
                                   .arg(QString::fromStdString(train.front()->TypeName)));
            {
                QPainterCanvas canvas(generator, PlotWidth, PlotHeight);
                ClearPlot(canvas);
                DrawTractionPlot(canvas, mapping, *train.front(), further, MakePlotDefaults(), PlotRailFriction);
            }
        }
    } catch (const PlotArithmeticError& e) {
        PrintTo(stderr, std::string("rolvega-cli: the plot cannot be drawn: ") + e.what() + "\n");
        return ExitFailure;
    }
    return CommitOutput(out) ? ExitOk : ExitFailure;
}

int RunCurves(const std::vector<std::string>& files, const QString& output) {
    std::vector<VehicleSlot> train;
    if (!LoadTrain(files, train)) return ExitFailure;
    QSaveFile out(output);
    if (!OpenOutput(out)) return ExitFailure;

    std::string text = "curve,position,speed_kmh,force_n,overload_tripped\n";
    CsvSink sink(text);
    NullCanvas canvas(PlotWidth, PlotHeight);
    const PlotMapping mapping{PlotWidth, PlotHeight, 300000.0, 125.0};
    const std::vector<TMoverParameters*> further = Further(train);
    try {
        ClearPlot(canvas);
        DrawTractionPlot(canvas, mapping, *train.front(), further, MakePlotDefaults(), PlotRailFriction, &sink);
    } catch (const PlotArithmeticError& e) {
        PrintTo(stderr, std::string("rolvega-cli: the plot run cannot be completed: ") + e.what() + "\n");
        return ExitFailure;
    }
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        PrintTo(stderr, "rolvega-cli: cannot write " + Quote(output.toStdString()) + ": " +
                            out.errorString().toStdString() + "\n");
        return ExitFailure;
    }
    return CommitOutput(out) ? ExitOk : ExitFailure;
}
