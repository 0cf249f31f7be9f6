/*
 * Turns one vehicle record into indented JSON text. RecordToJson walks the record in a fixed order
 * and hands each value to a JsonWriter, which places commas, line breaks and indentation and
 * collects everything in a single string; small helpers write the sub-records that occur more than
 * once. Numbers and text pass through JsonNumber and JsonString, so escaping and non-finite values
 * are dealt with in one place. Calls on the writer must nest: what is begun is ended in reverse
 * order, and the text is taken after the last end.
 */
#include "cli/record_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Length of the well-formed UTF-8 character starting at text[i], or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    // The lead byte gives the length and the top bits of the code point. 0xC0 and 0xC1 are left
    // out because they could only start two-byte forms of characters below 0x80, and leads above
    // 0xF4 because they would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07u;
    } else {
        // Continuation bytes, 0x80 to 0xBF, land here as well, since none of them can start a
        // character.
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (i + length > text.size()) return 0;
    // Each continuation byte has the form 10xxxxxx and adds six bits. For E2 82 AC the code goes
    // 0x2, 0x82, 0x20AC, which passes the checks below and gives length 3.
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Bytes of the right form can still be ill-formed: E0 80 80 decodes to 0, below the 0x800
    // where three bytes begin; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000,
    // past the last code point.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Builds the quoted string in one pass, so the result is valid UTF-8 whatever bytes come in. Zero
// bytes are escaped like other control characters, as the loop goes by size and not by terminator.
// An empty text gives just the two quotes.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = Utf8Length(text, i); length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));  // Latin-1
            out += escape;
            ++i;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same double; null when not finite.
std::string JsonNumber(double x) {
    if (!std::isfinite(x)) return "null";
    char text[32];
    // to_chars ignores the locale, so the decimal separator is a point everywhere, and it adds no
    // terminating zero. The longest result has 24 characters, such as -2.2250738585072014e-308, so
    // the buffer suffices and the error code is not looked at.
    const auto result = std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
}

// Writes nested objects and arrays, one member or element per line.
class JsonWriter {
public:
    void BeginObject(const char* key = nullptr) { Open(key, '{'); }
    void EndObject() { Close('}'); }
    void BeginArray(const char* key = nullptr) { Open(key, '['); }
    void EndArray() { Close(']'); }

    void Real(const char* key, double x) { Item(key, JsonNumber(x)); }
    void Whole(const char* key, std::int64_t x) { Item(key, std::to_string(x)); }
    void Flag(const char* key, bool x) { Item(key, x ? "true" : "false"); }
    void Text(const char* key, const std::string& x) { Item(key, JsonString(x)); }
    // The text goes in unchanged, so it must already be one complete JSON value.
    void Raw(const char* key, const std::string& json) { Item(key, json); }

    // Moves the buffer out instead of copying it, so this is the last call on a writer, made once
    // all containers are closed.
    std::string Take() { return std::move(out_) + "\n"; }

private:
    // Prepares the place for the next value in the innermost open container. The comma is written
    // before an element and not after one, because only then is it known that another follows. The
    // outermost value has no container and so gets no comma, line break or indentation.
    void Start(const char* key) {
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
            out_ += '\n';
            // Two spaces for each open container: a member of Dimensions, which lies inside the
            // root object, gets four.
            out_.append(2 * first_.size(), ' ');
        }
        // The key is copied into the output here, so the caller's pointer has to last only for the
        // call.
        if (key) out_ += JsonString(key) + ": ";
    }
    void Item(const char* key, const std::string& value) {
        Start(key);
        out_ += value;
    }
    // Start runs before the push, so the new container is placed as an element of its parent.
    void Open(const char* key, char bracket) {
        Start(key);
        out_ += bracket;
        first_.push_back(true);
    }
    // The indentation is taken after the pop, so the bracket lines up with the line that opened
    // the container. An empty container stays on one line, as in "RList": []. Each call needs an
    // open container, since back() on an empty vector is undefined, and the bracket must match the
    // opening one, which is not checked.
    void Close(char bracket) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            out_.append(2 * first_.size(), ' ');
        }
        out_ += bracket;
    }

    std::string out_;
    std::vector<bool> first_;  // per open container: no element written yet
};

void WriteVector(JsonWriter& w, const char* key, const Vector3& v) {
    w.BeginObject(key);
    w.Real("X", v.X);
    w.Real("Y", v.Y);
    w.Real("Z", v.Z);
    w.EndObject();
}

// Writes the same fifteen members whatever the SupplyKind, so the blocks of two records line up in
// a diff.
void WriteSupply(JsonWriter& w, const char* key, const PowerSourceParams& s) {
    w.BeginObject(key);
    w.Real("MaxVoltage", s.MaxVoltage);
    w.Real("MaxCurrent", s.MaxCurrent);
    w.Real("IntR", s.IntR);
    w.Whole("SupplyKind", s.SupplyKind);
    w.Whole("PowerType", s.PowerType);
    w.Real("TransducerInputV", s.TransducerInputV);
    w.Whole("GeneratorEngine", s.GeneratorEngine);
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

void WriteCoupler(JsonWriter& w, const CouplerParams& c) {
    w.BeginObject();
    w.Real("kB", c.kB);
    w.Real("kC", c.kC);
    w.Real("beta", c.beta);
    w.Real("DmaxB", c.DmaxB);
    w.Real("FmaxB", c.FmaxB);
    w.Real("DmaxC", c.DmaxC);
    w.Real("FmaxC", c.FmaxC);
    w.Whole("CouplerKind", c.CouplerKind);
    w.Whole("LinkBits", c.LinkBits);
    // Flag would write false for an empty Neighbour, so the literal goes through Raw. Only its
    // presence is recorded; the neighbour itself is not followed, which keeps one record from
    // pulling in others.
    w.Raw("Neighbour", c.Neighbour ? "true" : "null");
    w.Real("LinkForce", c.LinkForce);
    w.Real("Gap", c.Gap);
    w.Flag("Overstressed", c.Overstressed);
    w.EndObject();
}

}  // namespace

// The order of calls is the order of lines in the output, so moving one shows up in a diff against
// older output. A member added to the record appears only once a call for it is added here, with
// its key spelled by hand.
std::string RecordToJson(const TMoverParameters& v) {
    JsonWriter w;
    w.BeginObject();

    // Identity and power supplies
    w.Text("CharacteristicsPath", v.CharacteristicsPath);
    w.Whole("CategoryCode", v.CategoryCode);
    w.Text("TypeName", v.TypeName);
    w.Whole("EngineType", v.EngineType);
    WriteSupply(w, "EngineSupply", v.EngineSupply);
    WriteSupply(w, "SystemSupply", v.SystemSupply);
    WriteSupply(w, "HeatingSupply", v.HeatingSupply);
    WriteSupply(w, "AltHeatingSupply", v.AltHeatingSupply);
    WriteSupply(w, "LightingSupply", v.LightingSupply);
    WriteSupply(w, "AltLightingSupply", v.AltLightingSupply);

    // Main parameters, body and wheels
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
    w.Whole("BearingType", v.BearingType);
    w.Real("Ad", v.Ad);
    w.Real("Bd", v.Bd);

    // Brakes and sand
    w.Whole("NBpA", v.NBpA);
    w.Whole("SandCap", v.SandCap);
    w.Whole("BrakeSystem", v.BrakeSystem);
    w.Whole("BrakeType", v.BrakeType);
    w.Whole("LocalBrake", v.LocalBrake);
    w.BeginObject("BrakeStepTable");
    // Both bounds are included, and the index itself is the key, so a row at -2 becomes "-2":
    // {...} and a reader needs no offset.
    for (int i = BrakeStepFirst; i <= BrakeStepLast; ++i) {
        const BrakePressureRow& row = v.BrakeStepTable[i];
        const std::string index = std::to_string(i);
        w.BeginObject(index.c_str());
        w.Real("Value1", row.Value1);
        w.Real("Value2", row.Value2);
        w.Real("Value3", row.Value3);
        w.Whole("RowBrakeSystem", row.RowBrakeSystem);
        w.EndObject();
    }
    w.EndObject();
    w.Whole("ASB", v.ASB);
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
    for (int i = 1; i <= 4; ++i) w.Real(std::to_string(i).c_str(), v.BDelay[i]);
    w.EndObject();

    // Controllers, security and circuit tables
    w.Whole("BCPN", v.BCPN);
    w.Whole("MCPN", v.MCPN);
    w.Whole("SCPN", v.SCPN);
    w.BeginObject("Security");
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
    // Goes over the whole table without regard to RListLast, which follows as a number of its own.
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

    // Transmission, engine and circuit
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
    w.Whole("AutoRelay", v.AutoRelay);
    w.Whole("CoupledCtrl", v.CoupledCtrl);
    w.Whole("DynamicBrakeType", v.DynamicBrakeType);
    w.Whole("RVent", v.RVent);
    w.Real("RVentnmax", v.RVentnmax);
    w.Real("RVentCutOff", v.RVentCutOff);
    w.Real("Ftmax", v.Ftmax);

    // Cargo parameters
    w.Whole("MaxLoad", v.MaxLoad);
    w.Text("LoadAccepted", v.LoadAccepted);
    w.Text("LoadQ", v.LoadQ);
    w.Real("OverLoadFactor", v.OverLoadFactor);
    w.Real("LoadSpeed", v.LoadSpeed);
    w.Real("UnLoadSpeed", v.UnLoadSpeed);

    // Placement and couplers
    WriteVector(w, "Position", v.Position);
    WriteVector(w, "AuxVector", v.AuxVector);
    w.Text("Name", v.Name);
    w.BeginArray("CouplerPair");
    // No key is written, so a coupler is identified by its position, which equals its index in
    // CouplerPair.
    for (const CouplerParams& coupler : v.CouplerPair) WriteCoupler(w, coupler);
    w.EndArray();

    // Running state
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
    // Place is an object inside this one, so its X, Y and Z are indented by six spaces.
    w.BeginObject("PendingCommand");
    w.Text("CommandText", v.PendingCommand.CommandText);
    w.Real("Param1", v.PendingCommand.Param1);
    w.Real("Param2", v.PendingCommand.Param2);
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

    w.EndObject();
    return w.Take();
}

// Gives code outside the unnamed namespace the same escaping.
std::string JsonText(const std::string& text) { return JsonString(text); }
