// Drive sections of the characteristics file: "Engine:" with the
// transmission, "MotorParamTable:" with the traction-motor table, "Circuit:"
// with the current thresholds, and "RList:" with the ventilator and the
// starting-resistor list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mover/chk_sections.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

std::uint8_t DynamicBrakeFromText(const std::string& text) {
    if (text == "Passive") return DynamicBrakePassive;
    if (text == "Switch") return DynamicBrakeSwitch;
    if (text == "Reversal") return DynamicBrakeReversal;
    if (text == "Automatic") return DynamicBrakeAutomatic;
    return DynamicBrakeNone;
}

std::uint8_t RVentFromText(const std::string& text) {
    if (text == "Automatic") return RVentAutomatic;
    if (text == "Yes") return RVentYes;
    return RVentNone;
}

// Table whole numbers keep their low eight bits.
std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// "Trans=" driving:driven. The driven number is the text after the first
// ":" (the whole value without one), the driving number the text before it
// (none without one). Ratio = driven / driving, or 1 when driving is 0; an
// empty value keeps the ratio.
void ReadTransmission(TMoverParameters& vehicle, const std::string& line) {
    const std::string value = KeyValue(line, "Trans=");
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

void ReadEngineSection(TMoverParameters& vehicle, const std::string& line) {
    vehicle.EngineType = EngineTypeFromText(KeyValue(line, "EngineType="));
    switch (vehicle.EngineType) {
        case EngineDumb:
            vehicle.Ftmax = StrictTextToReal(KeyValue(line, "Ftmax="));
            break;
        case EngineWheelsDriven:
            ReadTransmission(vehicle, line);
            vehicle.Ftmax = StrictTextToReal(KeyValue(line, "Ftmax="));
            break;
        case EngineElectricSeriesMotor:
            vehicle.Volt = TextToReal(KeyValue(line, "Volt="));
            ReadTransmission(vehicle, line);
            vehicle.WindingRes = TextToReal(KeyValue(line, "WindingRes="));
            if (vehicle.WindingRes == 0.0) vehicle.WindingRes = 0.01;
            vehicle.nmax = StrictTextToReal(KeyValue(line, "nmax=")) / 60.0;  // file: per minute
            vehicle.DynamicBrakeType = DynamicBrakeFromText(KeyValue(line, "DynamicBrakeType="));
            break;
        default:  // no engine, or one the model cannot drive
            LoadErrorCode = LoadBadEngine;
            break;
    }
}

// One row per secondary position 0..SCPN: index, TorqueCoef, TorqueSatCurrent,
// EmfCoef, EmfSatCurrent and, with automatic relaying, AutoStep followed by a
// skip to the next line. A row whose index is not its position records -2
// and is stored at its position all the same. Rows past the last one the
// record holds are consumed and dropped (the "Cntrl." line has rejected such
// an SCPN already).
void ReadMotorParamTableSection(TMoverParameters& vehicle, const std::string&, TextFile& file) {
    if (vehicle.EngineType != EngineElectricSeriesMotor) {
        LoadErrorCode = LoadMotorTableNotSeries;
        return;
    }
    for (int k = 0; k <= vehicle.SCPN; ++k) {
        const std::int32_t index = file.ReadWholeToken();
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
        if (index != k) LoadErrorCode = LoadMotorRowIndex;
    }
}

void ReadCircuitSection(TMoverParameters& vehicle, const std::string& line) {
    vehicle.CircuitRes = TextToReal(KeyValue(line, "CircuitRes="));
    vehicle.IminLo = StrictTextToInt(KeyValue(line, "IminLo="));
    vehicle.IminHi = TextToInt(KeyValue(line, "IminHi="));
    vehicle.ImaxLo = StrictTextToInt(KeyValue(line, "ImaxLo="));
    vehicle.ImaxHi = TextToInt(KeyValue(line, "ImaxHi="));
    // The low thresholds are in force after loading.
    vehicle.IminSelected = vehicle.IminLo;
    vehicle.ImaxSelected = vehicle.ImaxLo;
}

// Ventilator keys, then one row per main position 0..Size: RelayCode,
// Resistance, Branches, SeriesMotors, AutoStep, each row ending its line.
void ReadRListSection(TMoverParameters& vehicle, const std::string& line, TextFile& file) {
    vehicle.RVent = RVentFromText(KeyValue(line, "RVent="));
    if (vehicle.RVent > RVentNone) {
        vehicle.RVentnmax = StrictTextToReal(KeyValue(line, "RVentnmax=")) / 60.0;  // file: per minute
        vehicle.RVentCutOff = TextToReal(KeyValue(line, "RVentCutOff="));
    }
    vehicle.RListLast = TextToByte(KeyValue(line, "Size="));
    if (vehicle.RListLast > RListLastRow) {
        LoadErrorCode = LoadRListTooLarge;
        return;
    }
    for (int k = 0; k <= vehicle.RListLast; ++k) {
        RListEntry& row = vehicle.RList[static_cast<std::size_t>(k)];
        row.RelayCode = LowByte(file.ReadWholeToken());
        row.Resistance = file.ReadRealToken();
        row.Branches = LowByte(file.ReadWholeToken());
        row.SeriesMotors = LowByte(file.ReadWholeToken());
        row.AutoStep = LowByte(file.ReadWholeToken());
        file.SkipLine();
    }
}
