// Power-supply and security sections: keyword tables, the power-source block
// reader by source kind and prefix, and the "Light:", "Clima:", "Power:" and
// "Security:" sections read from files.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "mover/mover.h"
#include "tests/chk_test_dir.h"

namespace {

// ---------------------------------------------------------------------------
// Keyword tables
// ---------------------------------------------------------------------------

struct KeywordCase {
    const char* table;
    // Pointer to the table function under test, so one loop covers the source, power and engine
    // tables.
    std::uint8_t (*convert)(const std::string&);
    const char* text;
    std::uint8_t expected;
};

// The expected numbers are written out instead of the named constants, so renumbering a constant
// fails here. The zero rows are mostly near misses: a word in the wrong case, with a trailing
// space, a leading tab or an extra letter must not match, since the functions neither trim nor
// compare prefixes.
const KeywordCase kKeywordCases[] = {
    {"source", PowerSourceFromText, "Internal", 1},
    {"source", PowerSourceFromText, "Transducer", 2},
    {"source", PowerSourceFromText, "Generator", 3},
    {"source", PowerSourceFromText, "Accu", 4},
    {"source", PowerSourceFromText, "CurrentCollector", 5},
    {"source", PowerSourceFromText, "PowerCable", 6},
    {"source", PowerSourceFromText, "Heater", 7},
    {"source", PowerSourceFromText, "", 0},
    {"source", PowerSourceFromText, "accu", 0},
    {"source", PowerSourceFromText, "Accu ", 0},
    {"source", PowerSourceFromText, "Currentcollector", 0},
    {"source", PowerSourceFromText, "Battery", 0},
    {"power", PowerTypeFromText, "BioPower", 1},
    {"power", PowerTypeFromText, "MechPower", 2},
    {"power", PowerTypeFromText, "ElectricPower", 3},
    {"power", PowerTypeFromText, "SteamPower", 4},
    {"power", PowerTypeFromText, "", 0},
    {"power", PowerTypeFromText, "electricpower", 0},
    {"power", PowerTypeFromText, "Steam", 0},
    {"engine", EngineTypeFromText, "Dumb", 1},
    {"engine", EngineTypeFromText, "WheelsDriven", 2},
    {"engine", EngineTypeFromText, "ElectricSeriesMotor", 3},
    {"engine", EngineTypeFromText, "DieselEngine", 4},
    {"engine", EngineTypeFromText, "SteamEngine", 5},
    {"engine", EngineTypeFromText, "", 0},
    {"engine", EngineTypeFromText, "dumb", 0},
    {"engine", EngineTypeFromText, "ElectricSeriesMotors", 0},
    {"engine", EngineTypeFromText, "\tDumb", 0},
};

TEST(PowerKeywordTables, ExactCaseSensitiveWordsElseZero) {
    for (const KeywordCase& c : kKeywordCases) {
        SCOPED_TRACE(std::string(c.table) + " table, text \"" + c.text + "\"");
        EXPECT_EQ(c.convert(c.text), c.expected);
    }
}

// ---------------------------------------------------------------------------
// ReadPowerSource on its own
// ---------------------------------------------------------------------------

// A block whose every member holds a marker value, so a member the reader
// must not touch shows up unchanged.
PowerSourceParams MarkedBlock(std::uint8_t kind) {
    // The reals get distinct negative values and the byte codes 99, values that no case expects to
    // be read from its text. A member stored by mistake therefore shows in the comparison.
    PowerSourceParams b;
    b.MaxVoltage = -1.0;
    b.MaxCurrent = -2.0;
    b.IntR = -3.0;
    // SupplyKind is input, not a marker: the reader chooses the keys to look for by it and leaves
    // it alone.
    b.SupplyKind = kind;
    b.PowerType = 99;
    b.TransducerInputV = -4.0;
    b.GeneratorEngine = 99;
    b.Cap = -5.0;
    b.RS = 99;
    b.CollectorsNo = 99;
    b.MinH = -6.0;
    b.MaxH = -7.0;
    b.CSW = -8.0;
    b.PowerTrans = 99;
    b.SteamPress = -9.0;
    return b;
}

// Compares member by member, so a member added to PowerSourceParams must be added here and in
// MarkedBlock or its changes go unnoticed. EXPECT_DOUBLE_EQ allows 4 units in the last place,
// which absorbs rounding differences in values such as 0.1.
void ExpectSameBlock(const PowerSourceParams& actual, const PowerSourceParams& expected) {
    EXPECT_DOUBLE_EQ(actual.MaxVoltage, expected.MaxVoltage);
    EXPECT_DOUBLE_EQ(actual.MaxCurrent, expected.MaxCurrent);
    EXPECT_DOUBLE_EQ(actual.IntR, expected.IntR);
    EXPECT_EQ(actual.SupplyKind, expected.SupplyKind);
    EXPECT_EQ(actual.PowerType, expected.PowerType);
    EXPECT_DOUBLE_EQ(actual.TransducerInputV, expected.TransducerInputV);
    EXPECT_EQ(actual.GeneratorEngine, expected.GeneratorEngine);
    EXPECT_DOUBLE_EQ(actual.Cap, expected.Cap);
    EXPECT_EQ(actual.RS, expected.RS);
    EXPECT_EQ(actual.CollectorsNo, expected.CollectorsNo);
    EXPECT_DOUBLE_EQ(actual.MinH, expected.MinH);
    EXPECT_DOUBLE_EQ(actual.MaxH, expected.MaxH);
    EXPECT_DOUBLE_EQ(actual.CSW, expected.CSW);
    EXPECT_EQ(actual.PowerTrans, expected.PowerTrans);
    EXPECT_DOUBLE_EQ(actual.SteamPress, expected.SteamPress);
}

// Sets all three at once because the reader stores all three whenever it reads the electric keys:
// an absent MaxCurrent or IntR becomes 0 and does not keep its old value. HMaxVoltage=600 alone
// gives 600, 0, 0.
void Electric(PowerSourceParams& b, double maxVoltage, double maxCurrent, double intR) {
    b.MaxVoltage = maxVoltage;
    b.MaxCurrent = maxCurrent;
    b.IntR = intR;
}

struct SourceCase {
    const char* name;
    const char* line;
    const char* prefix;
    std::uint8_t kind;
    std::function<void(PowerSourceParams&)> expect;  ///< turns the marked block into the expected one
    std::int32_t code;
};

// The rows follow one pattern. The kind decides which members are read; members of other kinds
// keep their markers. MaxVoltage, MaxCurrent and IntR are read as well, except for an internal
// source, a steam cable and a heater. MaxVoltage is strict and sets a code when missing, while the
// other two fall back to 0 silently. Each lambda lists just the members that should change.
const SourceCase kSourceCases[] = {
    {"not defined reads the power type and the electric keys",
     "LPowerType=ElectricPower LMaxVoltage=24 LMaxCurrent=10 LIntR=0.1", "L", SourceNotDefined,
     [](PowerSourceParams& b) {
         b.PowerType = PowerElectric;
         Electric(b, 24, 10, 0.1);
     },
     0},
    {"not defined needs the prefixed voltage", "LPowerType=ElectricPower MaxVoltage=24", "L", SourceNotDefined,
     [](PowerSourceParams& b) {
         // The line has MaxVoltage= but the prefix asks for LMaxVoltage=, which is not found: 0 is
         // stored and the code is 1.
         b.PowerType = PowerElectric;
         Electric(b, 0, 0, 0);
     },
     1},
    {"internal reads only the power type", "PowerType=BioPower MaxVoltage=x MaxCurrent=5 IntR=1", "",
     SourceInternal, [](PowerSourceParams& b) { b.PowerType = PowerBio; }, 0},
    {"transducer", "HTransducerInputV=3000 HMaxVoltage=600 HMaxCurrent=40 HIntR=0.5", "H", SourceTransducer,
     [](PowerSourceParams& b) {
         b.TransducerInputV = 3000;
         Electric(b, 600, 40, 0.5);
     },
     0},
    {"transducer input voltage is mandatory", "HMaxVoltage=600", "H", SourceTransducer,
     [](PowerSourceParams& b) {
         b.TransducerInputV = 0;
         Electric(b, 600, 0, 0);
     },
     1},
    {"generator", "LGeneratorEngine=DieselEngine LMaxVoltage=24 LMaxCurrent=10 LIntR=0.1", "L", SourceGenerator,
     [](PowerSourceParams& b) {
         b.GeneratorEngine = EngineDieselEngine;
         Electric(b, 24, 10, 0.1);
     },
     0},
    {"accumulator", "AlterHCap=120 AlterHRS=Generator AlterHMaxVoltage=110", "AlterH", SourceAccu,
     [](PowerSourceParams& b) {
         b.Cap = 120;
         b.RS = SourceGenerator;
         Electric(b, 110, 0, 0);
     },
     0},
    {"accumulator with an unknown recharging source", "Cap=60 RS=Sun MaxVoltage=24", "", SourceAccu,
     [](PowerSourceParams& b) {
         b.Cap = 60;
         // Sun is not a word of the source table, so it stores the not-defined value without
         // setting a code; an unknown word is not an error in itself.
         b.RS = SourceNotDefined;
         Electric(b, 24, 0, 0);
     },
     0},
    {"collector keys carry no prefix", "CollectorsNo=2 MinH=0.5 MaxH=2.3 CSW=0.6 LMaxVoltage=3000", "L",
     SourceCurrentCollector,
     [](PowerSourceParams& b) {
         // The prefix L applies to LMaxVoltage but not to these four keys, so a main and an
         // alternative collector on one line read the same four values.
         b.CollectorsNo = 2;
         b.MinH = 0.5;
         b.MaxH = 2.3;
         b.CSW = 0.6;
         Electric(b, 3000, 0, 0);
     },
     0},
    {"collector needs all four keys", "CollectorsNo=2 MinH=0.5 MaxH=2.3 MaxVoltage=3000", "",
     SourceCurrentCollector,
     [](PowerSourceParams& b) {
         b.CollectorsNo = 2;
         b.MinH = 0.5;
         b.MaxH = 2.3;
         // CSW= is missing: it stores 0 and sets code 1, while the three collector keys present
         // are kept. MaxCurrent and IntR are missing too and set none.
         b.CSW = 0;
         Electric(b, 3000, 0, 0);
     },
     1},
    {"electric cable reads the electric keys, not the steam pressure",
     "PowerTrans=ElectricPower SteamPress=5 MaxVoltage=3000 MaxCurrent=800", "", SourcePowerCable,
     [](PowerSourceParams& b) {
         b.PowerTrans = PowerElectric;
         Electric(b, 3000, 800, 0);
     },
     0},
    {"steam cable reads the pressure and no electric key", "HPowerTrans=SteamPower HSteamPress=0.6 HMaxVoltage=x",
     "H", SourcePowerCable,
     [](PowerSourceParams& b) {
         // HMaxVoltage=x would set code 1 if it were converted; the expected 0 proves that a steam
         // cable skips the electric keys, whose markers stay.
         b.PowerTrans = PowerSteam;
         b.SteamPress = 0.6;
     },
     0},
    {"heater reads nothing", "PowerType=BioPower MaxVoltage=x Cap=5", "", SourceHeater, [](PowerSourceParams&) {},
     0},
    {"failure position of the voltage", "MaxVoltage=12x5 MaxCurrent=3", "", SourceNotDefined,
     [](PowerSourceParams& b) {
         // 12x5 stores 0, not the 12 standing before the x, and the code 3 is the place of the x.
         // The absent PowerType= gives PowerNone with no code, and MaxCurrent after the failure is
         // still read.
         b.PowerType = PowerNone;
         Electric(b, 0, 3, 0);
     },
     3},
    {"alternative key standing first is taken for the main block",
     "AlterLMaxVoltage=110 LMaxVoltage=24 AlterLIntR=0.2 LIntR=0.1", "L", SourceGenerator,
     [](PowerSourceParams& b) {
         // Keys are found by plain substring search, and LMaxVoltage= is part of
         // AlterLMaxVoltage=. The first match wins, so the block gets 110 and 0.2 where 24 and 0.1
         // stand under its own keys. The absent GeneratorEngine= gives EngineNone without a code.
         b.GeneratorEngine = EngineNone;
         Electric(b, 110, 0, 0.2);
     },
     0},
};

// Two equal marked blocks are made; the case's lambda edits one into the expected result and the
// reader works on the other. That checks the members that must change and those that must not in
// one comparison.
TEST(ReadPowerSource, ReadsTheMembersOfItsKindWithPrefix) {
    for (const SourceCase& c : kSourceCases) {
        SCOPED_TRACE(c.name);
        PowerSourceParams block = MarkedBlock(c.kind);
        PowerSourceParams expected = MarkedBlock(c.kind);
        c.expect(expected);
        // Reset for each case because a successful read does not clear the code.
        LoadErrorCode = 0;
        ReadPowerSource(c.line, c.prefix, block);
        ExpectSameBlock(block, expected);
        EXPECT_EQ(LoadErrorCode, c.code);
    }
    // The code is a global, so it is put back for the tests that run later in the same process.
    LoadErrorCode = 0;
}

// A code set by an earlier key or section of the same line must survive a block that reads well.
// Replacing an old code is left to the load as a whole, as SuccessReplacesAnEarlierCode expects.
TEST(ReadPowerSource, SuccessLeavesAnEarlierCode) {
    PowerSourceParams block = MarkedBlock(SourceGenerator);
    LoadErrorCode = 7;
    ReadPowerSource("GeneratorEngine=Dumb MaxVoltage=24", "", block);
    EXPECT_EQ(LoadErrorCode, 7);
    LoadErrorCode = 0;
}

// ---------------------------------------------------------------------------
// Sections read from files
// ---------------------------------------------------------------------------

const SectionCase kLightCases[] = {
    {"generator with every key", "Light: Light=Generator LGeneratorEngine=DieselEngine LMaxVoltage=24 "
                                 "LMaxCurrent=10 LIntR=0.1\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceGenerator);
         EXPECT_EQ(v.LightingSupply.GeneratorEngine, EngineDieselEngine);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxVoltage, 24);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxCurrent, 10);
         EXPECT_DOUBLE_EQ(v.LightingSupply.IntR, 0.1);
         EXPECT_EQ(v.AltLightingSupply.SupplyKind, SourceNotDefined);
     }},
    {"an absent internal resistance stores 0, not the default", "Light: Light=Generator LMaxVoltage=24\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_DOUBLE_EQ(v.LightingSupply.IntR, 0.0);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxCurrent, 0.0);
         EXPECT_DOUBLE_EQ(v.AltLightingSupply.IntR, 0.001);  // not read: keeps the default
     }},
    {"heater reads no key", "Light: Light=Heater LMaxVoltage=x LIntR=5\n", 0,
     [](const TMoverParameters& v) {
         // LMaxVoltage=x would fail as a strict key, and LIntR=5 would replace 0.001; neither
         // happens for a heater.
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceHeater);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxVoltage, 0.0);
         EXPECT_DOUBLE_EQ(v.LightingSupply.IntR, 0.001);
     }},
    {"internal reads only the power type", "Light: Light=Internal LPowerType=MechPower LMaxVoltage=x\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceInternal);
         EXPECT_EQ(v.LightingSupply.PowerType, PowerMech);
         EXPECT_DOUBLE_EQ(v.LightingSupply.IntR, 0.001);
     }},
    {"collector keys without the L", "Light: Light=CurrentCollector CollectorsNo=1 MinH=0.4 MaxH=2 CSW=0.6 "
                                     "LMaxVoltage=3000\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceCurrentCollector);
         EXPECT_EQ(v.LightingSupply.CollectorsNo, 1);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MinH, 0.4);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxH, 2.0);
         EXPECT_DOUBLE_EQ(v.LightingSupply.CSW, 0.6);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxVoltage, 3000);
     }},
    {"main and alternative blocks", "Light: Light=Accu LCap=200 LRS=Generator LMaxVoltage=24 "
                                    "AlterLight=Generator AlterLGeneratorEngine=DieselEngine AlterLMaxVoltage=28 "
                                    "AlterLIntR=0.05\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceAccu);
         EXPECT_DOUBLE_EQ(v.LightingSupply.Cap, 200);
         EXPECT_EQ(v.LightingSupply.RS, SourceGenerator);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxVoltage, 24);
         EXPECT_EQ(v.AltLightingSupply.SupplyKind, SourceGenerator);
         EXPECT_EQ(v.AltLightingSupply.GeneratorEngine, EngineDieselEngine);
         EXPECT_DOUBLE_EQ(v.AltLightingSupply.MaxVoltage, 28);
         EXPECT_DOUBLE_EQ(v.AltLightingSupply.IntR, 0.05);
     }},
    {"alternative voltage before the main one feeds the main block",
     "Light: Light=Generator AlterLMaxVoltage=110 LMaxVoltage=24 AlterLight=Generator\n", 0,
     [](const TMoverParameters& v) {
         // Both blocks end at 110: the search for LMaxVoltage= stops inside AlterLMaxVoltage=110,
         // so the 24 is not used and no code is set.
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxVoltage, 110);
         EXPECT_DOUBLE_EQ(v.AltLightingSupply.MaxVoltage, 110);
     }},
    {"alternative word before the main one is taken as the main word",
     "Light: AlterLight=Heater Light=Generator LMaxVoltage=24\n", 0,
     [](const TMoverParameters& v) {
         // Light= is found inside AlterLight=Heater first, so both kinds become heater and
         // Light=Generator is ignored.
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceHeater);
         EXPECT_EQ(v.AltLightingSupply.SupplyKind, SourceHeater);
     }},
    {"a word in the wrong case reads as not defined and needs the voltage", "Light: Light=accu LCap=5\n", 1,
     [](const TMoverParameters& v) {
         // The code 1 comes from the missing LMaxVoltage=, which a not-defined source requires,
         // and not from the unknown word itself. Cap stays 0 because LCap= is read for an
         // accumulator, not for this kind.
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceNotDefined);
         EXPECT_DOUBLE_EQ(v.LightingSupply.Cap, 0.0);
     }},
    {"a line without Light= clears the main kind and ignores the alternative",
     "Light: Light=Accu LCap=200 LMaxVoltage=24 AlterLight=Generator AlterLMaxVoltage=28\n"
     "Light: LMaxVoltage=x\n",
     0,
     [](const TMoverParameters& v) {
         // Without Light= the kind is cleared and nothing else on the second line is looked at, so
         // LMaxVoltage=x sets no code. The alternative is handled under Light=, hence its block
         // stays as the first line left it.
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceNotDefined);
         EXPECT_DOUBLE_EQ(v.LightingSupply.Cap, 200);  // members stay
         EXPECT_EQ(v.AltLightingSupply.SupplyKind, SourceGenerator);
         EXPECT_DOUBLE_EQ(v.AltLightingSupply.MaxVoltage, 28);
     }},
    {"a later line without AlterLight= clears the alternative kind",
     "Light: Light=Accu LMaxVoltage=24 AlterLight=Generator AlterLMaxVoltage=28\n"
     "Light: Light=Generator LGeneratorEngine=Dumb LMaxVoltage=12\n",
     0,
     [](const TMoverParameters& v) {
         // Here Light= is present, so the missing AlterLight= does clear the alternative kind,
         // though its voltage of 28 remains. Code that uses a block must test SupplyKind first, as
         // the other members may date from an earlier line.
         EXPECT_EQ(v.LightingSupply.SupplyKind, SourceGenerator);
         EXPECT_EQ(v.LightingSupply.GeneratorEngine, EngineDumb);
         EXPECT_DOUBLE_EQ(v.LightingSupply.MaxVoltage, 12);
         EXPECT_EQ(v.AltLightingSupply.SupplyKind, SourceNotDefined);
         EXPECT_DOUBLE_EQ(v.AltLightingSupply.MaxVoltage, 28);
     }},
};

TEST(LightSection, KeysKindsAndAlternative) { RunSectionCases(std::begin(kLightCases), std::end(kLightCases)); }

// Clima: follows the rules of Light: with the words Heating= and AlterHeating= and the prefixes H
// and AlterH.
const SectionCase kClimaCases[] = {
    {"steam cable heating with a heater as alternative",
     "Clima: Heating=PowerCable HPowerTrans=SteamPower HSteamPress=0.6 AlterHeating=Heater\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.HeatingSupply.SupplyKind, SourcePowerCable);
         EXPECT_EQ(v.HeatingSupply.PowerTrans, PowerSteam);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.SteamPress, 0.6);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.IntR, 0.001);  // no electric keys for steam
         EXPECT_EQ(v.AltHeatingSupply.SupplyKind, SourceHeater);
     }},
    {"electric cable heating", "Clima: Heating=PowerCable HPowerTrans=ElectricPower HMaxVoltage=3000 "
                               "HMaxCurrent=120 HIntR=0.3\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.HeatingSupply.PowerTrans, PowerElectric);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.MaxVoltage, 3000);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.MaxCurrent, 120);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.IntR, 0.3);
         EXPECT_EQ(v.AltHeatingSupply.SupplyKind, SourceNotDefined);
     }},
    {"transducer heating needs its input voltage", "Clima: Heating=Transducer HMaxVoltage=600\n", 1,
     [](const TMoverParameters& v) { EXPECT_EQ(v.HeatingSupply.SupplyKind, SourceTransducer); }},
    {"alternative keys use the AlterH prefix",
     "Clima: Heating=Generator HGeneratorEngine=DieselEngine HMaxVoltage=600 AlterHeating=Accu AlterHCap=80 "
     "AlterHRS=Generator AlterHMaxVoltage=110\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.HeatingSupply.GeneratorEngine, EngineDieselEngine);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.MaxVoltage, 600);
         EXPECT_EQ(v.AltHeatingSupply.SupplyKind, SourceAccu);
         EXPECT_DOUBLE_EQ(v.AltHeatingSupply.Cap, 80);
         EXPECT_EQ(v.AltHeatingSupply.RS, SourceGenerator);
         EXPECT_DOUBLE_EQ(v.AltHeatingSupply.MaxVoltage, 110);
     }},
    {"a line without Heating= clears the heating kind", "Clima: HMaxVoltage=600\n", 0,
     [](const TMoverParameters& v) {
         // HMaxVoltage=600 is valid, yet the member stays 0.0: without Heating= the heating block
         // is not read.
         EXPECT_EQ(v.HeatingSupply.SupplyKind, SourceNotDefined);
         EXPECT_DOUBLE_EQ(v.HeatingSupply.MaxVoltage, 0.0);
     }},
};

TEST(ClimaSection, KeysKindsAndAlternative) { RunSectionCases(std::begin(kClimaCases), std::end(kClimaCases)); }

// Both supplies of Power: use keys without a prefix. Once EnginePower= names a known kind the
// system supply becomes internal, whatever SystemPower= says; it is read from SystemPower= when
// the engine supply is absent or not defined. An engine generator driven by the wheels is refused
// with LoadBadSupplyOrMass, but a later strict failure on the same line, such as Ftmax=1x,
// replaces that code with 2.
const SectionCase kPowerCases[] = {
    {"current collector engine supply makes the system supply internal",
     "Power: EnginePower=CurrentCollector CollectorsNo=2 MinH=0.5 MaxH=2.3 CSW=0.6 MaxVoltage=4000 "
     "MaxCurrent=1200 IntR=0.02 SystemPower=Accu Cap=50\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineSupply.SupplyKind, SourceCurrentCollector);
         EXPECT_EQ(v.EngineSupply.CollectorsNo, 2);
         EXPECT_DOUBLE_EQ(v.EngineSupply.CSW, 0.6);
         EXPECT_DOUBLE_EQ(v.EngineSupply.MaxVoltage, 4000);
         EXPECT_DOUBLE_EQ(v.EngineSupply.MaxCurrent, 1200);
         EXPECT_DOUBLE_EQ(v.EngineSupply.IntR, 0.02);
         EXPECT_EQ(v.SystemSupply.SupplyKind, SourceInternal);
         EXPECT_DOUBLE_EQ(v.SystemSupply.Cap, 0.0);  // no member of the system block is read
         EXPECT_DOUBLE_EQ(v.SystemSupply.MaxVoltage, 0.0);
     }},
    {"generator driven by the wheels", "Power: EnginePower=Generator GeneratorEngine=WheelsDriven MaxVoltage=110\n"
                                       "Power: x=1\n",
     LoadBadSupplyOrMass,
     [](const TMoverParameters& v) {
         // The kind and the engine are stored although the supply is refused, so they can be
         // checked after the failed load. The same engine is accepted for a system generator, as a
         // case further down shows.
         EXPECT_EQ(v.EngineSupply.SupplyKind, SourceGenerator);
         EXPECT_EQ(v.EngineSupply.GeneratorEngine, EngineWheelsDriven);
         // The extra Power: x=1 line lets the count show whether reading stopped at the refused
         // line.
         EXPECT_EQ(LinesRead, 3);
     }},
    {"a later strict failure on the line replaces -666",
     "Power: EnginePower=Generator GeneratorEngine=WheelsDriven MaxVoltage=110 Engine: EngineType=Dumb Ftmax=1x\n",
     2, [](const TMoverParameters&) {}},
    {"generator driven by a diesel engine", "Power: EnginePower=Generator GeneratorEngine=DieselEngine "
                                            "MaxVoltage=600\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineSupply.GeneratorEngine, EngineDieselEngine);
         EXPECT_EQ(v.SystemSupply.SupplyKind, SourceInternal);
     }},
    {"steam cable reads no voltage", "Power: EnginePower=PowerCable PowerTrans=SteamPower SteamPress=1.2\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineSupply.PowerTrans, PowerSteam);
         EXPECT_DOUBLE_EQ(v.EngineSupply.SteamPress, 1.2);
     }},
    {"an unknown engine supply needs the voltage", "Power: EnginePower=Battery\n", 1,
     [](const TMoverParameters& v) { EXPECT_EQ(v.EngineSupply.SupplyKind, SourceNotDefined); }},
    {"an unknown engine supply lets the system supply be read",
     "Power: EnginePower=Battery PowerType=ElectricPower MaxVoltage=24 SystemPower=Accu Cap=50 RS=Generator\n", 0,
     [](const TMoverParameters& v) {
         // Battery becomes not defined, and such a block needs MaxVoltage=. The system accumulator
         // then reads the same unprefixed key, which is why both supplies hold 24.
         EXPECT_EQ(v.EngineSupply.SupplyKind, SourceNotDefined);
         EXPECT_EQ(v.EngineSupply.PowerType, PowerElectric);
         EXPECT_DOUBLE_EQ(v.EngineSupply.MaxVoltage, 24);
         EXPECT_EQ(v.SystemSupply.SupplyKind, SourceAccu);
         EXPECT_DOUBLE_EQ(v.SystemSupply.Cap, 50);
         EXPECT_EQ(v.SystemSupply.RS, SourceGenerator);
         EXPECT_DOUBLE_EQ(v.SystemSupply.MaxVoltage, 24);
     }},
    {"system supply alone", "Power: SystemPower=Generator GeneratorEngine=DieselEngine MaxVoltage=24\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineSupply.SupplyKind, SourceNotDefined);
         EXPECT_EQ(v.SystemSupply.SupplyKind, SourceGenerator);
         EXPECT_EQ(v.SystemSupply.GeneratorEngine, EngineDieselEngine);
     }},
    {"a system generator driven by the wheels is allowed",
     "Power: SystemPower=Generator GeneratorEngine=WheelsDriven MaxVoltage=24\n", 0,
     [](const TMoverParameters& v) { EXPECT_EQ(v.SystemSupply.GeneratorEngine, EngineWheelsDriven); }},
    {"neither supply named", "Power: MaxVoltage=x\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineSupply.SupplyKind, SourceNotDefined);
         EXPECT_EQ(v.SystemSupply.SupplyKind, SourceNotDefined);
     }},
};

TEST(PowerSection, EngineAndSystemSupplies) { RunSectionCases(std::begin(kPowerCases), std::end(kPowerCases)); }

// AwareSystem flags are joined by or, across lines too: Active on one line and CabSignal on the
// next leave both set, and a line without the key clears neither. The words are case-sensitive, so
// active,cabsignal sets no flag and no code.
const SectionCase kSecurityCases[] = {
    {"both flags from one word", "Security: AwareSystem=ActiveCabSignal AwareDelay=60 SoundSignalDelay=2.5 "
                                 "EmergencyBrakeDelay=5\n",
     0,
     [](const TMoverParameters& v) {
         // Each word is looked for inside the value, so the single text ActiveCabSignal matches
         // both.
         EXPECT_EQ(v.Security.AwareSystem, AwareActive | AwareCabSignal);
         EXPECT_DOUBLE_EQ(v.Security.AwareDelay, 60);
         EXPECT_DOUBLE_EQ(v.Security.SoundSignalDelay, 2.5);
         EXPECT_DOUBLE_EQ(v.Security.EmergencyBrakeDelay, 5);
     }},
    {"flags are only added", "Security: AwareSystem=Active\nSecurity: AwareSystem=CabSignal\nSecurity: x=1\n", 0,
     [](const TMoverParameters& v) { EXPECT_EQ(v.Security.AwareSystem, AwareActive | AwareCabSignal); }},
    {"words in the wrong case set nothing", "Security: AwareSystem=active,cabsignal\n", 0,
     [](const TMoverParameters& v) { EXPECT_EQ(v.Security.AwareSystem, 0); }},
    {"absent delays keep their defaults, an empty one stores 0", "Security: AwareDelay= AwareSystem=CabSignal\n", 0,
     [](const TMoverParameters& v) {
         // The space right after AwareDelay= makes its value empty, which converts to 0 without a
         // code. The delays not named keep the initial -1, unlike the electric keys of a power
         // block, where an absent key stores 0.
         EXPECT_EQ(v.Security.AwareSystem, AwareCabSignal);
         EXPECT_DOUBLE_EQ(v.Security.AwareDelay, 0.0);
         EXPECT_DOUBLE_EQ(v.Security.SoundSignalDelay, -1.0);
         EXPECT_DOUBLE_EQ(v.Security.EmergencyBrakeDelay, -1.0);
     }},
    {"delays convert leniently", "Security: AwareDelay=1.5x SoundSignalDelay=abc\n", 0,
     [](const TMoverParameters& v) {
         // Digits alone are kept when the number is malformed: 1.5x gives 15, while abc has none
         // and gives 0.
         EXPECT_DOUBLE_EQ(v.Security.AwareDelay, 15.0);
         EXPECT_DOUBLE_EQ(v.Security.SoundSignalDelay, 0.0);
     }},
    {"a later line changes only the delays it names",
     "Security: AwareDelay=60 SoundSignalDelay=3\nSecurity: SoundSignalDelay=4\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_DOUBLE_EQ(v.Security.AwareDelay, 60);
         EXPECT_DOUBLE_EQ(v.Security.SoundSignalDelay, 4);
     }},
};

TEST(SecuritySection, FlagsAndDelays) { RunSectionCases(std::begin(kSecurityCases), std::end(kSecurityCases)); }

// A block that a section reads again keeps the members of other source kinds.
TEST(PowerSection, RereadKeepsMembersOfOtherKinds) {
    TMoverParameters vehicle;
    // kChkHead supplies what a load needs besides the section under test, so the outcome can be a
    // success.
    const LoadOutcome outcome = LoadChkText(vehicle, std::string(kChkHead) +
                                                         "Power: SystemPower=Accu Cap=50 RS=Generator MaxVoltage=24\n"
                                                         "Power: SystemPower=Generator GeneratorEngine=DieselEngine "
                                                         "MaxVoltage=28\n");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(vehicle.SystemSupply.SupplyKind, SourceGenerator);
    EXPECT_EQ(vehicle.SystemSupply.GeneratorEngine, EngineDieselEngine);
    EXPECT_DOUBLE_EQ(vehicle.SystemSupply.MaxVoltage, 28);
    // Cap and RS come from the first line. The generator read does not touch them, and the section
    // does not reset the block before reading it again.
    EXPECT_DOUBLE_EQ(vehicle.SystemSupply.Cap, 50);
    EXPECT_EQ(vehicle.SystemSupply.RS, SourceGenerator);
}

TEST(PowerSection, FixtureWithEveryOtherSourceKind) {
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "power_every_kind", "wagon", 0, "", 1);
    // ASSERT stops the test here, since member checks after a failed load would mislead; the code
    // and line count are printed to locate the fault in the fixture.
    ASSERT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES)) << LoadErrorCode << " " << LinesRead;
    EXPECT_EQ(LinesRead, 8);
    EXPECT_EQ(vehicle.LightingSupply.SupplyKind, SourceTransducer);
    EXPECT_DOUBLE_EQ(vehicle.LightingSupply.TransducerInputV, 3000);
    EXPECT_DOUBLE_EQ(vehicle.LightingSupply.MaxCurrent, 50);
    EXPECT_EQ(vehicle.AltLightingSupply.SupplyKind, SourceInternal);
    EXPECT_EQ(vehicle.AltLightingSupply.PowerType, PowerElectric);
    EXPECT_DOUBLE_EQ(vehicle.AltLightingSupply.MaxVoltage, 0.0);
    EXPECT_EQ(vehicle.HeatingSupply.SupplyKind, SourceHeater);
    EXPECT_EQ(vehicle.AltHeatingSupply.SupplyKind, SourceCurrentCollector);
    EXPECT_DOUBLE_EQ(vehicle.AltHeatingSupply.MinH, 0.3);
    EXPECT_DOUBLE_EQ(vehicle.AltHeatingSupply.MaxVoltage, 3000);
    EXPECT_EQ(vehicle.EngineSupply.SupplyKind, SourcePowerCable);
    EXPECT_EQ(vehicle.EngineSupply.PowerTrans, PowerElectric);
    EXPECT_DOUBLE_EQ(vehicle.EngineSupply.IntR, 0.3);
    // Follows from the engine supply being a power cable, whatever the fixture says about the
    // system supply.
    EXPECT_EQ(vehicle.SystemSupply.SupplyKind, SourceInternal);
    EXPECT_EQ(vehicle.Security.AwareSystem, AwareActive);
    EXPECT_DOUBLE_EQ(vehicle.Security.AwareDelay, 45);
}

}  // namespace
