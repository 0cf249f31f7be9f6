/*
 * Turns a vehicle record into JSON text or into a flat list of its values, with one walk over the
 * record serving both. RecordToJson and RecordMembers each build a RecordWriter and hand it to
 * WriteRecord, which calls the section writers in a fixed order; that order is the order of the
 * output. Each value passes through the writer's typed methods to Item, which sends its text to
 * the JSON writer and files a copy under its path. A section must close every object and array it
 * opens, because a value's path depends on what is open when it is written.
 */
#include "cli/record_json.h"

#include <cstdint>
#include <string>
#include <vector>

#include "mover/chk_key_table.h"
#include "mover/chk_keywords.h"
#include "text/json.h"

namespace {

// Writes the record as JSON, one member or element per line, and keeps
// every value it writes as a member named by its path.
class RecordWriter {
public:
    // The style matters to Code alone; numbers, flags and plain text come out alike in both
    // styles.
    explicit RecordWriter(KeywordStyle style) : style_(style) {}
    // The key stays null for the outermost object and for the elements of an array, which have no
    // name of their own.
    void BeginObject(const char* key = nullptr) { w_.BeginObject(key); }
    void EndObject() { w_.EndObject(); }
    void BeginArray(const char* key = nullptr) { w_.BeginArray(key); }
    void EndArray() { w_.EndArray(); }

    // Formats the value and leaves the rest to Item, as the other typed methods do, so the member
    // list holds the very text that goes into the JSON.
    void Real(const char* key, double x) { Item(key, JsonNumber(x)); }
    // Takes 64 bits so that integers of different widths can share one method. The byte that Code
    // passes on widens to a number here and is not taken for a character: 65 is written as 65.
    void Whole(const char* key, std::int64_t x) { Item(key, std::to_string(x)); }
    void Flag(const char* key, bool x) { Item(key, x ? "true" : "false"); }
    void Text(const char* key, const std::string& x) { Item(key, JsonString(x)); }
    // The caller hands over finished JSON text, which goes on to Item with no quoting or escaping
    // here.
    void Raw(const char* key, const std::string& json) { Item(key, json); }
    // A code read from a keyword of the file: "ElectricSeriesMotor (3)" in
    // words, the bare number for a code no keyword of its table has.
    void Code(const char* key, std::uint8_t code, const KeywordTable& table) {
        // An empty word stands for both cases that fall back to the number: the Codes style, and a
        // code that has no keyword in the table. The one test below covers them together.
        const std::string_view word = style_ == KeywordStyle::Words ? KeywordWord(table, code) : std::string_view();
        if (word.empty()) return Whole(key, code);
        // For the word ElectricSeriesMotor and code 3 this builds "ElectricSeriesMotor (3)".
        const std::string words = std::string(word) + " (" + std::to_string(code) + ")";
        Item(key, JsonString(words));
        // Item has just appended this member, so back() is the right one; nothing may be written
        // between the two calls. Words keeps the bare text, while Value has it as a quoted JSON
        // string.
        members_.back().Words = words;
    }

    // "units": every member written so far that has a unit, by its path.
    void Units() {
        // Goes straight to the JSON writer and not through Item. Item would append to members_
        // while the loop walks it, which can invalidate the loop's iterators, and the units would
        // turn up as members themselves.
        w_.BeginObject("units");
        for (const RecordMember& member : members_) {
            // The key is the whole path as one flat name, such as "EngineSupply.MaxVoltage", so
            // this object has no nesting.
            if (!member.Unit.empty()) w_.Text(member.Name.c_str(), member.Unit);
        }
        w_.EndObject();
    }

    std::string Take() { return w_.Take(); }
    // Moves the list out, so nothing may rely on the writer's members afterwards; Units in
    // particular has to come before it.
    std::vector<RecordMember> TakeMembers() { return std::move(members_); }

private:
    // Each member with the unit the record holds it in (the format's table).
    void Item(const char* key, const std::string& value) {
        // Asked for while the enclosing objects are still open. The key alone would not do:
        // MaxVoltage occurs in each of the six supplies.
        std::string path = w_.PathOf(key);
        // Read before the next statement moves path into the member.
        const std::string_view unit = RecordUnit(path);
        // The last field, Words, starts empty; Code fills it in afterwards for a keyword.
        members_.push_back({std::move(path), value, std::string(unit), {}});
        w_.Raw(key, value);
    }

    KeywordStyle style_;
    JsonWriter w_;
    // Grows in writing order on every walk, even when only the JSON is wanted, since Units reads
    // it.
    std::vector<RecordMember> members_;
};

// The key keeps the equal X, Y and Z of different vectors apart, as in "Position.X" and
// "AuxVector.X".
void WriteVector(RecordWriter& w, const char* key, const Vector3& v) {
    w.BeginObject(key);
    w.Real("X", v.X);
    w.Real("Y", v.Y);
    w.Real("Z", v.Z);
    w.EndObject();
}

// Writes the same members whatever SupplyKind says, so the six supplies have one shape and the
// lines of two records match up in a diff.
void WriteSupply(RecordWriter& w, const char* key, const PowerSourceParams& s) {
    w.BeginObject(key);
    w.Real("MaxVoltage", s.MaxVoltage);
    w.Real("MaxCurrent", s.MaxCurrent);
    w.Real("IntR", s.IntR);
    w.Code("SupplyKind", s.SupplyKind, PowerSourceKeywords);
    w.Code("PowerType", s.PowerType, PowerKindKeywords);
    w.Real("TransducerInputV", s.TransducerInputV);
    // Shares its keyword table with the vehicle's own EngineType, so a new engine keyword serves
    // both.
    w.Code("GeneratorEngine", s.GeneratorEngine, EngineKeywords);
    w.Real("Cap", s.Cap);
    w.Whole("RS", s.RS);
    w.Whole("CollectorsNo", s.CollectorsNo);
    w.Real("MinH", s.MinH);
    w.Real("MaxH", s.MaxH);
    w.Real("CSW", s.CSW);
    w.Whole("PowerTrans", s.PowerTrans);
    w.Real("SteamPress", s.SteamPress);
    w.EndObject();
}

// Opens its object without a key, since it is an element of the CouplerPair array; the paths then
// carry its position, as in "CouplerPair[0].kC".
void WriteCoupler(RecordWriter& w, const CouplerParams& c) {
    w.BeginObject();
    w.Real("kB", c.kB);
    w.Real("kC", c.kC);
    w.Real("beta", c.beta);
    w.Real("DmaxB", c.DmaxB);
    w.Real("FmaxB", c.FmaxB);
    w.Real("DmaxC", c.DmaxC);
    w.Real("FmaxC", c.FmaxC);
    w.Code("CouplerKind", c.CouplerKind, CouplerKeywords);
    w.Whole("LinkBits", c.LinkBits);
    // Only the presence of a neighbour is told, not which vehicle it is. The absent case is null,
    // so Flag, which would write false, does not fit.
    w.Raw("Neighbour", c.Neighbour ? "true" : "null");
    w.Real("LinkForce", c.LinkForce);
    w.Real("Gap", c.Gap);
    w.Flag("Overstressed", c.Overstressed);
    w.EndObject();
}

// The vehicle's identity and its power supplies.
void WriteIdentity(RecordWriter& w, const TMoverParameters& v) {
    w.Text("CharacteristicsPath", v.CharacteristicsPath);
    w.Code("CategoryCode", v.CategoryCode, CategoryKeywords);
    w.Text("TypeName", v.TypeName);
    w.Code("EngineType", v.EngineType, EngineKeywords);
    WriteSupply(w, "EngineSupply", v.EngineSupply);
    WriteSupply(w, "SystemSupply", v.SystemSupply);
    WriteSupply(w, "HeatingSupply", v.HeatingSupply);
    WriteSupply(w, "AltHeatingSupply", v.AltHeatingSupply);
    WriteSupply(w, "LightingSupply", v.LightingSupply);
    WriteSupply(w, "AltLightingSupply", v.AltLightingSupply);
}

// Main parameters, body and wheels.
void WriteBody(RecordWriter& w, const TMoverParameters& v) {
    w.Real("Vmax", v.Vmax);
    w.Real("Mass", v.Mass);
    w.Real("Power", v.Power);
    w.Real("HeatingP", v.HeatingP);
    w.Real("LightP", v.LightP);
    w.BeginObject("Dimensions");
    w.Real("Width", v.Dimensions.Width);
    w.Real("Length", v.Dimensions.Length);
    w.Real("Height", v.Dimensions.Height);
    w.EndObject();
    w.Real("Cx", v.Cx);
    w.Real("WheelDia", v.WheelDia);
    w.Real("TrackWidth", v.TrackWidth);
    w.Real("AIM", v.AIM);
    w.Text("AxleLayout", v.AxleLayout);
    w.Whole("PoweredAxles", v.PoweredAxles);
    w.Whole("AxleCount", v.AxleCount);
    w.Code("BearingType", v.BearingType, BearingKeywords);
    w.Real("Ad", v.Ad);
    w.Real("Bd", v.Bd);
}

// Brakes and sand.
void WriteBrakes(RecordWriter& w, const TMoverParameters& v) {
    w.Whole("NBpA", v.NBpA);
    w.Whole("SandCap", v.SandCap);
    w.Code("BrakeSystem", v.BrakeSystem, BrakeSystemKeywords);
    w.Code("BrakeType", v.BrakeType, BrakeTypeKeywords);
    w.Code("LocalBrake", v.LocalBrake, LocalBrakeKeywords);
    w.BeginObject("BrakeStepTable");
    // Both ends are included: -2 to 10 gives 13 rows. They are members named by index because a
    // JSON array would number them from 0 and row -2 would lose its number.
    for (int i = BrakeStepFirst; i <= BrakeStepLast; ++i) {
        const BrakePressureRow& row = v.BrakeStepTable[i];
        const std::string index = std::to_string(i);
        w.BeginObject(index.c_str());
        w.Real("Value1", row.Value1);
        w.Real("Value2", row.Value2);
        w.Real("Value3", row.Value3);
        // Each row has a brake system code of its own, read with the same table as the vehicle's
        // BrakeSystem.
        w.Code("RowBrakeSystem", row.RowBrakeSystem, BrakeSystemKeywords);
        w.EndObject();
    }
    w.EndObject();
    w.Code("ASB", v.ASB, AsbKeywords);
    w.Real("MBF", v.MBF);
    w.Real("MaxBP", v.MaxBP);
    w.Real("CylinderForceFactor", v.CylinderForceFactor);
    w.Real("HiPP", v.HiPP);
    w.Real("LoPP", v.LoPP);
    w.Real("PipePressureSpan", v.PipePressureSpan);
    w.Real("CylinderVolume", v.CylinderVolume);
    w.Real("Vv", v.Vv);
    w.Whole("BCN", v.BCN);
    w.Real("BCR", v.BCR);
    w.Real("BCD", v.BCD);
    w.Real("BCM", v.BCM);
    w.Real("MinCP", v.MinCP);
    w.Real("MaxCP", v.MaxCP);
    w.Real("CompressorSpeed", v.CompressorSpeed);
    w.BeginObject("BDelay");
    // The table counts from 1, so it is an object too. The temporary string lives until the call
    // to Real has returned, which keeps the pointer from c_str valid for as long as it is used.
    for (int i = 1; i <= 4; ++i) w.Real(std::to_string(i).c_str(), v.BDelay[i]);
    w.EndObject();
}

// Controllers, security and the circuit tables.
void WriteControllers(RecordWriter& w, const TMoverParameters& v) {
    w.Whole("BCPN", v.BCPN);
    w.Whole("MCPN", v.MCPN);
    w.Whole("SCPN", v.SCPN);
    w.BeginObject("Security");
    // Written with Whole and not Code, so it stays a bare number in the Words style as well.
    w.Whole("AwareSystem", v.Security.AwareSystem);
    w.Real("AwareDelay", v.Security.AwareDelay);
    w.Real("SoundSignalDelay", v.Security.SoundSignalDelay);
    w.Real("EmergencyBrakeDelay", v.Security.EmergencyBrakeDelay);
    w.Whole("SecurityStatus", v.Security.SecurityStatus);
    w.Real("CabSignalTimer", v.Security.CabSignalTimer);
    w.Whole("CabSignalValue1", v.Security.CabSignalValue1);
    w.Whole("CabSignalValue2", v.Security.CabSignalValue2);
    w.EndObject();
    w.BeginArray("RList");
    // Every row the table holds is written, not only those up to RListLast. That index follows as
    // a member of its own, so a reader can tell where it points.
    for (const RListEntry& row : v.RList) {
        w.BeginObject();
        w.Whole("RelayCode", row.RelayCode);
        w.Real("Resistance", row.Resistance);
        w.Whole("Branches", row.Branches);
        w.Whole("SeriesMotors", row.SeriesMotors);
        w.Whole("AutoStep", row.AutoStep);
        w.EndObject();
    }
    w.EndArray();
    w.Whole("RListLast", v.RListLast);
    w.BeginArray("MotorParamTable");
    for (const MotorParamRow& row : v.MotorParamTable) {
        w.BeginObject();
        w.Real("TorqueCoef", row.TorqueCoef);
        w.Real("TorqueSatCurrent", row.TorqueSatCurrent);
        w.Real("EmfCoef", row.EmfCoef);
        w.Real("EmfSatCurrent", row.EmfSatCurrent);
        w.Whole("AutoStep", row.AutoStep);
        w.EndObject();
    }
    w.EndArray();
}

// Transmission, engine and circuit.
void WriteTransmission(RecordWriter& w, const TMoverParameters& v) {
    w.Whole("TransDriving", v.TransDriving);
    w.Whole("TransDriven", v.TransDriven);
    w.Real("TransmissionRatio", v.TransmissionRatio);
    w.Real("Volt", v.Volt);
    w.Real("WindingRes", v.WindingRes);
    w.Real("CircuitRes", v.CircuitRes);
    w.Whole("IminLo", v.IminLo);
    w.Whole("IminHi", v.IminHi);
    w.Whole("ImaxLo", v.ImaxLo);
    w.Whole("ImaxHi", v.ImaxHi);
    w.Real("nmax", v.nmax);
    w.Real("IniCDelay", v.IniCDelay);
    w.Real("SCDelay", v.SCDelay);
    // Each of these codes goes with its own keyword table. All tables have the same type, so a
    // mixed-up one would still compile and give a wrong word or a bare number.
    w.Code("AutoRelay", v.AutoRelay, AutoRelayKeywords);
    w.Code("CoupledCtrl", v.CoupledCtrl, CoupledCtrlKeywords);
    w.Code("DynamicBrakeType", v.DynamicBrakeType, DynamicBrakeKeywords);
    w.Code("RVent", v.RVent, RVentKeywords);
    w.Real("RVentnmax", v.RVentnmax);
    w.Real("RVentCutOff", v.RVentCutOff);
    w.Real("Ftmax", v.Ftmax);
}

// Cargo parameters.
void WriteCargo(RecordWriter& w, const TMoverParameters& v) {
    w.Whole("MaxLoad", v.MaxLoad);
    w.Text("LoadAccepted", v.LoadAccepted);
    w.Text("LoadQ", v.LoadQ);
    w.Real("OverLoadFactor", v.OverLoadFactor);
    w.Real("LoadSpeed", v.LoadSpeed);
    w.Real("UnLoadSpeed", v.UnLoadSpeed);
}

// Placement and couplers.
void WritePlacement(RecordWriter& w, const TMoverParameters& v) {
    WriteVector(w, "Position", v.Position);
    WriteVector(w, "AuxVector", v.AuxVector);
    w.Text("Name", v.Name);
    w.BeginArray("CouplerPair");
    // The elements take their number from the order of this loop, so "CouplerPair[0]" is the first
    // coupler the record holds.
    for (const CouplerParams& coupler : v.CouplerPair) WriteCoupler(w, coupler);
    w.EndArray();
}

// The running state: motion, forces and brakes.
void WriteRunningState(RecordWriter& w, const TMoverParameters& v) {
    w.Whole("LinkIdleSteps", v.LinkIdleSteps);
    w.Flag("ProtectionEvent", v.ProtectionEvent);
    w.Whole("CueBits", v.CueBits);
    w.Real("Velocity", v.Velocity);
    w.Real("SpeedKmh", v.SpeedKmh);
    w.Real("WheelRps", v.WheelRps);
    w.Real("PowerDrawn", v.PowerDrawn);
    w.Real("BrakingForce", v.BrakingForce);
    w.Real("ResistanceForce", v.ResistanceForce);
    w.Real("DrivingForce", v.DrivingForce);
    w.Real("RetardingForce", v.RetardingForce);
    w.Real("NetForce", v.NetForce);
    w.Real("ShoeForce", v.ShoeForce);
    w.Flag("WheelSlip", v.WheelSlip);
    w.Flag("SandingOn", v.SandingOn);
    w.Real("SandLeft", v.SandLeft);
    w.Real("CylinderPressure", v.CylinderPressure);
    w.Real("PipePressure", v.PipePressure);
    w.Real("AirStore", v.AirStore);
    w.Real("ReservoirAir", v.ReservoirAir);
    w.Real("LocalBrakePressure", v.LocalBrakePressure);
    w.Whole("BrakeCtrlSetting", v.BrakeCtrlSetting);
    w.Whole("HandBrakeSetting", v.HandBrakeSetting);
    w.Flag("EmergencyBrakeOn", v.EmergencyBrakeOn);
    w.Flag("DynamicBrakeOn", v.DynamicBrakeOn);
    w.Whole("DamageBits", v.DamageBits);
}

// The command waiting for the vehicle and the track under it.
void WriteCommandAndTrack(RecordWriter& w, const TMoverParameters& v) {
    // Written whether or not a command is waiting, so the layout of the JSON does not depend on
    // the vehicle's state.
    w.BeginObject("PendingCommand");
    w.Text("CommandText", v.PendingCommand.CommandText);
    w.Real("Param1", v.PendingCommand.Param1);
    w.Real("Param2", v.PendingCommand.Param2);
    // Nests one level deeper than the other vectors: its paths read "PendingCommand.Place.X".
    WriteVector(w, "Place", v.PendingCommand.Place);
    w.EndObject();
    w.BeginObject("TrackGeometry");
    w.Real("GeometryA", v.TrackGeometry.GeometryA);
    w.Real("GeometryLength", v.TrackGeometry.GeometryLength);
    w.Real("GeometryRise", v.TrackGeometry.GeometryRise);
    w.Real("GeometryD", v.TrackGeometry.GeometryD);
    w.EndObject();
    w.BeginObject("TrackData");
    w.Real("Gauge", v.TrackData.Gauge);
    w.Real("Friction", v.TrackData.Friction);
    w.Whole("TrackCategory", v.TrackData.TrackCategory);
    w.Whole("TrackCode1", v.TrackData.TrackCode1);
    w.Whole("TrackCode2", v.TrackData.TrackCode2);
    w.Real("TrackExtra", v.TrackData.TrackExtra);
    w.EndObject();
}

// The state of the controllers, the motors and the cargo.
void WriteDriveState(RecordWriter& w, const TMoverParameters& v) {
    w.Flag("MainSwitchOn", v.MainSwitchOn);
    w.Whole("MainControllerPosition", v.MainControllerPosition);
    w.Whole("SecondaryControllerPosition", v.SecondaryControllerPosition);
    w.Whole("DirectionLever", v.DirectionLever);
    w.Whole("CabSide", v.CabSide);
    w.Real("SwitchingTimer", v.SwitchingTimer);
    w.Real("LineVoltage", v.LineVoltage);
    w.Real("MotorRevs", v.MotorRevs);
    w.Real("MotorCurrentNow", v.MotorCurrentNow);
    w.Real("TotalCurrent", v.TotalCurrent);
    w.Real("MotorTorqueNow", v.MotorTorqueNow);
    w.Real("AxleTorque", v.AxleTorque);
    w.Real("WheelForce", v.WheelForce);
    w.Real("TractiveForce", v.TractiveForce);
    w.Whole("IminSelected", v.IminSelected);
    w.Whole("ImaxSelected", v.ImaxSelected);
    w.Real("MotorVoltage", v.MotorVoltage);
    w.Whole("MainPositionReached", v.MainPositionReached);
    w.Whole("SecondaryPositionReached", v.SecondaryPositionReached);
    w.Flag("CurrentBlocked", v.CurrentBlocked);
    w.Real("MotorTimer", v.MotorTimer);
    w.Flag("AutoRelayOn", v.AutoRelayOn);
    w.Flag("OverloadTripped", v.OverloadTripped);
    w.Flag("ResistorsActive", v.ResistorsActive);
    w.Real("FanRevs", v.FanRevs);
    w.Real("DrivenForce", v.DrivenForce);
    w.Real("DrivenTimer", v.DrivenTimer);
    w.Whole("DrivenCount", v.DrivenCount);
    w.Real("PhaseAngle", v.PhaseAngle);
    w.Whole("CargoAmount", v.CargoAmount);
    w.Text("CargoKind", v.CargoKind);
    w.Whole("CargoTransfer", v.CargoTransfer);
    w.Real("CargoTimer", v.CargoTimer);
}

// Nothing finds the record's fields by itself: a new field appears in the JSON and in the member
// list only once one of these sections writes it. Moving a section moves its lines in every output
// and so disturbs a diff against an older one.
void WriteRecord(RecordWriter& w, const TMoverParameters& v, bool units = false) {
    w.BeginObject();
    WriteIdentity(w, v);
    WriteBody(w, v);
    WriteBrakes(w, v);
    WriteControllers(w, v);
    WriteTransmission(w, v);
    WriteCargo(w, v);
    WritePlacement(w, v);
    WriteRunningState(w, v);
    WriteCommandAndTrack(w, v);
    WriteDriveState(w, v);
    // Has to follow all sections, because Units lists only what has been written by then, and to
    // precede EndObject, so that "units" is the last member of the record.
    if (units) w.Units();
    w.EndObject();
}

}  // namespace

// The member list is gathered here too, serves "units" if that is asked for, and is dropped with
// the writer.
std::string RecordToJson(const TMoverParameters& vehicle, KeywordStyle style, RecordUnits units) {
    RecordWriter w(style);
    WriteRecord(w, vehicle, units == RecordUnits::Listed);
    return w.Take();
}

// Makes the same walk, so names, values and order agree with the JSON text, which is dropped. The
// units object is not asked for, as each member carries its own unit.
std::vector<RecordMember> RecordMembers(const TMoverParameters& vehicle, KeywordStyle style) {
    RecordWriter w(style);
    WriteRecord(w, vehicle);
    return w.TakeMembers();
}
