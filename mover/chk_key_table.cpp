/*
 * Holds the description of the characteristics file as data: its sections, keys, table columns,
 * outcome codes and the units of the values once stored. Sections, columns and outcomes are handed
 * out straight from constant arrays, while the key list is assembled by MakeKeys on the first call
 * of ChkKeys and kept from then on. Plain keys are copied row by row; coupler and power-supply
 * keys are expanded from short templates, because the same keys recur under several markers,
 * prefixes and members. The lookups scan these lists and return pointers or views into them, so
 * callers own nothing. Nothing here reads a file: the texts restate what the section readers do
 * and have to be changed together with them.
 */
#include "mover/chk_key_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "mover/mover.h"

namespace {

using K = ChkValueKind;
namespace m = chk_marker;
namespace k = chk_key;

// The order counts: MakeKeys walks this array, so the key list comes out in the same sequence.
// Markers have to be unique, since FindChkSection returns the first match. "BuffCoupl1." shares
// the section value of "BuffCoupl." because one reader serves both, so code that has to tell them
// apart compares the marker. The last field names the table whose rows follow the section's line,
// or None.
constexpr ChkSectionInfo Sections[] = {
    {m::Param, ChkSection::Param, "main parameters: category, mass, top speed, power; every file needs one", ChkTable::None},
    {m::Load, ChkSection::Load, "the cargo the vehicle accepts and how fast it is loaded", ChkTable::None},
    {m::Dimensions, ChkSection::Dimensions, "body size and air drag; every file needs one", ChkTable::None},
    {m::Wheels, ChkSection::Wheels, "wheels, track width and the axle arrangement", ChkTable::None},
    {m::Brake, ChkSection::Brake, "brake rigging, cylinders, brake-pipe pressures and the compressor", ChkTable::None},
    {m::BuffCoupl, ChkSection::BuffCoupl, "buffers and coupler of both ends alike", ChkTable::None},
    {m::BuffCoupl1, ChkSection::BuffCoupl, "buffers and coupler of the front end", ChkTable::None},
    {m::BuffCoupl2, ChkSection::BuffCoupl2, "buffers and coupler of the rear end", ChkTable::None},
    {m::Cntrl, ChkSection::Cntrl,
     "brake system and controllers; with BCPN= above 0 the brake-pressure table follows", ChkTable::BrakePressure},
    {m::Light, ChkSection::Light, "the lighting supply and its alternative", ChkTable::None},
    {m::Security, ChkSection::Security, "the alerter and its delays", ChkTable::None},
    {m::Clima, ChkSection::Clima, "the heating supply and its alternative", ChkTable::None},
    {m::Power, ChkSection::Power, "the engine's supply, or the supply of the vehicle's systems", ChkTable::None},
    {m::Engine, ChkSection::Engine, "the engine kind, transmission and motor values", ChkTable::None},
    {m::MotorParamTable, ChkSection::MotorParamTable,
     "the traction-motor table follows: one row per field-shunting position 0 to SCPN", ChkTable::TractionMotor},
    {m::Circuit, ChkSection::Circuit, "the motor circuit's resistance and current thresholds", ChkTable::None},
    {m::RList, ChkSection::RList,
     "the resistor ventilator; the resistor list follows: one row per main position 0 to Size", ChkTable::ResistorList},
};

// Columns stand in the order in which the readers consume the words of a row, grouped by table. An
// empty member marks the row index, which selects or checks a row and is not itself stored.
// Members are written with "[]", the form MemberUnits uses, so RecordUnit finds
// "BrakeStepTable[].Value1" as MPa. The AutoStep of the motor table is conditional:
// ReadMotorParamTableSection takes that word, and skips the rest of the line, only when AutoRelay
// is not AutoRelayNo.
constexpr ChkTableColumn Columns[] = {
    {ChkTable::BrakePressure, "index", "", K::StrictWhole,
     "the brake-controller position -2 to 10 the row is for; a row outside that range is read and dropped"},
    {ChkTable::BrakePressure, "Value1", "BrakeStepTable[].Value1", K::Real, "brake-cylinder pressure of the position"},
    {ChkTable::BrakePressure, "Value2", "BrakeStepTable[].Value2", K::Real, "brake-pipe pressure of the position"},
    {ChkTable::BrakePressure, "Value3", "BrakeStepTable[].Value3", K::Real, "flow rate of the position"},
    {ChkTable::BrakePressure, "brake system", "BrakeStepTable[].RowBrakeSystem", K::Keyword,
     "Pneumatic or ElectroPneumatic"},
    {ChkTable::TractionMotor, "index", "", K::Whole, "the field-shunting position; another number stops the read (-2)"},
    {ChkTable::TractionMotor, "TorqueCoef", "MotorParamTable[].TorqueCoef", K::Real, "torque per ampere of one motor"},
    {ChkTable::TractionMotor, "TorqueSatCurrent", "MotorParamTable[].TorqueSatCurrent", K::Real,
     "current at which the torque saturates"},
    {ChkTable::TractionMotor, "EmfCoef", "MotorParamTable[].EmfCoef", K::Real, "back EMF per rev/s of one motor"},
    {ChkTable::TractionMotor, "EmfSatCurrent", "MotorParamTable[].EmfSatCurrent", K::Real,
     "current at which the back EMF saturates"},
    {ChkTable::TractionMotor, "AutoStep", "MotorParamTable[].AutoStep", K::Whole,
     "only with AutoRelay= given: the automatic relay's step; the rest of the row's line is skipped"},
    {ChkTable::ResistorList, "RelayCode", "RList[].RelayCode", K::Whole, "relay code of the position"},
    {ChkTable::ResistorList, "Resistance", "RList[].Resistance", K::Real,
     "starting resistance; above 0.01 ohm the starting resistors are in circuit"},
    {ChkTable::ResistorList, "Branches", "RList[].Branches", K::Whole, "parallel motor branches"},
    {ChkTable::ResistorList, "SeriesMotors", "RList[].SeriesMotors", K::Whole, "motors in series per branch"},
    {ChkTable::ResistorList, "AutoStep", "RList[].AutoStep", K::Whole,
     "automatic relay step; the rest of the row's line is skipped"},
};

// One code can have several causes, so a meaning may join them with "or"; a new use of an existing
// code belongs in its present row. Codes that are the position of a bad character vary with the
// input and have no row here; ChkStrictFailureMeaning describes them.
constexpr ChkOutcomeInfo Outcomes[] = {
    {LoadStarted, "the read started but the file was never opened (never seen after a read)"},
    {LoadOk, "no failure; after a failed load: the file had neither a \"Param.\" nor a \"Dimensions:\" line, or the "
             "post-load check failed"},
    {LoadNoAxles, "a \"Wheels:\" line whose axle arrangement counts no axle; or the file has a \"Param.\" line but no "
                  "\"Dimensions:\" line"},
    {LoadMotorRowIndex, "a row of the traction-motor table carries an index other than its position"},
    {LoadMotorTableNotSeries, "a \"MotorParamTable:\" line for a vehicle whose engine is not an electric series motor"},
    {LoadRListTooLarge, "\"RList:\" with Size= above 64; or the file has a \"Dimensions:\" line but no \"Param.\" line"},
    {LoadNoBrakeCylinders, "\"Brake:\" with MaxBP= above 0 but BCN= missing or below 1"},
    {LoadBadCategory, "\"Param.\" with a Category= that is not train, road, unimog, ship or airplane"},
    {LoadCannotOpen, "the file cannot be opened, or it is not a regular file (a named pipe, a device, a socket, a "
                     "folder), or it is larger than 256 MB"},
    {LoadTooManyPositions, "\"Cntrl.\" with MCPN= above 64 or SCPN= above 8: more controller positions than the "
                           "vehicle's tables hold"},
    {LoadBadEngine, "\"Engine:\" with an engine kind other than Dumb, WheelsDriven or ElectricSeriesMotor"},
    {LoadBadSupplyOrMass, "\"Power:\" with a generator driven by WheelsDriven; or the vehicle's mass M= is not above 0"},
};

// The members of the record with a unit, as the dump names them: a table's
// rows as "[]", every power supply as "Supply". Members not listed have none.
struct MemberUnit {
    // Spelled exactly as UnitName returns it, for instance "CouplerPair[].kB" for either coupler;
    // any other spelling is never matched.
    std::string_view Member;
    // Unit of the value as stored, which can differ from the unit written in the file.
    std::string_view Unit;
};
// These are units after the readers have converted. ReadEngineSection divides nmax by 60, so 1200
// rev/min in the file is held as 20 rev/s, and ReadCouplerBlock multiplies stiffness by 1000, so
// 5000 kN/m is held as 5000000 N/m. The file's own units are in the FileUnit fields below. When a
// reader's conversion changes, both places need the change.
constexpr MemberUnit MemberUnits[] = {
    {"Supply.MaxVoltage", "V"}, {"Supply.MaxCurrent", "A"}, {"Supply.IntR", "ohm"}, {"Supply.TransducerInputV", "V"},
    {"Vmax", "km/h"}, {"Mass", "kg"}, {"Power", "kW"}, {"HeatingP", "kW"}, {"LightP", "kW"},
    {"Dimensions.Width", "m"}, {"Dimensions.Length", "m"}, {"Dimensions.Height", "m"}, {"Cx", "N·s²/m⁴"},
    {"WheelDia", "m"}, {"TrackWidth", "m"},
    {"BrakeStepTable[].Value1", "MPa"}, {"BrakeStepTable[].Value2", "MPa"},
    {"MBF", "kN"}, {"MaxBP", "MPa"}, {"CylinderForceFactor", "kN/MPa"}, {"HiPP", "MPa"}, {"LoPP", "MPa"},
    {"PipePressureSpan", "MPa"}, {"CylinderVolume", "m³"}, {"BCR", "m"}, {"BCD", "m"}, {"MinCP", "MPa"},
    {"MaxCP", "MPa"}, {"BDelay[]", "s"},
    {"Security.AwareDelay", "s"}, {"Security.SoundSignalDelay", "s"}, {"Security.EmergencyBrakeDelay", "s"},
    {"Security.CabSignalTimer", "s"},
    {"RList[].Resistance", "ohm"},
    {"MotorParamTable[].TorqueCoef", "N·m/A"}, {"MotorParamTable[].TorqueSatCurrent", "A"},
    {"MotorParamTable[].EmfCoef", "V/(A·rev/s)"}, {"MotorParamTable[].EmfSatCurrent", "A"},
    {"Volt", "V"}, {"WindingRes", "ohm"}, {"CircuitRes", "ohm"}, {"IminLo", "A"}, {"IminHi", "A"},
    {"ImaxLo", "A"}, {"ImaxHi", "A"}, {"nmax", "rev/s"}, {"IniCDelay", "s"}, {"SCDelay", "s"},
    {"RVentnmax", "rev/s"}, {"RVentCutOff", "ohm"}, {"Ftmax", "N"},
    {"LoadSpeed", "units/s"}, {"UnLoadSpeed", "units/s"},
    {"Position.X", "m"}, {"Position.Y", "m"}, {"Position.Z", "m"},
    {"AuxVector.X", "m"}, {"AuxVector.Y", "m"}, {"AuxVector.Z", "m"},
    {"CouplerPair[].kB", "N/m"}, {"CouplerPair[].kC", "N/m"}, {"CouplerPair[].beta", "s/m"},
    {"CouplerPair[].DmaxB", "m"}, {"CouplerPair[].FmaxB", "N"}, {"CouplerPair[].DmaxC", "m"},
    {"CouplerPair[].FmaxC", "N"}, {"CouplerPair[].LinkForce", "N"}, {"CouplerPair[].Gap", "m"},
    {"Velocity", "m/s"}, {"SpeedKmh", "km/h"}, {"WheelRps", "rev/s"}, {"PowerDrawn", "W"},
    {"BrakingForce", "N"}, {"ResistanceForce", "N"}, {"DrivingForce", "N"}, {"RetardingForce", "N"},
    {"NetForce", "N"}, {"ShoeForce", "N"}, {"CylinderPressure", "MPa"}, {"PipePressure", "MPa"},
    {"AirStore", "m³·bar"}, {"LocalBrakePressure", "MPa"},
    {"PendingCommand.Place.X", "m"}, {"PendingCommand.Place.Y", "m"}, {"PendingCommand.Place.Z", "m"},
    {"TrackGeometry.GeometryLength", "m"}, {"TrackGeometry.GeometryRise", "m"}, {"TrackData.Gauge", "m"},
    {"SwitchingTimer", "s"}, {"LineVoltage", "V"}, {"MotorRevs", "rev/s"}, {"MotorCurrentNow", "A"},
    {"TotalCurrent", "A"}, {"MotorTorqueNow", "N·m"}, {"AxleTorque", "N·m"}, {"WheelForce", "N"},
    {"TractiveForce", "N"}, {"IminSelected", "A"}, {"ImaxSelected", "A"}, {"MotorVoltage", "V"},
    {"MotorTimer", "s"}, {"FanRevs", "rev/s"}, {"DrivenForce", "N"}, {"DrivenTimer", "s"}, {"PhaseAngle", "rad"},
    {"CargoTimer", "s"},
};

// One key of a section, its members written out.
struct Entry {
    // Has to equal a marker in Sections: MakeKeys picks rows by this text, and a row with another
    // marker would drop out of the list without notice.
    std::string_view Marker;
    std::string_view Key;
    // Record members the key fills, separated by commas. RecordUnitOf looks up the first one only,
    // so the member whose unit matters goes first.
    std::string_view Members;
    // Besides naming the value's form, this decides the default: MarkNeeded overwrites the default
    // text of the strict kinds.
    K Kind;
    // The accepted words of a Keyword or Words key; null for numbers and free text.
    const KeywordTable* Words;
    std::string_view FileUnit;
    // Shown as written only for kinds that are not strict.
    std::string_view Default;
    std::string_view Meaning;
    // Condition in words; empty when the key is read whenever its section is.
    std::string_view ReadWhen;
    // Sample key settings that have to be on the line for the reader to get as far as this key. It
    // is ReadWhen as usable file text: BCR is read only past two tests, so its row gives
    // "MaxBP=0.5 BCN=1".
    std::string_view Needs;
};

// An empty condition stands for a key without one; the name only makes the rows below readable.
constexpr std::string_view Always;
constexpr std::string_view NoNeeds;
// Follows the switch in ReadCouplerBlock: three kinds read their keys, two take fixed numbers, and
// an unknown kind leaves the other values untouched.
constexpr std::string_view CouplerRead = "when CType= is Screw, Chain or Automatic (Bare and Articulated take built-in values)";

// Keys whose row can be written out once. MakeKeys filters by marker, so the order of the groups
// is free, but the order within a marker is the order in which its keys are listed. The keys of
// couplers and power supplies are absent because they are generated from the templates further
// down; adding one here as well would list it twice. Strict rows may carry "0" or nothing as
// default, since MarkNeeded replaces either. ReadWhen and Needs mirror the branches of the section
// readers: Ftmax, for example, is read for Dumb and WheelsDriven but not for ElectricSeriesMotor.
const Entry Plain[] = {
    {m::Param, k::Category, "CategoryCode", K::Keyword, &CategoryKeywords, "", "none: a \"Param.\" line without it is refused (-7)",
     "what kind of vehicle it is", Always, NoNeeds},
    {m::Param, k::M, "Mass", K::StrictReal, nullptr, "kg", "",
     "empty mass; a file whose M= is not above 0 is refused (-666)", Always, NoNeeds},
    {m::Param, k::Vmax, "Vmax", K::StrictReal, nullptr, "km/h", "0", "top speed; the plot sweeps to 3.6 × Vmax", Always, NoNeeds},
    {m::Param, k::PWR, "Power", K::Real, nullptr, "kW", "0", "rated power", Always, NoNeeds},
    {m::Param, k::HeatingP, "HeatingP", K::Real, nullptr, "kW", "0", "heating power demand (kept, not used)", Always, NoNeeds},
    {m::Param, k::LightP, "LightP", K::Real, nullptr, "kW", "0", "lighting power demand (kept, not used)", Always, NoNeeds},
    {m::Param, k::SandCap, "SandCap", K::Whole, nullptr, "", "0", "sand the sandbox holds; the load fills it", Always, NoNeeds},

    {m::Load, k::LoadAccepted, "LoadAccepted", K::Text, nullptr, "", "empty: no cargo",
     "the cargo kinds accepted, read in lower case; the other keys count only with it", Always, NoNeeds},
    {m::Load, k::MaxLoad, "MaxLoad", K::StrictWhole, nullptr, "", "0", "largest cargo, in cargo units",
     "when LoadAccepted= is given", "LoadAccepted=coal"},
    {m::Load, k::LoadQ, "LoadQ", K::Text, nullptr, "", "empty", "the cargo unit; \"tonns\": one unit is a tonne",
     "when LoadAccepted= is given", "LoadAccepted=coal"},
    {m::Load, k::OverLoadFactor, "OverLoadFactor", K::Real, nullptr, "", "0", "allowed overload as a fraction of MaxLoad=",
     "when LoadAccepted= is given", "LoadAccepted=coal"},
    {m::Load, k::LoadSpeed, "LoadSpeed", K::StrictReal, nullptr, "units/s", "0", "loading rate",
     "when LoadAccepted= is given", "LoadAccepted=coal"},
    {m::Load, k::UnLoadSpeed, "UnLoadSpeed", K::StrictReal, nullptr, "units/s", "0", "unloading rate",
     "when LoadAccepted= is given", "LoadAccepted=coal"},

    {m::Dimensions, k::L, "Dimensions.Length", K::StrictReal, nullptr, "m", "0", "body length", Always, NoNeeds},
    {m::Dimensions, k::H, "Dimensions.Height", K::StrictReal, nullptr, "m", "0", "body height", Always, NoNeeds},
    {m::Dimensions, k::W, "Dimensions.Width", K::StrictReal, nullptr, "m", "0", "body width", Always, NoNeeds},
    {m::Dimensions, k::Cx, "Cx", K::Real, nullptr, "N·s²/m⁴", "0.3, also for 0",
     "air drag factor: the drag is Cx × W × H × speed²", Always, NoNeeds},

    {m::Wheels, k::D, "WheelDia", K::StrictReal, nullptr, "m", "0", "wheel diameter", Always, NoNeeds},
    {m::Wheels, k::Tw, "TrackWidth", K::StrictReal, nullptr, "m", "0", "track width", Always, NoNeeds},
    {m::Wheels, k::AIM, "AIM", K::Real, nullptr, "", "1, also for 0 or less", "axle moment of inertia", Always, NoNeeds},
    {m::Wheels, k::Axle, "AxleLayout, PoweredAxles, AxleCount", K::Text, nullptr, "", "none: no axle is refused (-1)",
     "axle arrangement: a capital letter is a group of powered axles (A one, B two, ...), a digit that many unpowered ones",
     Always, NoNeeds},
    {m::Wheels, k::BearingType, "BearingType", K::Keyword, &BearingKeywords, "", "plain bearings (0)", "bearing kind",
     Always, NoNeeds},
    {m::Wheels, k::Ad, "Ad", K::StrictReal, nullptr, "", "0", "wheel value Ad (kept, not used)", Always, NoNeeds},
    {m::Wheels, k::Bd, "Bd", K::Real, nullptr, "", "0", "wheel value Bd (kept, not used)", Always, NoNeeds},

    {m::Brake, k::BrakeType, "BrakeType", K::Keyword, &BrakeTypeKeywords, "", "none (0)", "brake valve kind", Always, NoNeeds},
    {m::Brake, k::NBpA, "NBpA", K::Byte, nullptr, "", "0", "brake blocks per axle", Always, NoNeeds},
    {m::Brake, k::MBF, "MBF", K::Real, nullptr, "kN", "0", "local brake force at full application", Always, NoNeeds},
    {m::Brake, k::MaxBP, "MaxBP", K::Real, nullptr, "MPa", "0", "maximal brake-cylinder pressure; above 0 the cylinders are read",
     Always, NoNeeds},
    {m::Brake, k::BCN, "BCN", K::StrictWhole, nullptr, "", "0", "brake cylinders; below 1 is refused (-5)",
     "when MaxBP= is above 0", "MaxBP=0.5"},
    {m::Brake, k::BCR, "BCR", K::StrictReal, nullptr, "m", "0", "brake-cylinder radius",
     "when MaxBP= is above 0 and BCN= at least 1", "MaxBP=0.5 BCN=1"},
    {m::Brake, k::BCD, "BCD", K::Real, nullptr, "m", "0", "brake-cylinder stroke",
     "when MaxBP= is above 0 and BCN= at least 1", "MaxBP=0.5 BCN=1"},
    {m::Brake, k::BCM, "BCM", K::Real, nullptr, "", "1", "brake-cylinder force multiplier",
     "when MaxBP= is above 0 and BCN= at least 1", "MaxBP=0.5 BCN=1"},
    {m::Brake, k::HiPP, "HiPP", K::Real, nullptr, "MPa", "0.5; a key without a value reads as 0",
     "high (charged) brake-pipe pressure", Always, NoNeeds},
    {m::Brake, k::LoPP, "LoPP", K::Real, nullptr, "MPa", "the lower of 0.34 and HiPP=; a key without a value reads as 0",
     "low brake-pipe pressure", Always, NoNeeds},
    {m::Brake, k::Vv, "Vv", K::Real, nullptr, "", "0", "volume factor of the air supply", Always, NoNeeds},
    {m::Brake, k::MinCP, "MinCP", K::Real, nullptr, "MPa", "0", "compressor's lowest pressure", Always, NoNeeds},
    {m::Brake, k::MaxCP, "MaxCP", K::Real, nullptr, "MPa", "0", "compressor's highest pressure (not used)", Always, NoNeeds},
    {m::Brake, k::CompressorSpeed, "CompressorSpeed", K::Real, nullptr, "", "0", "compressor speed (not used)", Always, NoNeeds},

    {m::Cntrl, k::BrakeSystem, "BrakeSystem", K::Keyword, &BrakeSystemKeywords, "", "none (0)", "brake system", Always, NoNeeds},
    {m::Cntrl, k::BCPN, "BCPN", K::Byte, nullptr, "", "0",
     "brake-controller positions; above 0 the brake-pressure table of BCPN + 2 rows follows the line",
     "when BrakeSystem= is given", "BrakeSystem=Pneumatic"},
    {m::Cntrl, k::BDelay[0], "BDelay[1]", K::Byte, nullptr, "s", "0", "brake delay 1 (kept, not used)",
     "when BCPN= is above 0", "BrakeSystem=Pneumatic BCPN=1"},
    {m::Cntrl, k::BDelay[1], "BDelay[2]", K::Byte, nullptr, "s", "0", "brake delay 2 (kept, not used)",
     "when BCPN= is above 0", "BrakeSystem=Pneumatic BCPN=1"},
    {m::Cntrl, k::BDelay[2], "BDelay[3]", K::Byte, nullptr, "s", "0", "brake delay 3 (kept, not used)",
     "when BCPN= is above 0", "BrakeSystem=Pneumatic BCPN=1"},
    {m::Cntrl, k::BDelay[3], "BDelay[4]", K::Byte, nullptr, "s", "0", "brake delay 4 (kept, not used)",
     "when BCPN= is above 0", "BrakeSystem=Pneumatic BCPN=1"},
    {m::Cntrl, k::ASB, "ASB", K::Keyword, &AsbKeywords, "", "none (0); another word leaves it as it was",
     "anti-slip brake", "when BCPN= is above 0", "BrakeSystem=Pneumatic BCPN=1"},
    {m::Cntrl, k::LocalBrake, "LocalBrake", K::Keyword, &LocalBrakeKeywords, "", "none (0)", "local (independent) brake",
     Always, NoNeeds},
    {m::Cntrl, k::MCPN, "MCPN", K::Byte, nullptr, "", "0", "main-controller positions; above 64 is refused (-9)", Always, NoNeeds},
    {m::Cntrl, k::SCPN, "SCPN", K::Byte, nullptr, "", "0",
     "secondary (field-shunting) positions; above 8 is refused (-9)", Always, NoNeeds},
    {m::Cntrl, k::AutoRelay, "AutoRelay", K::Keyword, &AutoRelayKeywords, "", "No (0)", "automatic starting relay",
     Always, NoNeeds},
    {m::Cntrl, k::CoupledCtrl, "CoupledCtrl", K::Keyword, &CoupledCtrlKeywords, "", "No (0)",
     "main and field-shunting controllers coupled", Always, NoNeeds},
    {m::Cntrl, k::IniCDelay, "IniCDelay", K::Real, nullptr, "s", "0", "initial controller delay (kept, not used)", Always, NoNeeds},
    {m::Cntrl, k::SCDelay, "SCDelay", K::Real, nullptr, "s", "0", "main-switch switching delay", Always, NoNeeds},

    {m::Security, k::AwareSystem, "Security.AwareSystem", K::Words, &AwareSystemKeywords, "", "no device (0)",
     "alerter devices: each word found in the value adds its flag (\"ActiveCabSignal\" both)", Always, NoNeeds},
    {m::Security, k::AwareDelay, "Security.AwareDelay", K::Real, nullptr, "s", "0; stored only when the key is given",
     "alerter delay", Always, NoNeeds},
    {m::Security, k::SoundSignalDelay, "Security.SoundSignalDelay", K::Real, nullptr, "s",
     "0; stored only when the key is given", "delay of the alerter's sound", Always, NoNeeds},
    {m::Security, k::EmergencyBrakeDelay, "Security.EmergencyBrakeDelay", K::Real, nullptr, "s",
     "0; stored only when the key is given", "delay of the alerter's emergency brake", Always, NoNeeds},

    {m::Engine, k::EngineType, "EngineType", K::Keyword, &EngineKeywords, "",
     "none: another kind than Dumb, WheelsDriven or ElectricSeriesMotor is refused (-13)", "engine kind", Always, NoNeeds},
    {m::Engine, k::Ftmax, "Ftmax", K::StrictReal, nullptr, "N", "0", "largest tractive force",
     "when EngineType= is Dumb or WheelsDriven", "EngineType=Dumb"},
    {m::Engine, k::Trans, "TransDriving, TransDriven, TransmissionRatio", K::Text, nullptr, "", "ratio 1",
     "gear teeth driving:driven, the ratio driven / driving (1 when driving is 0)",
     "when EngineType= is WheelsDriven or ElectricSeriesMotor", "EngineType=WheelsDriven"},
    {m::Engine, k::Volt, "Volt", K::Real, nullptr, "V", "0", "nominal voltage",
     "when EngineType= is ElectricSeriesMotor", "EngineType=ElectricSeriesMotor"},
    {m::Engine, k::WindingRes, "WindingRes", K::Real, nullptr, "ohm", "0.01, also for 0", "winding resistance of one motor",
     "when EngineType= is ElectricSeriesMotor", "EngineType=ElectricSeriesMotor"},
    {m::Engine, k::nmax, "nmax", K::StrictReal, nullptr, "rev/min", "0", "highest motor revolutions",
     "when EngineType= is ElectricSeriesMotor", "EngineType=ElectricSeriesMotor"},
    {m::Engine, k::DynamicBrakeType, "DynamicBrakeType", K::Keyword, &DynamicBrakeKeywords, "", "none (0)",
     "dynamic brake kind", "when EngineType= is ElectricSeriesMotor", "EngineType=ElectricSeriesMotor"},

    {m::Circuit, k::CircuitRes, "CircuitRes", K::Real, nullptr, "ohm", "0", "resistance of the rest of the motor circuit",
     Always, NoNeeds},
    {m::Circuit, k::IminLo, "IminLo, IminSelected", K::StrictWhole, nullptr, "A", "0",
     "low threshold of the automatic relay, in force after loading", Always, NoNeeds},
    {m::Circuit, k::IminHi, "IminHi", K::Whole, nullptr, "A", "0", "high threshold of the automatic relay", Always, NoNeeds},
    {m::Circuit, k::ImaxLo, "ImaxLo, ImaxSelected", K::StrictWhole, nullptr, "A", "0",
     "low setting of the overload relay, in force after loading", Always, NoNeeds},
    {m::Circuit, k::ImaxHi, "ImaxHi", K::Whole, nullptr, "A", "0", "high setting of the overload relay", Always, NoNeeds},

    {m::RList, k::RVent, "RVent", K::Keyword, &RVentKeywords, "", "none (0)", "resistor ventilator", Always, NoNeeds},
    {m::RList, k::RVentnmax, "RVentnmax", K::StrictReal, nullptr, "rev/min", "0", "highest ventilator revolutions",
     "when RVent= is given", "RVent=Yes"},
    {m::RList, k::RVentCutOff, "RVentCutOff", K::Real, nullptr, "ohm", "0", "resistance below which the ventilator stops",
     "when RVent= is given", "RVent=Yes"},
    {m::RList, k::Size, "RListLast", K::Byte, nullptr, "", "0",
     "the last main position: the resistor list of Size + 1 rows follows the line; above 64 is refused (-4)", Always, NoNeeds},
};

// The coupler keys, read alike under the three coupler markers.
struct CouplerKey {
    std::string_view Key;
    std::string_view Member;  // of a CouplerPair element
    // Strict for every row but beta, matching the StrictReal and Real calls in ReadCouplerBlock.
    K Kind;
    // Forces and stiffnesses are given in kN here and stored in N, so these differ from the units
    // in MemberUnits.
    std::string_view FileUnit;
    std::string_view Meaning;
};
// In the order ReadCouplerBlock reads them. CType is left out because it decides whether the
// others are read at all; MakeKeys adds it separately, ahead of these and without a condition.
constexpr CouplerKey CouplerKeys[] = {
    {k::kC, "kC", K::StrictReal, "kN/m", "coupler stiffness"},
    {k::DmaxC, "DmaxC", K::StrictReal, "m", "coupler travel limit"},
    {k::FmaxC, "FmaxC", K::StrictReal, "kN", "coupler force limit"},
    {k::kB, "kB", K::StrictReal, "kN/m", "buffer stiffness"},
    {k::DmaxB, "DmaxB", K::StrictReal, "m", "buffer travel limit"},
    {k::FmaxB, "FmaxB", K::StrictReal, "kN", "buffer force limit"},
    {k::beta, "beta", K::Real, "s/m", "damping factor"},
};

// A power-source block: the keys of its source kind, then the electric values.
struct BlockKey {
    // Written without the supply's prefix, which AddSupplies puts in front.
    std::string_view Key;
    std::string_view Member;  // of a PowerSourceParams
    K Kind;
    // Also selects the default text: with a word list it becomes "none (0)", without one a number.
    const KeywordTable* Words;
    std::string_view FileUnit;
    std::string_view Meaning;
    // Only the tail of a sentence: AddSupplies puts "when", the supply's kind key and "names"
    // before it, so it has to read on from there.
    std::string_view ReadWhen;
    std::string_view Kind1;  // a source kind that reads it ("Generator")
    std::string_view Extra;  // further keys it needs, after the block's own prefix
};
// The first seven belong to particular source kinds, the last three to whatever kind carries
// electric values. Kind1 is just one kind that leads to the key, not the full list: MaxVoltage
// gives Generator although ReadWhen admits more. SteamPress is the one row with an Extra, because
// naming PowerCable is not enough; the cable must also carry SteamPower.
constexpr BlockKey BlockKeys[] = {
    {k::PowerType, "PowerType", K::Keyword, &PowerKindKeywords, "", "kind of power of an internal source",
     "Internal, or a word of no kind", "Internal", ""},
    {k::TransducerInputV, "TransducerInputV", K::StrictReal, nullptr, "V", "input voltage of the transducer",
     "Transducer", "Transducer", ""},
    {k::GeneratorEngine, "GeneratorEngine", K::Keyword, &EngineKeywords, "", "the engine that turns the generator",
     "Generator", "Generator", ""},
    {k::Cap, "Cap", K::Real, nullptr, "", "accumulator capacity", "Accu", "Accu", ""},
    {k::RS, "RS", K::Keyword, &PowerSourceKeywords, "", "the source that recharges the accumulator", "Accu", "Accu", ""},
    {k::PowerTrans, "PowerTrans", K::Keyword, &PowerKindKeywords, "", "kind of power the cable carries",
     "PowerCable", "PowerCable", ""},
    {k::SteamPress, "SteamPress", K::Real, nullptr, "", "steam pressure of the cable (not used)",
     "PowerCable and its PowerTrans= SteamPower", "PowerCable", "PowerTrans=SteamPower"},
    {k::MaxVoltage, "MaxVoltage", K::StrictReal, nullptr, "V", "highest voltage",
     "any kind but Heater, Internal or a PowerCable carrying SteamPower", "Generator", ""},
    {k::MaxCurrent, "MaxCurrent", K::Real, nullptr, "A", "highest current",
     "any kind but Heater, Internal or a PowerCable carrying SteamPower", "Generator", ""},
    {k::IntR, "IntR", K::Real, nullptr, "ohm", "internal resistance",
     "any kind but Heater, Internal or a PowerCable carrying SteamPower", "Generator", ""},
};
// Kept apart from BlockKeys because these keys get no prefix and are listed once per section.
// ReadWhen and Kind1 are not consulted for these rows, as AddSupplies writes the condition and the
// need itself. All four are strict, so their default text ends up as the one from MarkNeeded.
constexpr BlockKey CollectorKeys[] = {
    {k::CollectorsNo, "CollectorsNo", K::StrictByte, nullptr, "", "current collectors", "", "CurrentCollector", ""},
    {k::MinH, "MinH", K::StrictReal, nullptr, "", "lowest collector height (not used)", "", "CurrentCollector", ""},
    {k::MaxH, "MaxH", K::StrictReal, nullptr, "", "highest collector height (not used)", "", "CurrentCollector", ""},
    {k::CSW, "CSW", K::StrictReal, nullptr, "", "collector value CSW (not used)", "", "CurrentCollector", ""},
};

// A supply of a section: the key naming its source kind, the prefix of its
// block's keys and the member it fills; an alternative needs its main one.
struct Supply {
    std::string_view Marker;
    // Joined directly to a kind word when a need is built, with nothing put between, so an equals
    // sign has to be part of the key constant.
    std::string_view KindKey;
    // Empty for both supplies of "Power:", which therefore share one set of block keys.
    std::string_view Prefix;
    // Ends in "Supply", which lets UnitName reduce it to the common name used in MemberUnits.
    std::string_view Member;
    std::string_view Meaning;
    std::string_view ReadWhen;
    std::string_view Needs;  // the keys before it that make it read
};
// Within a marker the main supply has to come before its alternative, and EnginePower before
// SystemPower. AddSupplies takes the first supply of the marker for the collector keys and stops
// its block loop on reaching SystemPower, so a swapped pair would lose the block keys of "Power:"
// and change the collector conditions.
constexpr Supply Supplies[] = {
    {m::Light, k::Light, chk_prefix::Light, "LightingSupply", "source kind of the lighting supply", "", ""},
    {m::Light, k::AlterLight, chk_prefix::AlterLight, "AltLightingSupply",
     "source kind of the alternative lighting supply", "when Light= is given", "Light=Heater"},
    {m::Clima, k::Heating, chk_prefix::Heating, "HeatingSupply", "source kind of the heating supply", "", ""},
    {m::Clima, k::AlterHeating, chk_prefix::AlterHeating, "AltHeatingSupply",
     "source kind of the alternative heating supply", "when Heating= is given", "Heating=Heater"},
    {m::Power, k::EnginePower, "", "EngineSupply", "source kind of the engine's supply", "", ""},
    {m::Power, k::SystemPower, "", "SystemSupply",
     "source kind of the systems' supply (Internal whenever EnginePower= is given)", "when EnginePower= is not given", ""},
};

// Copies the parts into a new string that owns its text. The third part may be left out:
// "CouplerPair[", "0" and "]." give "CouplerPair[0].", while two parts are simply put together.
std::string Joined(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string text(a);
    text += b;
    text += c;
    return text;
}

// Keeps the text that an entry's views point at for the life of the program.
std::string_view Kept(std::string text) {
    // Each string sits in its own heap object because the vector moves its elements when it grows.
    // A short std::string may hold its characters inside itself, so storing the strings directly
    // would leave earlier views dangling; moving the pointers leaves the text in place. There is
    // no lock: the calls come from MakeKeys, which runs once, inside the guarded initialisation in
    // ChkKeys. Entries are not removed.
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(std::move(text)));
    return *kept.back();
}

// Appends the keys of one section with power supplies in three groups: the key naming the source
// kind of each supply, the block keys, and the collector keys. The marker must have at least one
// row in Supplies, because the collector part calls front() on the list of matches; MakeKeys calls
// this for Light, Clima and Power only.
void AddSupplies(std::vector<ChkKeyInfo>& keys, std::string_view marker) {
    std::vector<const Supply*> supplies;
    // Gathers the matches in table order, on which both front() and the early break below depend.
    for (const Supply& supply : Supplies) {
        if (supply.Marker == marker) supplies.push_back(&supply);
    }
    // "Power:" is the special case: its two supplies have no prefix, so one key text fills
    // whichever of them is being read.
    const bool power = marker == m::Power;
    for (const Supply* supply : supplies) {
        // The empty prefix plays no part here: each supply has its own kind key, so both get an
        // entry even in "Power:".
        keys.push_back({marker, std::string(supply->KindKey), Joined(supply->Member, ".SupplyKind"), K::Keyword,
                        &PowerSourceKeywords, "", "none (0); a key without a value leaves the supply undefined",
                        supply->Meaning, supply->ReadWhen, supply->Needs});
    }
    // The block keys: under each prefix, or (in "Power:") once for either supply.
    for (const Supply* supply : supplies) {
        // With no prefix, a second round for SystemPower would append the same marker and key
        // pairs again. The single round made for EnginePower names both members instead.
        if (power && supply->KindKey == k::SystemPower) break;
        for (const BlockKey& block : BlockKeys) {
            // For MaxVoltage in "Power:" this gives "EngineSupply.MaxVoltage,
            // SystemSupply.MaxVoltage"; for the main lighting supply it gives
            // "LightingSupply.MaxVoltage" alone.
            const std::string members = power ? Joined("EngineSupply.", block.Member) + ", " + Joined("SystemSupply.", block.Member)
                                              : Joined(supply->Member, ".", block.Member);
            // Built up from the outside in. For SteamPress of the alternative lighting supply it
            // starts as "Light=Heater", then gets a space, the supply's kind key joined to
            // "PowerCable", another space, and the prefix joined to "PowerTrans=SteamPower". A
            // main supply has no needs of its own, so the separating space is left out and the
            // text starts with the kind key.
            std::string needs = std::string(supply->Needs);
            needs += needs.empty() ? "" : " ";
            needs += Joined(supply->KindKey, block.Kind1);
            if (!block.Extra.empty()) needs += " " + Joined(supply->Prefix, block.Extra);
            // IntR alone has a default other than 0, and only outside "Power:". The value is used
            // just for keys without a word list, and MarkNeeded later replaces it for strict ones
            // such as MaxVoltage.
            const std::string_view whole = block.Key == k::IntR && !power ? "0.001" : "0";
            // Meaning, condition and needs are put together in temporaries, so they pass through
            // Kept to outlive this call. Text taken from the constant tables can be passed on as
            // it is.
            keys.push_back({marker, Joined(supply->Prefix, block.Key), members, block.Kind, block.Words, block.FileUnit,
                            block.Words != nullptr ? "none (0)" : whole,
                            Kept(std::string(block.Meaning) + " of the " + std::string(supply->Member) + " block" +
                                 (power ? " (or of SystemSupply)" : "")),
                            Kept("when " + Joined(supply->KindKey, " names ", block.ReadWhen)), Kept(std::move(needs))});
        }
    }
    // The collector keys carry no prefix: every collector of the line shares them.
    std::string members;
    // Unlike the block loop, this one makes a single entry per key and lists every supply of the
    // section as its members, for instance "LightingSupply.CollectorsNo,
    // AltLightingSupply.CollectorsNo".
    for (const BlockKey& collector : CollectorKeys) {
        members.clear();
        for (const Supply* supply : supplies) {
            if (!members.empty()) members += ", ";
            members += Joined(supply->Member, ".", collector.Member);
        }
        // The condition and the sample need are built from the first supply, which needs no other
        // key before it, so the sample is just its kind key joined to "CurrentCollector".
        keys.push_back({marker, std::string(collector.Key), members, collector.Kind, nullptr, collector.FileUnit, "0",
                        collector.Meaning, Kept("when " + Joined(supplies.front()->KindKey, " names CurrentCollector")),
                        Kept(Joined(supplies.front()->KindKey, "CurrentCollector"))});
    }
}

// The kinds whose default text MarkNeeded replaces. A new strict kind has to be added here too, or
// its keys would show whatever default their table row holds.
bool IsStrict(K kind) { return kind == K::StrictReal || kind == K::StrictWhole || kind == K::StrictByte; }

// A strict key is needed wherever its section reads it: its absence ends
// the read as a malformed number at position 1.
void MarkNeeded(std::vector<ChkKeyInfo>& keys) {
    for (ChkKeyInfo& key : keys) {
        // Overwrites without looking at the old text, so the "0" in the row of Vmax, for example,
        // does not survive. The new text is a literal and needs no Kept.
        if (IsStrict(key.Kind)) key.Default = "none, needed where read (an absent key stops the read, code 1)";
    }
}

// Works through the sections in order and, for each, adds the plain keys, then the coupler keys,
// then the supply keys. Keys of one section therefore stand next to each other, whatever their
// source. "MotorParamTable:" matches none of the three and adds nothing, as its values come from
// table rows alone.
std::vector<ChkKeyInfo> MakeKeys() {
    std::vector<ChkKeyInfo> keys;
    for (const ChkSectionInfo& section : Sections) {
        const std::string_view marker = section.Marker;
        for (const Entry& e : Plain) {
            if (e.Marker != marker) continue;
            keys.push_back({e.Marker, std::string(e.Key), std::string(e.Members), e.Kind, e.Words, e.FileUnit, e.Default,
                            e.Meaning, e.ReadWhen, e.Needs});
        }
        // Testing the section catches all three coupler markers, since "BuffCoupl1." carries the
        // section value of "BuffCoupl."; the marker then tells which ends are filled.
        if (section.Section == ChkSection::BuffCoupl || section.Section == ChkSection::BuffCoupl2) {
            // Indices into CouplerPair, 0 for the front and 1 for the rear, as the section readers
            // use them. The general marker fills both because ReadBuffCouplSection copies front to
            // rear.
            const std::string_view ends = marker == m::BuffCoupl ? "0,1" : marker == m::BuffCoupl1 ? "0" : "1";
            // Reads the list one character at a time, which is enough for single-digit indices.
            // With "0,1" and "kB" it returns "CouplerPair[0].kB, CouplerPair[1].kB"; with "1" only
            // the second of these.
            const auto membersOf = [&](std::string_view member) {
                std::string members;
                for (const char end : ends) {
                    if (end == ',') continue;
                    if (!members.empty()) members += ", ";
                    members += Joined("CouplerPair[", std::string(1, end), "].") + std::string(member);
                }
                return members;
            };
            keys.push_back({marker, std::string(k::CType), membersOf("CouplerKind"), K::Keyword, &CouplerKeywords, "",
                            "none (0)", "coupler kind", Always, NoNeeds});
            // Only beta is given a default text here; the strict keys get an empty one that
            // MarkNeeded fills in.
            for (const CouplerKey& c : CouplerKeys) {
                keys.push_back({marker, std::string(c.Key), membersOf(c.Member), c.Kind, nullptr, c.FileUnit,
                                c.Kind == K::Real ? "the built-in value of Bare and Articulated; else as before" : "",
                                c.Meaning, CouplerRead,
                                "CType=Screw"});
            }
        }
        if (marker == m::Light || marker == m::Clima || marker == m::Power) AddSupplies(keys, marker);
    }
    // Has to follow the loop, so that the generated coupler and supply keys are treated like the
    // plain ones.
    MarkNeeded(keys);
    return keys;
}

// Accepts decimal digits with an optional leading minus, because the rows of BrakeStepTable start
// at -2. "-2" and "10" pass; an empty text, a lone "-" and "1a" do not.
bool IsIndex(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = text.front() == '-' ? 1 : 0;
    // Without this test a lone minus would skip the digit loop and count as an index.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// A member as the unit list names it: indices as "[]", a supply as "Supply".
std::string UnitName(std::string_view member) {
    // Turns a concrete member name into the spelling of MemberUnits in two steps.
    // "CouplerPair[1].kB" becomes "CouplerPair[].kB", and "LightingSupply.MaxVoltage" becomes
    // "Supply.MaxVoltage". A name already written with "[]" comes out unchanged, because an empty
    // index fails IsIndex and the brackets are copied as they are.
    std::string name;
    for (std::size_t i = 0; i < member.size(); ++i) {
        if (member[i] == '[') {
            // Brackets that are not closed or hold something other than a number are no index and
            // are copied character by character.
            const std::size_t close = member.find(']', i);
            if (close != std::string_view::npos && IsIndex(member.substr(i + 1, close - i - 1))) {
                name += "[]";
                // Leaves the position on the closing bracket; the loop's own increment then steps
                // past it.
                i = close;
                continue;
            }
        }
        name += member[i];
    }
    // Without a dot the search gives npos and the whole name counts as the first part, so a bare
    // "EngineSupply" is also reduced to "Supply".
    const std::size_t dot = name.find('.');
    const std::string_view first = std::string_view(name).substr(0, dot);
    // The length test leaves a name that is already just "Supply" alone. The variable first is a
    // view into name, so it must not be used after this assignment; the right-hand side is
    // finished before name changes.
    if (first.size() > 6 && first.substr(first.size() - 6) == "Supply") name = "Supply" + name.substr(first.size());
    return name;
}

}  // namespace

// Gives the wording for each kind of value. The returned views point at literals, so they stay
// valid for the whole run.
std::string_view ChkValueKindName(ChkValueKind kind) {
    switch (kind) {
        case K::StrictReal: return "strict number";
        case K::Real: return "number";
        case K::StrictWhole: return "strict whole number";
        case K::Whole: return "whole number";
        case K::StrictByte: return "strict whole number 0 to 255";
        case K::Byte: return "whole number 0 to 255";
        case K::Keyword: return "keyword";
        case K::Words: return "keywords";
        case K::Text: return "text";
    }
    // Reached only by a value that is none of the enumerators, which yields an empty name instead
    // of running off the end of the function.
    return "";
}

std::span<const ChkSectionInfo> ChkSections() { return Sections; }

// Builds the list on the first call and returns the same one afterwards. The language lets one
// thread run the initialisation while others wait. As the vector is const and never grows again,
// pointers to its elements stay valid, which FindChkKey and ChkKeysOf rely on.
const std::vector<ChkKeyInfo>& ChkKeys() {
    static const std::vector<ChkKeyInfo> keys = MakeKeys();
    return keys;
}

std::span<const ChkTableColumn> ChkTableColumns() { return Columns; }
std::span<const ChkOutcomeInfo> ChkOutcomes() { return Outcomes; }

// Covers the outcomes that have no row in Outcomes: the code is then a position inside the value,
// not one of the named constants.
std::string_view ChkStrictFailureMeaning() {
    return "a mandatory value is not a valid number: the code is the position of the first offending character of "
           "the value, 1 for a missing or empty value";
}

// Compares the whole marker text, so "BuffCoupl." does not match "BuffCoupl1.". An unknown marker
// gives null, which the caller has to test for.
const ChkSectionInfo* FindChkSection(std::string_view marker) {
    for (const ChkSectionInfo& section : Sections) {
        if (section.Marker == marker) return &section;
    }
    return nullptr;
}

// Needs the marker as well as the key, because the same key text occurs in several sections: CType
// stands under all three coupler markers, each time with different members. Returns null when the
// pair is not listed; otherwise the pointer refers to the list held by ChkKeys.
const ChkKeyInfo* FindChkKey(std::string_view marker, std::string_view key) {
    for (const ChkKeyInfo& info : ChkKeys()) {
        if (info.Marker == marker && info.Key == key) return &info;
    }
    return nullptr;
}

// Keeps the order of the list and returns pointers into it, not copies. The result is empty for an
// unknown marker and also for "MotorParamTable:", which is a known section without keys.
std::vector<const ChkKeyInfo*> ChkKeysOf(std::string_view marker) {
    std::vector<const ChkKeyInfo*> keys;
    for (const ChkKeyInfo& info : ChkKeys()) {
        if (info.Marker == marker) keys.push_back(&info);
    }
    return keys;
}

// Normalises the name first, so any index or supply will do: "RList[12].Resistance" is looked up
// as "RList[].Resistance" and gives "ohm". The result points at a literal, not at the local name.
std::string_view RecordUnit(std::string_view member) {
    const std::string name = UnitName(member);
    for (const MemberUnit& unit : MemberUnits) {
        if (unit.Member == name) return unit.Unit;
    }
    // An empty view means that no unit is listed, be it a plain number such as AxleCount or a name
    // the table does not know; the caller cannot tell the two apart.
    return std::string_view();
}

std::string_view RecordUnitOf(const ChkKeyInfo& key) {
    const std::string_view members = key.Members;
    // Takes the text up to the first comma, or all of it when there is none. "IminLo,
    // IminSelected" is looked up as IminLo and gives "A"; "AxleLayout, PoweredAxles, AxleCount" is
    // looked up as AxleLayout and gives no unit. This is the unit of the stored value; the unit
    // written in the file is the key's FileUnit.
    return RecordUnit(members.substr(0, members.find(',')));
}
