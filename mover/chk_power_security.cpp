// Power-supply and security sections of the characteristics file: "Light:",
// "Security:", "Clima:" and "Power:", and the shared power-source block reader.
#include <cstdint>
#include <string>

#include "mover/chk_keywords.h"
#include "mover/chk_line.h"
#include "mover/chk_sections.h"
#include "mover/mover.h"

std::uint8_t PowerSourceFromText(const std::string& text) { return KeywordCode(PowerSourceKeywords, text); }
std::uint8_t PowerTypeFromText(const std::string& text) { return KeywordCode(PowerKindKeywords, text); }
std::uint8_t EngineTypeFromText(const std::string& text) { return KeywordCode(EngineKeywords, text); }

// Reads the members of the block's own source kind, then (except for a
// heater, an internal source and a cable carrying steam) the voltage, current
// and internal resistance. The current-collector keys carry no prefix, so
// every collector block on one line shares them.
void ReadPowerSource(ChkLine& line, const std::string& prefix, PowerSourceParams& block) {
    switch (block.SupplyKind) {
        case SourceNotDefined:
        case SourceInternal:
            block.PowerType = line.Keyword(prefix + "PowerType=", PowerKindKeywords);
            break;
        case SourceTransducer:
            block.TransducerInputV = line.StrictReal(prefix + "TransducerInputV=");
            break;
        case SourceGenerator:
            block.GeneratorEngine = line.Keyword(prefix + "GeneratorEngine=", EngineKeywords);
            break;
        case SourceAccu:
            block.Cap = line.Real(prefix + "Cap=");
            block.RS = line.Keyword(prefix + "RS=", PowerSourceKeywords);
            break;
        case SourceCurrentCollector:
            block.CollectorsNo = line.StrictByte("CollectorsNo=");
            block.MinH = line.StrictReal("MinH=");
            block.MaxH = line.StrictReal("MaxH=");
            block.CSW = line.StrictReal("CSW=");
            break;
        case SourcePowerCable:
            block.PowerTrans = line.Keyword(prefix + "PowerTrans=", PowerKindKeywords);
            if (block.PowerTrans == PowerSteam) block.SteamPress = line.Real(prefix + "SteamPress=");
            break;
        default:  // a heater has no members of its own
            break;
    }

    const bool noElectricValues = block.SupplyKind == SourceHeater || block.SupplyKind == SourceInternal ||
                                  (block.SupplyKind == SourcePowerCable && block.PowerTrans == PowerSteam);
    if (noElectricValues) return;
    block.MaxVoltage = line.StrictReal(prefix + "MaxVoltage=");
    block.MaxCurrent = line.Real(prefix + "MaxCurrent=");
    block.IntR = line.Real(prefix + "IntR=");
}

void ReadPowerSource(const std::string& text, const std::string& prefix, PowerSourceParams& block) {
    ReadRecord scratch;  // a block read on its own records nowhere but in LoadErrorCode
    TextFile none;
    ChkLine line(text, 1, none, scratch);
    line.BeginSection(ChkSection::Power, "");
    ReadPowerSource(line, prefix, block);
}

namespace {

// The key that names a block's kind makes its strict keys needed.
void NeedFor(ChkLine& line, const std::string& key, std::uint8_t kind) {
    line.Need(kind == SourceNotDefined ? NeedKind::UnknownSupply : NeedKind::ForValue, key);
}

// A supply with an alternative, as "Light:" and "Clima:" describe them: the
// main block from mainKey with mainPrefix, and only when the main block is
// named, the alternative block from altKey with altPrefix.
void ReadSupplyPair(ChkLine& line, const char* mainKey, const char* mainPrefix, PowerSourceParams& main,
                    const char* altKey, const char* altPrefix, PowerSourceParams& alternative) {
    if (line.Value(mainKey).empty()) {
        main.SupplyKind = SourceNotDefined;
        return;
    }
    main.SupplyKind = line.Keyword(mainKey, PowerSourceKeywords);
    NeedFor(line, mainKey, main.SupplyKind);
    ReadPowerSource(line, mainPrefix, main);

    if (line.Value(altKey).empty()) {
        alternative.SupplyKind = SourceNotDefined;
        return;
    }
    alternative.SupplyKind = line.Keyword(altKey, PowerSourceKeywords);
    NeedFor(line, altKey, alternative.SupplyKind);
    ReadPowerSource(line, altPrefix, alternative);
}

// Security keys whose value is stored only when the key occurs.
void ReadDelayIfPresent(ChkLine& line, const char* key, double& field) {
    if (line.Has(key)) field = line.Real(key);
}

}  // namespace

void ReadLightSection(TMoverParameters& vehicle, ChkLine& line) {
    ReadSupplyPair(line, "Light=", "L", vehicle.LightingSupply, "AlterLight=", "AlterL", vehicle.AltLightingSupply);
}

void ReadClimaSection(TMoverParameters& vehicle, ChkLine& line) {
    ReadSupplyPair(line, "Heating=", "H", vehicle.HeatingSupply, "AlterHeating=", "AlterH", vehicle.AltHeatingSupply);
}

void ReadSecuritySection(TMoverParameters& vehicle, ChkLine& line) {
    SecurityParams& security = vehicle.Security;
    // Flags are only added here; a file never removes one. The value is
    // searched for the two words, so "ActiveCabSignal" gives both.
    const std::string_view aware = line.Value("AwareSystem=");
    const bool active = aware.find("Active") != std::string_view::npos;
    const bool cabSignal = aware.find("CabSignal") != std::string_view::npos;
    if (active) ChangeFlags(security.AwareSystem, AwareActive);
    if (cabSignal) ChangeFlags(security.AwareSystem, AwareCabSignal);
    if (!active && !cabSignal && line.Has("AwareSystem=")) {
        line.Warn(line.Text().find("AwareSystem=") + 12,
                  "AwareSystem= names neither Active nor CabSignal (exactly so written): no device is set");
    }
    ReadDelayIfPresent(line, "AwareDelay=", security.AwareDelay);
    ReadDelayIfPresent(line, "SoundSignalDelay=", security.SoundSignalDelay);
    ReadDelayIfPresent(line, "EmergencyBrakeDelay=", security.EmergencyBrakeDelay);
}

void ReadPowerSection(TMoverParameters& vehicle, ChkLine& line) {
    PowerSourceParams& engine = vehicle.EngineSupply;
    if (line.Value("EnginePower=").empty()) {
        engine.SupplyKind = SourceNotDefined;
    } else {
        engine.SupplyKind = line.Keyword("EnginePower=", PowerSourceKeywords);
        NeedFor(line, "EnginePower=", engine.SupplyKind);
        ReadPowerSource(line, "", engine);
        // A generator turned by the vehicle's own wheels cannot feed its engine.
        if (engine.SupplyKind == SourceGenerator && engine.GeneratorEngine == EngineWheelsDriven) {
            line.Record(LoadBadSupplyOrMass, "GeneratorEngine=");
        }
    }

    // A vehicle with its own engine supply feeds its systems internally.
    if (engine.SupplyKind != SourceNotDefined) {
        vehicle.SystemSupply.SupplyKind = SourceInternal;
        return;
    }
    if (line.Value("SystemPower=").empty()) {
        vehicle.SystemSupply.SupplyKind = SourceNotDefined;
        return;
    }
    vehicle.SystemSupply.SupplyKind = line.Keyword("SystemPower=", PowerSourceKeywords);
    NeedFor(line, "SystemPower=", vehicle.SystemSupply.SupplyKind);
    ReadPowerSource(line, "", vehicle.SystemSupply);
}
