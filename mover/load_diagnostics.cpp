// Plain-words explanations of a failed load. The file is read again with the
// reader's own line loop and section steps up to the line where reading
// stopped; that line is then gone through key by key, in the reader's
// processing order, noting every code a step would record. The last one is
// the code the read ended with, and its note names the key, the value, the
// position or the table row behind it.
#include "mover/load_diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mover/chk_sections.h"
#include "mover/load_diagnostics_line.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

constexpr std::size_t MaxShown = 40;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool IsComment(const std::string& line) { return line.find('/') != std::string::npos; }

std::string Str(std::int64_t n) { return std::to_string(n); }

// What a code means when the line behind it cannot be found again.
std::string MeaningOfCode(std::int32_t code) {
    if (code > 0) return "a value is not a number (position " + Str(code) + " of the value)";
    switch (code) {
        case 0: return "the file has neither a \"Param.\" nor a \"Dimensions:\" line";
        case LoadNoAxles: return "an axle arrangement counts no axle, or the file has no \"Dimensions:\" line";
        case LoadMotorRowIndex: return "a traction-motor table row carries another index than its position";
        case LoadMotorTableNotSeries: return "a traction-motor table for an engine other than ElectricSeriesMotor";
        case LoadRListTooLarge: return "the resistor list has more than 64 steps, or the file has no \"Param.\" line";
        case LoadNoBrakeCylinders: return "MaxBP= is above 0 but BCN= gives fewer than 1 brake cylinder";
        case LoadBadCategory: return "unknown Category=";
        case LoadCannotOpen: return "the file cannot be opened";
        case LoadTooManyPositions: return "more controller positions than the record holds (MCPN= above 64 or SCPN= above 8)";
        case LoadBadEngine: return "an engine kind the model cannot drive";
        case LoadBadSupplyOrMass: return "a generator driven by the wheels, or a mass not above 0";
        default: return "the read failed with code " + Str(code);
    }
}

// Keeps LoadErrorCode and LinesRead as the caller's read left them.
class ReaderGlobalsGuard {
public:
    ReaderGlobalsGuard() : code_(LoadErrorCode), lines_(LinesRead) {}
    ~ReaderGlobalsGuard() {
        LoadErrorCode = code_;
        LinesRead = lines_;
    }
    ReaderGlobalsGuard(const ReaderGlobalsGuard&) = delete;
    ReaderGlobalsGuard& operator=(const ReaderGlobalsGuard&) = delete;

private:
    std::int32_t code_;
    std::int32_t lines_;
};

// The read done again: the same line loop, the reader's own section steps on
// a record created as the caller's was, the physical line of every line.
class Replay {
public:
    explicit Replay(const TMoverParameters& vehicle) : path_(vehicle.CharacteristicsPath) {
        state_ = std::make_unique<TMoverParameters>();
        Create(*state_, Vector3{}, Vector3{}, 0.0, vehicle.TypeName, vehicle.Name, 0, std::string(), vehicle.CabSide);
    }

    bool Open() {
        LoadErrorCode = LoadOk;
        return file_.Open(path_);
    }
    bool AtEnd() const { return file_.AtEnd(); }

    // The next line of the loop; false at the end of the file.
    bool Next(std::string& text, std::int32_t& physical) {
        if (file_.AtEnd()) return false;
        physical = file_.CurrentLine();
        text = file_.ReadLine();
        ++count_;
        return true;
    }

    // Notes the markers of a non-comment line (the end test and the rules
    // of the post-load check point at these lines).
    void Note(const std::string& text, std::int32_t physical) {
        if (IsComment(text)) return;
        if (Contains(text, "Param.")) {
            flags_ |= 1;
            lastParam_ = physical;
            lastParamText_ = text;
        }
        if (Contains(text, "Dimensions:")) flags_ |= 4;
        if (Contains(text, "Load:")) lastLoad_ = physical;
        if (Contains(text, "Wheels:")) lastWheels_ = physical;
        if (Contains(text, "Brake:")) lastBrake_ = physical;
    }

    // Hands a line to the section steps as the read does; an InputError
    // passes through.
    void Process(const std::string& text, std::int32_t physical) {
        Note(text, physical);
        if (IsComment(text)) return;
        std::uint8_t flags = 0;
        ProcessCharacteristicsLine(*state_, text, file_, flags);
    }

    const TMoverParameters& State() const { return *state_; }
    TextFile& File() { return file_; }
    std::int32_t Count() const { return count_; }
    std::uint8_t Flags() const { return flags_; }
    std::int32_t LastParam() const { return lastParam_; }
    const std::string& LastParamText() const { return lastParamText_; }
    std::int32_t LastLoad() const { return lastLoad_; }
    std::int32_t LastWheels() const { return lastWheels_; }
    std::int32_t LastBrake() const { return lastBrake_; }

private:
    std::string path_;
    std::unique_ptr<TMoverParameters> state_;
    TextFile file_;
    std::int32_t count_ = 0;
    std::uint8_t flags_ = 0;
    std::int32_t lastParam_ = 0;
    std::string lastParamText_;
    std::int32_t lastLoad_ = 0;
    std::int32_t lastWheels_ = 0;
    std::int32_t lastBrake_ = 0;
};

// Why a file cannot be opened, as the system tells it.
std::string CannotOpen(const TMoverParameters& vehicle) {
    const std::string& path = vehicle.CharacteristicsPath;
    // The reader's own refusal: a pipe or a device is not opened by it either.
    TextFile probe;
    const std::string reason = probe.Open(path) ? "it cannot be read" : probe.OpenFailure();
    std::string message = "cannot open \"" + SanitizedText(path) + "\": " + SanitizedText(reason);
    if (vehicle.TypeName.empty()) {
        message += " (the chosen name holds no \".chk\" in lower case, so the type name is empty)";
    }
    return message;
}

// The end test of the read: both mandatory sections, a mass above 0.
std::optional<std::string> EndOfReadMessage(const TMoverParameters& vehicle, const Replay& replay, std::int32_t code,
                                            std::int32_t& line) {
    const std::uint8_t flags = replay.Flags();
    line = 0;
    if (flags != 5 && code == -static_cast<std::int32_t>(flags)) {
        if (flags == 1) return "the file has a \"Param.\" line but no \"Dimensions:\" line; both are required";
        if (flags == 4) return "the file has a \"Dimensions:\" line but no \"Param.\" line; both are required";
        if (replay.Count() == 0) return "the file is empty; a \"Param.\" and a \"Dimensions:\" line are required";
        return "the file has neither a \"Param.\" nor a \"Dimensions:\" line; is it a characteristics file?";
    }
    if (flags == 5 && code == LoadBadSupplyOrMass && !(vehicle.Mass > 0.0)) {
        line = replay.LastParam();
        const std::string mass = KeyValue(replay.LastParamText(), "M=");
        return "the mass M=" + SanitizedText(mass, MaxShown) + " is not above 0; a vehicle needs a positive mass in kg";
    }
    return std::nullopt;
}

}  // namespace

LoadDiagnosis ExplainLoadFailure(const TMoverParameters& vehicle, std::int32_t code, std::int32_t linesRead) {
    const ReaderGlobalsGuard guard;
    LoadDiagnosis diagnosis;
    diagnosis.Source = LoadDiagnosis::Kind::ReadFailure;
    diagnosis.File = vehicle.CharacteristicsPath;
    diagnosis.Code = code;
    if (code == LoadCannotOpen) {
        diagnosis.Message = CannotOpen(vehicle);
        return diagnosis;
    }

    // The line where reading stopped, when the file still leads there.
    std::string fallbackNote = " (the file has changed since it was read)";
    try {
        Replay replay(vehicle);
        if (!replay.Open()) {
            diagnosis.Message = MeaningOfCode(code) + "; " + CannotOpen(vehicle) + " again";
            return diagnosis;
        }
        std::string text;
        std::int32_t physical = 0;
        bool reached = linesRead == 0;
        while (!reached && replay.Next(text, physical)) {
            if (replay.Count() == linesRead) {
                reached = true;
                break;
            }
            replay.Process(text, physical);
            if (LoadErrorCode != LoadOk) break;  // an earlier line fails now
        }
        if (reached) {
            diagnosis.Line = physical;
            LineFinding finding;
            if (linesRead > 0) {
                replay.Note(text, physical);
                if (!IsComment(text)) {
                    finding = CheckStoppingLine(replay.State(), text, physical, replay.File());
                }
            }
            if (finding.Code != LoadOk && finding.Code == code) {
                diagnosis.Line = finding.Line;
                diagnosis.Message = finding.Message;
                return diagnosis;
            }
            if (finding.Code == LoadOk && replay.AtEnd()) {
                std::int32_t line = 0;
                if (const auto message = EndOfReadMessage(vehicle, replay, code, line)) {
                    diagnosis.Line = line;
                    diagnosis.Message = *message;
                    return diagnosis;
                }
            }
        } else {
            diagnosis.Line = 0;
        }
    } catch (const InputError&) {
        // A table that reads differently now: the file changed.
    }
    diagnosis.Message = "reading stopped: " + MeaningOfCode(code) + fallbackNote;
    return diagnosis;
}

LoadDiagnosis ExplainCheckFailure(const TMoverParameters& vehicle) {
    const ReaderGlobalsGuard guard;
    LoadDiagnosis diagnosis;
    diagnosis.Source = LoadDiagnosis::Kind::CheckFailure;
    diagnosis.File = vehicle.CharacteristicsPath;

    // The lines of the keys the rules read.
    Replay replay(vehicle);
    try {
        if (replay.Open()) {
            std::string text;
            std::int32_t physical = 0;
            while (replay.Next(text, physical) && LoadErrorCode == LoadOk) replay.Process(text, physical);
        }
    } catch (const InputError&) {
        // The lines found so far serve.
    }

    std::vector<std::string> broken;
    std::int32_t line = 0;
    const auto add = [&](std::int32_t at, std::string message) {
        if (broken.empty()) line = at;
        broken.push_back(std::move(message));
    };

    if (vehicle.AxleLayout.find('o') != std::string::npos && vehicle.EngineType == EngineElectricSeriesMotor) {
        const RListEntry& first = vehicle.RList[1];
        const int motors = static_cast<int>(first.Branches) * static_cast<int>(first.SeriesMotors);
        if (motors != static_cast<int>(vehicle.PoweredAxles)) {
            add(replay.LastWheels(),
                "the axle arrangement " + QuotedText(vehicle.AxleLayout) + " has " + Str(vehicle.PoweredAxles) +
                    " powered axles, but resistor-list step 1 gives Branches " + Str(first.Branches) +
                    " x SeriesMotors " + Str(first.SeriesMotors) + " = " + Str(motors) +
                    " motors; with individually driven axles (\"o\") and series motors these must match");
        }
    }
    if (!vehicle.CargoKind.empty() && vehicle.LoadAccepted.find(vehicle.CargoKind) == std::string::npos) {
        add(replay.LastLoad(), vehicle.LoadAccepted.empty()
                                   ? "the vehicle carries the cargo " + QuotedText(vehicle.CargoKind) +
                                         " but accepts none (no LoadAccepted=)"
                                   : "the cargo " + QuotedText(vehicle.CargoKind) + " is not one of the accepted kinds " +
                                         QuotedText(vehicle.LoadAccepted) + " (LoadAccepted= is kept in lower case)");
    }
    if (vehicle.BrakeSystem == BrakeSystemNone && vehicle.BrakeType != BrakeTypeNone) {
        const char* word = vehicle.BrakeType == BrakeTypeWeLu    ? "WeLu"
                           : vehicle.BrakeType == BrakeTypeKnorr ? "Knorr"
                                                                 : "Oerlikon";
        add(replay.LastBrake(), std::string("BrakeType=") + word +
                                    " names a brake, but no brake system is given (BrakeSystem= on the \"Cntrl.\""
                                    " line is missing or neither Pneumatic nor ElectroPneumatic)");
    }

    if (broken.empty()) {
        diagnosis.Message = "the post-load check failed, but none of its rules fails for this record";
        return diagnosis;
    }
    diagnosis.Line = line;
    diagnosis.Message = "the post-load check fails: " + broken.front();
    for (std::size_t i = 1; i < broken.size(); ++i) diagnosis.Message += "; and " + broken[i];
    return diagnosis;
}

LoadDiagnosis ExplainInputError(const TMoverParameters& vehicle, const InputError& error) {
    const ReaderGlobalsGuard guard;
    LoadDiagnosis diagnosis;
    diagnosis.Source = LoadDiagnosis::Kind::InputError;
    diagnosis.File = error.FileName();
    diagnosis.Line = error.Line();
    std::string message = SanitizedText(error.what());

    // Which table: the one that follows the line being read when the error
    // comes again.
    std::string table;
    Replay replay(vehicle);
    std::string text;
    std::int32_t physical = 0;
    try {
        if (replay.Open()) {
            while (replay.Next(text, physical) && LoadErrorCode == LoadOk) replay.Process(text, physical);
        }
    } catch (const InputError&) {
        std::vector<const char*> tables;
        if (Contains(text, "Cntrl.")) tables.push_back("the brake-pressure table");
        if (Contains(text, "MotorParamTable:")) tables.push_back("the traction-motor table");
        if (Contains(text, "RList:")) tables.push_back("the resistor list");
        if (tables.size() == 1) {
            table = std::string(tables.front()) + " that follows line " + Str(physical);
        } else if (!tables.empty()) {
            table = "one of the tables that follow line " + Str(physical);
        }
    }
    if (!table.empty()) {
        const std::string generic = " in a table";
        const std::size_t at = message.rfind(generic);
        if (at != std::string::npos && at + generic.size() == message.size()) {
            message = message.substr(0, at) + " in " + table;
        } else {
            message += " (in " + table + ")";
        }
    }
    diagnosis.Message = message;
    return diagnosis;
}

std::string FormatDiagnosis(const LoadDiagnosis& diagnosis) {
    std::string text = SanitizedText(diagnosis.File);
    if (diagnosis.Line > 0) text += ":" + Str(diagnosis.Line);
    text += ": error: " + diagnosis.Message;
    switch (diagnosis.Source) {
        case LoadDiagnosis::Kind::ReadFailure:
        case LoadDiagnosis::Kind::CheckFailure:
            text += " [code " + Str(diagnosis.Code) + "]";
            break;
        case LoadDiagnosis::Kind::InputError:
            text += " [input error]";
            break;
    }
    return text;
}

std::string EngineKindKeyword(std::uint8_t engineType) {
    switch (engineType) {
        case EngineDumb: return "Dumb";
        case EngineWheelsDriven: return "WheelsDriven";
        case EngineElectricSeriesMotor: return "ElectricSeriesMotor";
        case EngineDieselEngine: return "DieselEngine";
        case EngineSteamEngine: return "SteamEngine";
        default: return "";
    }
}
