// The words of the characteristics file, each written once: the section
// markers, the keys, the characters a key is made of, and the keyword tables
// (every word a key may take and the byte code it stands for). The reader
// looks them up, the messages name them, and the record dump turns codes back
// into words with the same tables. Comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mover/mover.h"

/// The section markers, as a line holds them (chk_sections.h binds each to
/// its section and step).
namespace chk_marker {
inline constexpr std::string_view Param = "Param.";
inline constexpr std::string_view Load = "Load:";
inline constexpr std::string_view Dimensions = "Dimensions:";
inline constexpr std::string_view Wheels = "Wheels:";
inline constexpr std::string_view Brake = "Brake:";
inline constexpr std::string_view BuffCoupl = "BuffCoupl.";
inline constexpr std::string_view BuffCoupl1 = "BuffCoupl1.";
inline constexpr std::string_view BuffCoupl2 = "BuffCoupl2.";
inline constexpr std::string_view Cntrl = "Cntrl.";
inline constexpr std::string_view Light = "Light:";
inline constexpr std::string_view Security = "Security:";
inline constexpr std::string_view Clima = "Clima:";
inline constexpr std::string_view Power = "Power:";
inline constexpr std::string_view Engine = "Engine:";
inline constexpr std::string_view MotorParamTable = "MotorParamTable:";
inline constexpr std::string_view Circuit = "Circuit:";
inline constexpr std::string_view RList = "RList:";
}  // namespace chk_marker

/// The keys, written with their "=" as the file writes them.
namespace chk_key {
// "Param."
inline constexpr std::string_view Category = "Category=";
inline constexpr std::string_view M = "M=";
inline constexpr std::string_view Vmax = "Vmax=";
inline constexpr std::string_view PWR = "PWR=";
inline constexpr std::string_view HeatingP = "HeatingP=";
inline constexpr std::string_view LightP = "LightP=";
inline constexpr std::string_view SandCap = "SandCap=";
// "Dimensions:"
inline constexpr std::string_view L = "L=";
inline constexpr std::string_view H = "H=";
inline constexpr std::string_view W = "W=";
inline constexpr std::string_view Cx = "Cx=";
// "Load:"
inline constexpr std::string_view LoadAccepted = "LoadAccepted=";
inline constexpr std::string_view MaxLoad = "MaxLoad=";
inline constexpr std::string_view LoadQ = "LoadQ=";
inline constexpr std::string_view OverLoadFactor = "OverLoadFactor=";
inline constexpr std::string_view LoadSpeed = "LoadSpeed=";
inline constexpr std::string_view UnLoadSpeed = "UnLoadSpeed=";
// "Wheels:"
inline constexpr std::string_view D = "D=";
inline constexpr std::string_view Tw = "Tw=";
inline constexpr std::string_view AIM = "AIM=";
inline constexpr std::string_view Axle = "Axle=";
inline constexpr std::string_view BearingType = "BearingType=";
inline constexpr std::string_view Ad = "Ad=";
inline constexpr std::string_view Bd = "Bd=";
// "Brake:"
inline constexpr std::string_view BrakeType = "BrakeType=";
inline constexpr std::string_view NBpA = "NBpA=";
inline constexpr std::string_view MBF = "MBF=";
inline constexpr std::string_view MaxBP = "MaxBP=";
inline constexpr std::string_view BCN = "BCN=";
inline constexpr std::string_view BCR = "BCR=";
inline constexpr std::string_view BCD = "BCD=";
inline constexpr std::string_view BCM = "BCM=";
inline constexpr std::string_view HiPP = "HiPP=";
inline constexpr std::string_view LoPP = "LoPP=";
inline constexpr std::string_view Vv = "Vv=";
inline constexpr std::string_view MinCP = "MinCP=";
inline constexpr std::string_view MaxCP = "MaxCP=";
inline constexpr std::string_view CompressorSpeed = "CompressorSpeed=";
// "BuffCoupl.", "BuffCoupl1.", "BuffCoupl2."
inline constexpr std::string_view CType = "CType=";
inline constexpr std::string_view kC = "kC=";
inline constexpr std::string_view DmaxC = "DmaxC=";
inline constexpr std::string_view FmaxC = "FmaxC=";
inline constexpr std::string_view kB = "kB=";
inline constexpr std::string_view DmaxB = "DmaxB=";
inline constexpr std::string_view FmaxB = "FmaxB=";
inline constexpr std::string_view beta = "beta=";
// "Cntrl."
inline constexpr std::string_view BrakeSystem = "BrakeSystem=";
inline constexpr std::string_view BCPN = "BCPN=";
/// BDelay1= to BDelay4=, the delays of BDelay[1] to BDelay[4].
inline constexpr std::string_view BDelay[] = {"BDelay1=", "BDelay2=", "BDelay3=", "BDelay4="};
inline constexpr std::string_view ASB = "ASB=";
inline constexpr std::string_view LocalBrake = "LocalBrake=";
inline constexpr std::string_view MCPN = "MCPN=";
inline constexpr std::string_view SCPN = "SCPN=";
inline constexpr std::string_view AutoRelay = "AutoRelay=";
inline constexpr std::string_view CoupledCtrl = "CoupledCtrl=";
inline constexpr std::string_view IniCDelay = "IniCDelay=";
inline constexpr std::string_view SCDelay = "SCDelay=";
// "Light:" and "Clima:": the kind of each supply; its block's keys carry a prefix
inline constexpr std::string_view Light = "Light=";
inline constexpr std::string_view AlterLight = "AlterLight=";
inline constexpr std::string_view Heating = "Heating=";
inline constexpr std::string_view AlterHeating = "AlterHeating=";
// A power-source block, after its prefix (none for the "Power:" blocks)
inline constexpr std::string_view PowerType = "PowerType=";
inline constexpr std::string_view TransducerInputV = "TransducerInputV=";
inline constexpr std::string_view GeneratorEngine = "GeneratorEngine=";
inline constexpr std::string_view Cap = "Cap=";
inline constexpr std::string_view RS = "RS=";
inline constexpr std::string_view PowerTrans = "PowerTrans=";
inline constexpr std::string_view SteamPress = "SteamPress=";
inline constexpr std::string_view MaxVoltage = "MaxVoltage=";
inline constexpr std::string_view MaxCurrent = "MaxCurrent=";
inline constexpr std::string_view IntR = "IntR=";
// The current-collector keys, which never carry a prefix
inline constexpr std::string_view CollectorsNo = "CollectorsNo=";
inline constexpr std::string_view MinH = "MinH=";
inline constexpr std::string_view MaxH = "MaxH=";
inline constexpr std::string_view CSW = "CSW=";
// "Security:"
inline constexpr std::string_view AwareSystem = "AwareSystem=";
inline constexpr std::string_view AwareDelay = "AwareDelay=";
inline constexpr std::string_view SoundSignalDelay = "SoundSignalDelay=";
inline constexpr std::string_view EmergencyBrakeDelay = "EmergencyBrakeDelay=";
// "Power:"
inline constexpr std::string_view EnginePower = "EnginePower=";
inline constexpr std::string_view SystemPower = "SystemPower=";
// "Engine:"
inline constexpr std::string_view EngineType = "EngineType=";
inline constexpr std::string_view Ftmax = "Ftmax=";
inline constexpr std::string_view Volt = "Volt=";
inline constexpr std::string_view Trans = "Trans=";
inline constexpr std::string_view WindingRes = "WindingRes=";
inline constexpr std::string_view nmax = "nmax=";
inline constexpr std::string_view DynamicBrakeType = "DynamicBrakeType=";
// "Circuit:"
inline constexpr std::string_view CircuitRes = "CircuitRes=";
inline constexpr std::string_view IminLo = "IminLo=";
inline constexpr std::string_view IminHi = "IminHi=";
inline constexpr std::string_view ImaxLo = "ImaxLo=";
inline constexpr std::string_view ImaxHi = "ImaxHi=";
// "RList:"
inline constexpr std::string_view RVent = "RVent=";
inline constexpr std::string_view RVentnmax = "RVentnmax=";
inline constexpr std::string_view RVentCutOff = "RVentCutOff=";
inline constexpr std::string_view Size = "Size=";
}  // namespace chk_key

/// The prefixes of the power-source blocks of "Light:" and "Clima:".
namespace chk_prefix {
inline constexpr std::string_view Light = "L";
inline constexpr std::string_view AlterLight = "AlterL";
inline constexpr std::string_view Heating = "H";
inline constexpr std::string_view AlterHeating = "AlterH";
}  // namespace chk_prefix

/// Whether c belongs to a key's name: a letter, a digit or "_". A key found
/// right after such a character is the end of a longer key.
constexpr bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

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
/// AwareSystem= sets a flag for each of these words that its value holds
/// anywhere ("ActiveCabSignal" sets both).
inline constexpr Keyword AwareSystem[] = {{"Active", AwareActive}, {"CabSignal", AwareCabSignal}};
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
/// Flags of AwareSystem=, found as parts of its value (0: no device).
inline constexpr KeywordTable AwareSystemKeywords{"alerter device", keyword_words::AwareSystem, 0};

/// The code of word in table; nothing when the word is not one of its keywords.
std::optional<std::uint8_t> FindKeyword(const KeywordTable& table, std::string_view word);
/// The code of word in table, or the table's code for anything else.
std::uint8_t KeywordCode(const KeywordTable& table, std::string_view word);
/// The first word of table with that code; empty when none has it.
std::string_view KeywordWord(const KeywordTable& table, std::uint8_t code);
/// The table's words separated by ", ", for messages.
std::string KeywordList(const KeywordTable& table);
