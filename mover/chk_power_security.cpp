// Power-supply and security sections of the characteristics file: "Light:",
// "Security:", "Clima:" and "Power:", the shared power-source block reader and
// the keyword tables of source kinds, power kinds and engine kinds.
#include <cstdint>
#include <string>

#include "mover/chk_sections.h"
#include "mover/mover.h"

std::uint8_t PowerSourceFromText(const std::string& text) {
    if (text == "Internal") return SourceInternal;
    if (text == "Transducer") return SourceTransducer;
    if (text == "Generator") return SourceGenerator;
    if (text == "Accu") return SourceAccu;
    if (text == "CurrentCollector") return SourceCurrentCollector;
    if (text == "PowerCable") return SourcePowerCable;
    if (text == "Heater") return SourceHeater;
    return SourceNotDefined;
}

std::uint8_t PowerTypeFromText(const std::string& text) {
    if (text == "BioPower") return PowerBio;
    if (text == "MechPower") return PowerMech;
    if (text == "ElectricPower") return PowerElectric;
    if (text == "SteamPower") return PowerSteam;
    return PowerNone;
}

std::uint8_t EngineTypeFromText(const std::string& text) {
    if (text == "Dumb") return EngineDumb;
    if (text == "WheelsDriven") return EngineWheelsDriven;
    if (text == "ElectricSeriesMotor") return EngineElectricSeriesMotor;
    if (text == "DieselEngine") return EngineDieselEngine;
    if (text == "SteamEngine") return EngineSteamEngine;
    return EngineNone;
}

// Reads the members of the block's own source kind, then (except for a
// heater, an internal source and a cable carrying steam) the voltage, current
// and internal resistance. The current-collector keys carry no prefix, so
// every collector block on one line shares them.
void ReadPowerSource(const std::string& line, const std::string& prefix, PowerSourceParams& block) {
    switch (block.SupplyKind) {
        case SourceNotDefined:
        case SourceInternal:
            block.PowerType = PowerTypeFromText(KeyValue(line, prefix + "PowerType="));
            break;
        case SourceTransducer:
            block.TransducerInputV = StrictTextToReal(KeyValue(line, prefix + "TransducerInputV="));
            break;
        case SourceGenerator:
            block.GeneratorEngine = EngineTypeFromText(KeyValue(line, prefix + "GeneratorEngine="));
            break;
        case SourceAccu:
            block.Cap = TextToReal(KeyValue(line, prefix + "Cap="));
            block.RS = PowerSourceFromText(KeyValue(line, prefix + "RS="));
            break;
        case SourceCurrentCollector:
            block.CollectorsNo = StrictTextToByte(KeyValue(line, "CollectorsNo="));
            block.MinH = StrictTextToReal(KeyValue(line, "MinH="));
            block.MaxH = StrictTextToReal(KeyValue(line, "MaxH="));
            block.CSW = StrictTextToReal(KeyValue(line, "CSW="));
            break;
        case SourcePowerCable:
            block.PowerTrans = PowerTypeFromText(KeyValue(line, prefix + "PowerTrans="));
            if (block.PowerTrans == PowerSteam) {
                block.SteamPress = TextToReal(KeyValue(line, prefix + "SteamPress="));
            }
            break;
        default:  // a heater has no members of its own
            break;
    }

    const bool noElectricValues = block.SupplyKind == SourceHeater || block.SupplyKind == SourceInternal ||
                                  (block.SupplyKind == SourcePowerCable && block.PowerTrans == PowerSteam);
    if (noElectricValues) return;
    block.MaxVoltage = StrictTextToReal(KeyValue(line, prefix + "MaxVoltage="));
    block.MaxCurrent = TextToReal(KeyValue(line, prefix + "MaxCurrent="));
    block.IntR = TextToReal(KeyValue(line, prefix + "IntR="));
}

namespace {

// A supply with an alternative, as "Light:" and "Clima:" describe them: the
// main block from mainKey with mainPrefix, and only when the main block is
// named, the alternative block from altKey with altPrefix.
void ReadSupplyPair(const std::string& line, const char* mainKey, const char* mainPrefix, PowerSourceParams& main,
                    const char* altKey, const char* altPrefix, PowerSourceParams& alternative) {
    const std::string kind = KeyValue(line, mainKey);
    if (kind.empty()) {
        main.SupplyKind = SourceNotDefined;
        return;
    }
    main.SupplyKind = PowerSourceFromText(kind);
    ReadPowerSource(line, mainPrefix, main);

    const std::string altKind = KeyValue(line, altKey);
    if (altKind.empty()) {
        alternative.SupplyKind = SourceNotDefined;
        return;
    }
    alternative.SupplyKind = PowerSourceFromText(altKind);
    ReadPowerSource(line, altPrefix, alternative);
}

// Security keys whose value is stored only when the key occurs.
void ReadDelayIfPresent(const std::string& line, const char* key, double& field) {
    if (HasKey(line, key)) field = TextToReal(KeyValue(line, key));
}

}  // namespace

void ReadLightSection(TMoverParameters& vehicle, const std::string& line) {
    ReadSupplyPair(line, "Light=", "L", vehicle.LightingSupply, "AlterLight=", "AlterL", vehicle.AltLightingSupply);
}

void ReadClimaSection(TMoverParameters& vehicle, const std::string& line) {
    ReadSupplyPair(line, "Heating=", "H", vehicle.HeatingSupply, "AlterHeating=", "AlterH", vehicle.AltHeatingSupply);
}

void ReadSecuritySection(TMoverParameters& vehicle, const std::string& line) {
    SecurityParams& security = vehicle.Security;
    // Flags are only added here; a file never removes one.
    const std::string aware = KeyValue(line, "AwareSystem=");
    if (aware.find("Active") != std::string::npos) ChangeFlags(security.AwareSystem, AwareActive);
    if (aware.find("CabSignal") != std::string::npos) ChangeFlags(security.AwareSystem, AwareCabSignal);
    ReadDelayIfPresent(line, "AwareDelay=", security.AwareDelay);
    ReadDelayIfPresent(line, "SoundSignalDelay=", security.SoundSignalDelay);
    ReadDelayIfPresent(line, "EmergencyBrakeDelay=", security.EmergencyBrakeDelay);
}

void ReadPowerSection(TMoverParameters& vehicle, const std::string& line) {
    PowerSourceParams& engine = vehicle.EngineSupply;
    const std::string engineKind = KeyValue(line, "EnginePower=");
    if (engineKind.empty()) {
        engine.SupplyKind = SourceNotDefined;
    } else {
        engine.SupplyKind = PowerSourceFromText(engineKind);
        ReadPowerSource(line, "", engine);
        // A generator turned by the vehicle's own wheels cannot feed its engine.
        if (engine.SupplyKind == SourceGenerator && engine.GeneratorEngine == EngineWheelsDriven) {
            LoadErrorCode = LoadBadSupplyOrMass;
        }
    }

    // A vehicle with its own engine supply feeds its systems internally.
    if (engine.SupplyKind != SourceNotDefined) {
        vehicle.SystemSupply.SupplyKind = SourceInternal;
        return;
    }
    const std::string systemKind = KeyValue(line, "SystemPower=");
    if (systemKind.empty()) {
        vehicle.SystemSupply.SupplyKind = SourceNotDefined;
        return;
    }
    vehicle.SystemSupply.SupplyKind = PowerSourceFromText(systemKind);
    ReadPowerSource(line, "", vehicle.SystemSupply);
}
