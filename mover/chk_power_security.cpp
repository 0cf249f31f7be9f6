// Power-supply and security sections of the characteristics file: "Light:",
// "Security:", "Clima:" and "Power:", and the shared power-source block reader.
#include <cstdint>
#include <string>
#include <string_view>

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
void ReadPowerSource(ChkLine& line, std::string_view prefix, PowerSourceParams& block) {
    switch (block.SupplyKind) {
        case SourceNotDefined:
        case SourceInternal:
            block.PowerType = line.Keyword(ChkKey(prefix, chk_key::PowerType), PowerKindKeywords);
            break;
        case SourceTransducer:
            block.TransducerInputV = line.StrictReal(ChkKey(prefix, chk_key::TransducerInputV));
            break;
        case SourceGenerator:
            block.GeneratorEngine = line.Keyword(ChkKey(prefix, chk_key::GeneratorEngine), EngineKeywords);
            break;
        case SourceAccu:
            block.Cap = line.Real(ChkKey(prefix, chk_key::Cap));
            block.RS = line.Keyword(ChkKey(prefix, chk_key::RS), PowerSourceKeywords);
            break;
        case SourceCurrentCollector:
            block.CollectorsNo = line.StrictByte(chk_key::CollectorsNo);
            block.MinH = line.StrictReal(chk_key::MinH);
            block.MaxH = line.StrictReal(chk_key::MaxH);
            block.CSW = line.StrictReal(chk_key::CSW);
            break;
        case SourcePowerCable:
            block.PowerTrans = line.Keyword(ChkKey(prefix, chk_key::PowerTrans), PowerKindKeywords);
            if (block.PowerTrans == PowerSteam) block.SteamPress = line.Real(ChkKey(prefix, chk_key::SteamPress));
            break;
        default:  // a heater has no members of its own
            break;
    }

    const bool noElectricValues = block.SupplyKind == SourceHeater || block.SupplyKind == SourceInternal ||
                                  (block.SupplyKind == SourcePowerCable && block.PowerTrans == PowerSteam);
    if (noElectricValues) return;
    block.MaxVoltage = line.StrictReal(ChkKey(prefix, chk_key::MaxVoltage));
    block.MaxCurrent = line.Real(ChkKey(prefix, chk_key::MaxCurrent));
    block.IntR = line.Real(ChkKey(prefix, chk_key::IntR));
}

void ReadPowerSource(const std::string& text, const std::string& prefix, PowerSourceParams& block) {
    ReadRecord scratch;  // a block read on its own records nowhere but in LoadErrorCode
    TextFile none;
    ChkLine line(text, 1, none, scratch);
    line.BeginSection(ChkSection::Power, std::string_view());
    ReadPowerSource(line, prefix, block);
}

namespace {

// The key that names a block's kind makes its strict keys needed.
void NeedFor(ChkLine& line, std::string_view key, std::uint8_t kind) {
    line.Need(kind == SourceNotDefined ? NeedKind::UnknownSupply : NeedKind::ForValue, key);
}

// A supply with an alternative, as "Light:" and "Clima:" describe them: the
// main block from mainKey with mainPrefix, and only when the main block is
// named, the alternative block from altKey with altPrefix.
void ReadSupplyPair(ChkLine& line, std::string_view mainKey, std::string_view mainPrefix, PowerSourceParams& main,
                    std::string_view altKey, std::string_view altPrefix, PowerSourceParams& alternative) {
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
void ReadDelayIfPresent(ChkLine& line, std::string_view key, double& field) {
    if (line.Has(key)) field = line.Real(key);
}

}  // namespace

void ReadLightSection(TMoverParameters& vehicle, ChkLine& line) {
    ReadSupplyPair(line, chk_key::Light, chk_prefix::Light, vehicle.LightingSupply, chk_key::AlterLight,
                   chk_prefix::AlterLight, vehicle.AltLightingSupply);
}

void ReadClimaSection(TMoverParameters& vehicle, ChkLine& line) {
    ReadSupplyPair(line, chk_key::Heating, chk_prefix::Heating, vehicle.HeatingSupply, chk_key::AlterHeating,
                   chk_prefix::AlterHeating, vehicle.AltHeatingSupply);
}

void ReadSecuritySection(TMoverParameters& vehicle, ChkLine& line) {
    SecurityParams& security = vehicle.Security;
    // Flags are only added here; a file never removes one. The value is
    // searched for each device's word, so "ActiveCabSignal" gives both.
    const std::string_view aware = line.Value(chk_key::AwareSystem);
    std::string words;
    bool named = false;
    for (const Keyword& device : AwareSystemKeywords.Words) {
        words += (words.empty() ? "neither " : " nor ") + std::string(device.Word);
        if (aware.find(device.Word) == std::string_view::npos) continue;
        ChangeFlags(security.AwareSystem, device.Code);
        named = true;
    }
    if (!named && line.Has(chk_key::AwareSystem)) {
        line.Warn(line.ValueOffset(chk_key::AwareSystem),
                  std::string(chk_key::AwareSystem) + " names " + words + " (exactly so written): no device is set");
    }
    ReadDelayIfPresent(line, chk_key::AwareDelay, security.AwareDelay);
    ReadDelayIfPresent(line, chk_key::SoundSignalDelay, security.SoundSignalDelay);
    ReadDelayIfPresent(line, chk_key::EmergencyBrakeDelay, security.EmergencyBrakeDelay);
}

void ReadPowerSection(TMoverParameters& vehicle, ChkLine& line) {
    PowerSourceParams& engine = vehicle.EngineSupply;
    if (line.Value(chk_key::EnginePower).empty()) {
        engine.SupplyKind = SourceNotDefined;
    } else {
        engine.SupplyKind = line.Keyword(chk_key::EnginePower, PowerSourceKeywords);
        NeedFor(line, chk_key::EnginePower, engine.SupplyKind);
        ReadPowerSource(line, "", engine);
        // A generator turned by the vehicle's own wheels cannot feed its engine.
        if (engine.SupplyKind == SourceGenerator && engine.GeneratorEngine == EngineWheelsDriven) {
            line.Record(LoadBadSupplyOrMass, chk_key::GeneratorEngine);
        }
    }

    // A vehicle with its own engine supply feeds its systems internally.
    if (engine.SupplyKind != SourceNotDefined) {
        vehicle.SystemSupply.SupplyKind = SourceInternal;
        return;
    }
    if (line.Value(chk_key::SystemPower).empty()) {
        vehicle.SystemSupply.SupplyKind = SourceNotDefined;
        return;
    }
    vehicle.SystemSupply.SupplyKind = line.Keyword(chk_key::SystemPower, PowerSourceKeywords);
    NeedFor(line, chk_key::SystemPower, vehicle.SystemSupply.SupplyKind);
    ReadPowerSource(line, "", vehicle.SystemSupply);
}
