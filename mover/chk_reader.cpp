// The characteristics-file frame: opening, the line loop, comment lines,
// section markers in their processing order, the final acceptance test, and
// the two mandatory sections "Param." and "Dimensions:".
#include <cstdint>
#include <limits>
#include <string>

#include "mover/chk_sections.h"
#include "mover/mover.h"
#include "mover/text_file.h"

std::int32_t LoadErrorCode = 0;
std::int32_t LinesRead = 0;

std::string KeyValue(const std::string& line, const std::string& key) {
    return ValueAfterEquals(ExtractKeyValue(line, key));
}

bool HasKey(const std::string& line, const std::string& key) { return !ExtractKeyValue(line, key).empty(); }

namespace {

constexpr std::uint8_t ParamSeen = 1;
constexpr std::uint8_t DimensionsSeen = 4;

bool Contains(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }

}  // namespace

// Hands one non-comment line to every section whose marker it contains, in
// the fixed processing order.
void ProcessCharacteristicsLine(TMoverParameters& vehicle, const std::string& line, TextFile& file,
                                std::uint8_t& sectionFlags) {
    if (Contains(line, "Param.")) {
        ChangeFlags(sectionFlags, ParamSeen);
        ReadParamSection(vehicle, line);
    }
    if (Contains(line, "Load:")) ReadLoadSection(vehicle, line);
    if (Contains(line, "Dimensions:")) {
        ChangeFlags(sectionFlags, DimensionsSeen);
        ReadDimensionsSection(vehicle, line);
    }
    if (Contains(line, "Wheels:")) ReadWheelsSection(vehicle, line);
    if (Contains(line, "Brake:")) ReadBrakeSection(vehicle, line);
    if (Contains(line, "BuffCoupl.") || Contains(line, "BuffCoupl1.")) ReadBuffCouplSection(vehicle, line);
    if (Contains(line, "BuffCoupl2.")) ReadBuffCoupl2Section(vehicle, line);
    if (Contains(line, "Cntrl.")) ReadCntrlSection(vehicle, line, file);
    if (Contains(line, "Light:")) ReadLightSection(vehicle, line);
    if (Contains(line, "Security:")) ReadSecuritySection(vehicle, line);
    if (Contains(line, "Clima:")) ReadClimaSection(vehicle, line);
    if (Contains(line, "Power:")) ReadPowerSection(vehicle, line);
    if (Contains(line, "Engine:")) ReadEngineSection(vehicle, line);
    if (Contains(line, "MotorParamTable:")) ReadMotorParamTableSection(vehicle, line, file);
    if (Contains(line, "Circuit:")) ReadCircuitSection(vehicle, line);
    if (Contains(line, "RList:")) ReadRListSection(vehicle, line, file);
}

std::uint8_t CategoryFromText(const std::string& text) {
    if (text == "train") return CategoryTrain;
    if (text == "road") return CategoryRoad;
    if (text == "unimog") return CategoryUnimog;
    if (text == "ship") return CategoryShip;
    if (text == "airplane") return CategoryAirplane;
    return 0;
}

void ReadParamSection(TMoverParameters& vehicle, const std::string& line) {
    // An unknown category leaves the field unchanged.
    const std::uint8_t category = CategoryFromText(KeyValue(line, "Category="));
    if (category != 0) {
        vehicle.CategoryCode = category;
    } else {
        LoadErrorCode = LoadBadCategory;
    }
    vehicle.Mass = StrictTextToReal(KeyValue(line, "M="));
    vehicle.Vmax = StrictTextToReal(KeyValue(line, "Vmax="));
    vehicle.Power = TextToReal(KeyValue(line, "PWR="));
    vehicle.HeatingP = TextToReal(KeyValue(line, "HeatingP="));
    vehicle.LightP = TextToReal(KeyValue(line, "LightP="));
    vehicle.SandCap = TextToInt(KeyValue(line, "SandCap="));
}

void ReadDimensionsSection(TMoverParameters& vehicle, const std::string& line) {
    vehicle.Dimensions.Length = StrictTextToReal(KeyValue(line, "L="));
    vehicle.Dimensions.Height = StrictTextToReal(KeyValue(line, "H="));
    vehicle.Dimensions.Width = StrictTextToReal(KeyValue(line, "W="));
    vehicle.Cx = TextToReal(KeyValue(line, "Cx="));
    if (vehicle.Cx == 0.0) vehicle.Cx = 0.3;
}

bool ReadCharacteristics(TMoverParameters& vehicle, const std::string& directory) {
    std::uint8_t sectionFlags = 0;
    LinesRead = 0;
    LoadErrorCode = LoadStarted;
    vehicle.Mass = 0.0;
    vehicle.CharacteristicsPath = directory + vehicle.TypeName + ".chk";

    TextFile file;
    if (!file.Open(vehicle.CharacteristicsPath)) {
        LoadErrorCode = LoadCannotOpen;
        return false;
    }
    LoadErrorCode = LoadOk;

    // An InputError from a table leaves through here; the file closes with
    // the TextFile object.
    while (!file.AtEnd() && LoadErrorCode == LoadOk) {
        const std::string line = file.ReadLine();
        if (LinesRead < std::numeric_limits<std::int32_t>::max()) ++LinesRead;  // saturates, never overflows
        if (line.find('/') != std::string::npos) continue;  // comment line
        ProcessCharacteristicsLine(vehicle, line, file, sectionFlags);
    }

    bool ok = LoadErrorCode == LoadOk;
    if (ok && sectionFlags != (ParamSeen | DimensionsSeen)) {
        LoadErrorCode = -static_cast<std::int32_t>(sectionFlags);
        ok = false;
    }
    if (ok && !(vehicle.Mass > 0.0)) {
        LoadErrorCode = LoadBadSupplyOrMass;
        ok = false;
    }
    file.Close();
    return ok;
}
