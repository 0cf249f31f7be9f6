// Drive sections of the characteristics file: "Engine:" with the
// transmission, "MotorParamTable:" with the traction-motor table, "Circuit:"
// with the current thresholds, and "RList:" with the ventilator and the
// starting-resistor list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mover/chk_keywords.h"
#include "mover/chk_line.h"
#include "mover/chk_sections.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

// Table whole numbers keep their low eight bits.
std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// "Trans=" driving:driven. The driven number is the text after the first
// ":" (the whole value without one), the driving number the text before it
// (none without one). Ratio = driven / driving, or 1 when driving is 0; an
// empty value keeps the ratio.
void ReadTransmission(TMoverParameters& vehicle, ChkLine& line) {
    const std::string value = line.Text(chk_key::Trans);
    const std::size_t colon = value.find(':');
    const bool hasColon = colon != std::string::npos;
    vehicle.TransDriven = TextToByte(hasColon ? value.substr(colon + 1) : value);
    vehicle.TransDriving = TextToByte(hasColon ? value.substr(0, colon) : std::string());
    if (value.empty()) return;
    vehicle.TransmissionRatio =
        vehicle.TransDriving > 0 ? static_cast<double>(vehicle.TransDriven) / static_cast<double>(vehicle.TransDriving)
                                 : 1.0;
}

}  // namespace

void ReadEngineSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.EngineType = line.KeywordQuiet(chk_key::EngineType, EngineKeywords);
    line.Need(NeedKind::ForValue, chk_key::EngineType);
    switch (vehicle.EngineType) {
        case EngineDumb:
            vehicle.Ftmax = line.StrictReal(chk_key::Ftmax);
            break;
        case EngineWheelsDriven:
            ReadTransmission(vehicle, line);
            vehicle.Ftmax = line.StrictReal(chk_key::Ftmax);
            break;
        case EngineElectricSeriesMotor:
            vehicle.Volt = line.Real(chk_key::Volt);
            ReadTransmission(vehicle, line);
            vehicle.WindingRes = line.Real(chk_key::WindingRes);
            if (vehicle.WindingRes == 0.0) vehicle.WindingRes = 0.01;
            vehicle.nmax = line.StrictReal(chk_key::nmax) / 60.0;  // file: per minute
            vehicle.DynamicBrakeType = line.Keyword(chk_key::DynamicBrakeType, DynamicBrakeKeywords);
            break;
        default:  // no engine, or one the model cannot drive
            line.Record(LoadBadEngine, chk_key::EngineType).Number = vehicle.EngineType;
            break;
    }
}

// One row per secondary position 0..SCPN: index, TorqueCoef, TorqueSatCurrent,
// EmfCoef, EmfSatCurrent and, with automatic relaying, AutoStep followed by a
// skip to the next line. A row whose index is not its position records -2
// and is stored at its position all the same. Rows past the last one the
// record holds are consumed and dropped (the "Cntrl." line has rejected such
// an SCPN already).
void ReadMotorParamTableSection(TMoverParameters& vehicle, ChkLine& line) {
    if (vehicle.EngineType != EngineElectricSeriesMotor) {
        line.Record(LoadMotorTableNotSeries).Number = vehicle.EngineType;
        return;
    }
    TextFile& file = line.File();
    line.BeginTable(ChkTable::TractionMotor);
    TableRowNote first;
    std::int32_t failed = 0;
    const int rows = vehicle.SCPN + 1;
    for (int k = 0; k < rows; ++k) {
        line.NoteTableRow(k + 1, rows);
        const std::int32_t index = file.ReadWholeToken();
        const std::int32_t indexLine = file.CurrentLine();
        MotorParamRow row;
        row.TorqueCoef = file.ReadRealToken();
        row.TorqueSatCurrent = file.ReadRealToken();
        row.EmfCoef = file.ReadRealToken();
        row.EmfSatCurrent = file.ReadRealToken();
        if (vehicle.AutoRelay != AutoRelayNo) {
            row.AutoStep = LowByte(file.ReadWholeToken());
            file.SkipLine();
        }
        if (k <= MotorParamLastRow) vehicle.MotorParamTable[static_cast<std::size_t>(k)] = row;
        if (index != k) {
            TableRowNote note;
            note.Row = k + 1;
            note.Line = indexLine;
            note.Index = index;
            if (failed++ == 0) first = note;
            LoadStop& stop = line.Record(LoadMotorRowIndex);
            stop.Row = note;
            stop.FirstRow = first;
            stop.FailedRows = failed;
            stop.Number = vehicle.SCPN;
        }
    }
    line.EndTable();
}

void ReadMotorParamTableSection(TMoverParameters& vehicle, const std::string& text, TextFile& file) {
    ReadRecord scratch;  // a table read on its own records nowhere but in LoadErrorCode
    ChkLine line(text, file.CurrentLine(), file, scratch);
    line.BeginSection(ChkSection::MotorParamTable, chk_marker::MotorParamTable);
    ReadMotorParamTableSection(vehicle, line);
}

void ReadCircuitSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.CircuitRes = line.Real(chk_key::CircuitRes);
    vehicle.IminLo = line.StrictWhole(chk_key::IminLo);
    vehicle.IminHi = line.Whole(chk_key::IminHi);
    vehicle.ImaxLo = line.StrictWhole(chk_key::ImaxLo);
    vehicle.ImaxHi = line.Whole(chk_key::ImaxHi);
    // The low thresholds are in force after loading.
    vehicle.IminSelected = vehicle.IminLo;
    vehicle.ImaxSelected = vehicle.ImaxLo;
}

// Ventilator keys, then one row per main position 0..Size: RelayCode,
// Resistance, Branches, SeriesMotors, AutoStep, each row ending its line.
void ReadRListSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.RVent = line.Keyword(chk_key::RVent, RVentKeywords);
    if (vehicle.RVent > RVentNone) {
        line.Need(NeedKind::ForValue, chk_key::RVent);
        vehicle.RVentnmax = line.StrictReal(chk_key::RVentnmax) / 60.0;  // file: per minute
        vehicle.RVentCutOff = line.Real(chk_key::RVentCutOff);
    }
    vehicle.RListLast = line.Byte(chk_key::Size);
    if (vehicle.RListLast > RListLastRow) {
        LoadStop& stop = line.Record(LoadRListTooLarge, chk_key::Size);
        stop.Number = vehicle.RListLast;
        stop.Limit = RListLastRow;
        return;
    }
    TextFile& file = line.File();
    line.BeginTable(ChkTable::ResistorList);
    const int rows = vehicle.RListLast + 1;
    for (int k = 0; k < rows; ++k) {
        line.NoteTableRow(k + 1, rows);
        RListEntry& row = vehicle.RList[static_cast<std::size_t>(k)];
        row.RelayCode = LowByte(file.ReadWholeToken());
        row.Resistance = file.ReadRealToken();
        row.Branches = LowByte(file.ReadWholeToken());
        row.SeriesMotors = LowByte(file.ReadWholeToken());
        row.AutoStep = LowByte(file.ReadWholeToken());
        file.SkipLine();
    }
    line.EndTable();
}
