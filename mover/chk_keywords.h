// The keyword tables of the characteristics file: every word a key may take
// and the byte code it stands for. The reader turns words into codes with
// them, the messages and the record dump turn codes back into words, so each
// table exists once. Comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mover/mover.h"

/// One word of a keyword table and its code.
struct Keyword {
    std::string_view Word;
    std::uint8_t Code = 0;
};

/// A key's keywords and the code of anything else (an empty value included).
struct KeywordTable {
    std::string_view Name;             ///< what the words name ("brake system")
    std::span<const Keyword> Words;    ///< in the order the file format lists them
    std::uint8_t Otherwise = 0;        ///< code of a word outside the table
};

namespace keyword_words {
inline constexpr Keyword Category[] = {{"train", CategoryTrain}, {"road", CategoryRoad}, {"unimog", CategoryUnimog},
                                       {"ship", CategoryShip},   {"airplane", CategoryAirplane}};
inline constexpr Keyword Engine[] = {{"Dumb", EngineDumb},
                                     {"WheelsDriven", EngineWheelsDriven},
                                     {"ElectricSeriesMotor", EngineElectricSeriesMotor},
                                     {"DieselEngine", EngineDieselEngine},
                                     {"SteamEngine", EngineSteamEngine}};
inline constexpr Keyword PowerSource[] = {{"Internal", SourceInternal},
                                          {"Transducer", SourceTransducer},
                                          {"Generator", SourceGenerator},
                                          {"Accu", SourceAccu},
                                          {"CurrentCollector", SourceCurrentCollector},
                                          {"PowerCable", SourcePowerCable},
                                          {"Heater", SourceHeater}};
inline constexpr Keyword PowerKind[] = {
    {"BioPower", PowerBio}, {"MechPower", PowerMech}, {"ElectricPower", PowerElectric}, {"SteamPower", PowerSteam}};
inline constexpr Keyword BrakeSystem[] = {{"Pneumatic", BrakeSystemPneumatic},
                                          {"ElectroPneumatic", BrakeSystemElectroPneumatic}};
inline constexpr Keyword BrakeType[] = {
    {"Oerlikon", BrakeTypeOerlikon}, {"Knorr", BrakeTypeKnorr}, {"WeLu", BrakeTypeWeLu}};
inline constexpr Keyword LocalBrake[] = {
    {"ManualBrake", LocalBrakeManual}, {"PneumaticBrake", LocalBrakePneumatic}, {"HydraulicBrake", LocalBrakeHydraulic}};
inline constexpr Keyword Asb[] = {{"Manual", AsbManual}, {"Automatic", AsbAutomatic}};
inline constexpr Keyword AutoRelay[] = {{"Optional", AutoRelayOptional}, {"Yes", AutoRelayYes}};
inline constexpr Keyword CoupledCtrl[] = {{"Yes", CoupledCtrlYes}};
inline constexpr Keyword Coupler[] = {{"Automatic", CouplerAutomatic}, {"Screw", CouplerScrew}, {"Chain", CouplerChain},
                                      {"Bare", CouplerBare},           {"Articulated", CouplerArticulated}};
inline constexpr Keyword DynamicBrake[] = {{"Passive", DynamicBrakePassive},
                                           {"Switch", DynamicBrakeSwitch},
                                           {"Reversal", DynamicBrakeReversal},
                                           {"Automatic", DynamicBrakeAutomatic}};
inline constexpr Keyword RVent[] = {{"Automatic", RVentAutomatic}, {"Yes", RVentYes}};
inline constexpr Keyword Bearing[] = {{"Roll", BearingRoll}};
}  // namespace keyword_words

inline constexpr KeywordTable CategoryKeywords{"category", keyword_words::Category, 0};
inline constexpr KeywordTable EngineKeywords{"engine kind", keyword_words::Engine, EngineNone};
inline constexpr KeywordTable PowerSourceKeywords{"power-source kind", keyword_words::PowerSource, SourceNotDefined};
inline constexpr KeywordTable PowerKindKeywords{"power kind", keyword_words::PowerKind, PowerNone};
inline constexpr KeywordTable BrakeSystemKeywords{"brake system", keyword_words::BrakeSystem, BrakeSystemNone};
inline constexpr KeywordTable BrakeTypeKeywords{"brake type", keyword_words::BrakeType, BrakeTypeNone};
inline constexpr KeywordTable LocalBrakeKeywords{"local brake", keyword_words::LocalBrake, LocalBrakeNone};
/// ASB: a word outside the table leaves the field as it was (the code below is never stored).
inline constexpr KeywordTable AsbKeywords{"ASB", keyword_words::Asb, AsbNone};
inline constexpr KeywordTable AutoRelayKeywords{"automatic relay", keyword_words::AutoRelay, AutoRelayNo};
inline constexpr KeywordTable CoupledCtrlKeywords{"coupled control", keyword_words::CoupledCtrl, CoupledCtrlNo};
inline constexpr KeywordTable CouplerKeywords{"coupler kind", keyword_words::Coupler, CouplerNone};
inline constexpr KeywordTable DynamicBrakeKeywords{"dynamic-brake kind", keyword_words::DynamicBrake, DynamicBrakeNone};
inline constexpr KeywordTable RVentKeywords{"ventilator kind", keyword_words::RVent, RVentNone};
inline constexpr KeywordTable BearingKeywords{"bearing kind", keyword_words::Bearing, BearingPlain};

/// The code of word in table; nothing when the word is not one of its keywords.
std::optional<std::uint8_t> FindKeyword(const KeywordTable& table, std::string_view word);
/// The code of word in table, or the table's code for anything else.
std::uint8_t KeywordCode(const KeywordTable& table, std::string_view word);
/// The first word of table with that code; empty when none has it.
std::string_view KeywordWord(const KeywordTable& table, std::uint8_t code);
/// The table's words separated by ", ", for messages.
std::string KeywordList(const KeywordTable& table);
