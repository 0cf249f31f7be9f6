// Sections "Brake:" (rigging, cylinders, pipe pressures, compressor),
// "BuffCoupl." / "BuffCoupl1." / "BuffCoupl2." (buffers and couplers) and
// "Cntrl." (brake system, controller positions, delays) with the
// brake-pressure table that follows it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "mover/chk_sections.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

// 1000 π and π as the cylinder formulas write them, in the widest precision.
constexpr long double ThousandPi = 3141.5926535897932386L;
constexpr long double PiWide = 3.1415926535897932385L;

// Controller positions the record's tables hold: RList rows 0..64 for the
// main controller, MotorParamTable rows 0..8 for the secondary one.
constexpr std::uint8_t MaxMainPositions = RListLastRow;
constexpr std::uint8_t MaxSecondaryPositions = MotorParamLastRow;

// A long double product stored as a double; beyond double's range it becomes
// an infinity of its sign instead of an undefined conversion.
double ToDouble(long double x) {
    constexpr long double top = std::numeric_limits<double>::max();
    if (x > top) return std::numeric_limits<double>::infinity();
    if (x < -top) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(x);
}

std::uint8_t BrakeTypeFromText(const std::string& text) {
    if (text == "Oerlikon") return BrakeTypeOerlikon;
    if (text == "Knorr") return BrakeTypeKnorr;
    if (text == "WeLu") return BrakeTypeWeLu;
    return BrakeTypeNone;
}

std::uint8_t CouplerKindFromText(const std::string& text) {
    if (text == "Automatic") return CouplerAutomatic;
    if (text == "Screw") return CouplerScrew;
    if (text == "Chain") return CouplerChain;
    if (text == "Bare") return CouplerBare;
    if (text == "Articulated") return CouplerArticulated;
    return CouplerNone;
}

std::uint8_t LocalBrakeFromText(const std::string& text) {
    if (text == "ManualBrake") return LocalBrakeManual;
    if (text == "PneumaticBrake") return LocalBrakePneumatic;
    if (text == "HydraulicBrake") return LocalBrakeHydraulic;
    return LocalBrakeNone;
}

// One coupler block from the line. Screw, chain and automatic couplers read
// their keys (stiffnesses and force limits in kN/m and kN, stored in N/m and
// N); bare and articulated couplers take a built-in set; an unknown kind
// changes nothing but the kind.
void ReadCouplerBlock(const std::string& line, CouplerParams& block) {
    block.CouplerKind = CouplerKindFromText(KeyValue(line, "CType="));
    switch (block.CouplerKind) {
        case CouplerChain:
        case CouplerScrew:
        case CouplerAutomatic:
            block.kC = StrictTextToReal(KeyValue(line, "kC=")) * 1000.0;
            block.DmaxC = StrictTextToReal(KeyValue(line, "DmaxC="));
            block.FmaxC = StrictTextToReal(KeyValue(line, "FmaxC=")) * 1000.0;
            block.kB = StrictTextToReal(KeyValue(line, "kB=")) * 1000.0;
            block.DmaxB = StrictTextToReal(KeyValue(line, "DmaxB="));
            block.FmaxB = StrictTextToReal(KeyValue(line, "FmaxB=")) * 1000.0;
            block.beta = TextToReal(KeyValue(line, "beta="));
            break;
        case CouplerBare:
            block.kC = 5000000.0;
            block.DmaxC = 0.05;
            block.FmaxC = 200000.0;
            block.kB = 6000000.0;
            block.DmaxB = 0.05;
            block.FmaxB = 500000.0;
            block.beta = 0.5;
            break;
        case CouplerArticulated:
            block.kC = 6000000.0;
            block.DmaxC = 0.05;
            block.FmaxC = 2000000.0;
            block.kB = 7000000.0;
            block.DmaxB = 0.05;
            block.FmaxB = 4000000.0;
            block.beta = 0.5;
            break;
        default:
            break;
    }
}

// The brake-pressure table: rows + 2 rows of an index word, three reals and
// a brake-system word, in free line layout. Once a code is recorded each
// remaining row consumes just its index word.
void ReadBrakePressureTable(TMoverParameters& vehicle, TextFile& file, int rows) {
    for (int row = 0; row < rows; ++row) {
        const std::int32_t index = StrictTextToInt(ReadWord(file));
        if (LoadErrorCode != LoadOk) continue;
        BrakePressureRow read;
        read.Value1 = file.ReadRealToken();
        read.Value2 = file.ReadRealToken();
        read.Value3 = file.ReadRealToken();
        read.RowBrakeSystem = BrakeSystemFromText(ReadWord(file));
        // A row whose index lies outside -2..10 is consumed and not stored.
        if (decltype(vehicle.BrakeStepTable)::Contains(index)) vehicle.BrakeStepTable[index] = read;
    }
}

}  // namespace

std::uint8_t BrakeSystemFromText(const std::string& text) {
    if (text == "Pneumatic") return BrakeSystemPneumatic;
    if (text == "ElectroPneumatic") return BrakeSystemElectroPneumatic;
    return BrakeSystemNone;
}

std::uint8_t AutoRelayFromText(const std::string& text) {
    if (text == "Optional") return AutoRelayOptional;
    if (text == "Yes") return AutoRelayYes;
    return AutoRelayNo;
}

void ReadBrakeSection(TMoverParameters& vehicle, const std::string& line) {
    vehicle.BrakeType = BrakeTypeFromText(KeyValue(line, "BrakeType="));
    vehicle.NBpA = TextToByte(KeyValue(line, "NBpA="));
    vehicle.MBF = TextToReal(KeyValue(line, "MBF="));
    vehicle.MaxBP = TextToReal(KeyValue(line, "MaxBP="));
    if (vehicle.MaxBP > 0.0) {
        vehicle.BCN = StrictTextToInt(KeyValue(line, "BCN="));
        if (vehicle.BCN < 1) {
            LoadErrorCode = LoadNoBrakeCylinders;
        } else {
            vehicle.BCR = StrictTextToReal(KeyValue(line, "BCR="));
            vehicle.BCD = TextToReal(KeyValue(line, "BCD="));
            vehicle.BCM = TextToReal(KeyValue(line, "BCM="));
            // Cylinder force factor BCR² · 1000π · BCM and cylinder volume
            // BCR² · π · BCD, both formed in long double.
            const long double bcr = vehicle.BCR;
            vehicle.CylinderForceFactor = ToDouble(bcr * bcr * ThousandPi * static_cast<long double>(vehicle.BCM));
            vehicle.CylinderVolume = ToDouble(bcr * bcr * PiWide * static_cast<long double>(vehicle.BCD));
        }
    } else {
        vehicle.CylinderForceFactor = 0.0;
    }
    // A present key with an empty value reads as 0, not as the default.
    vehicle.HiPP = HasKey(line, "HiPP=") ? TextToReal(KeyValue(line, "HiPP=")) : 0.5;
    vehicle.LoPP = HasKey(line, "LoPP=") ? TextToReal(KeyValue(line, "LoPP=")) : MinOf(0.34, vehicle.HiPP);
    vehicle.PipePressureSpan = vehicle.HiPP - vehicle.LoPP;
    vehicle.Vv = TextToReal(KeyValue(line, "Vv="));
    vehicle.MinCP = TextToReal(KeyValue(line, "MinCP="));
    vehicle.MaxCP = TextToReal(KeyValue(line, "MaxCP="));
    vehicle.CompressorSpeed = TextToReal(KeyValue(line, "CompressorSpeed="));
}

void ReadBuffCouplSection(TMoverParameters& vehicle, const std::string& line) {
    CouplerParams& front = vehicle.CouplerPair[0];
    ReadCouplerBlock(line, front);
    // "BuffCoupl." describes both couplers alike; "BuffCoupl1." the first only.
    if (line.find("BuffCoupl.") != std::string::npos) {
        CouplerParams& rear = vehicle.CouplerPair[1];
        rear.kB = front.kB;
        rear.kC = front.kC;
        rear.beta = front.beta;
        rear.DmaxB = front.DmaxB;
        rear.FmaxB = front.FmaxB;
        rear.DmaxC = front.DmaxC;
        rear.FmaxC = front.FmaxC;
        rear.CouplerKind = front.CouplerKind;
    }
}

void ReadBuffCoupl2Section(TMoverParameters& vehicle, const std::string& line) {
    ReadCouplerBlock(line, vehicle.CouplerPair[1]);
}

void ReadCntrlSection(TMoverParameters& vehicle, const std::string& line, TextFile& file) {
    vehicle.BrakeSystem = BrakeSystemFromText(KeyValue(line, "BrakeSystem="));
    if (vehicle.BrakeSystem != BrakeSystemNone) {
        vehicle.BCPN = TextToByte(KeyValue(line, "BCPN="));
        if (vehicle.BCPN > 0) {
            for (std::uint8_t i = 1; i <= 4; ++i) {
                const std::string key = "BDelay" + TrimBlanks(ByteToText(i), -1) + "=";
                vehicle.BDelay[i] = TextToByte(KeyValue(line, key));
            }
            const std::string asb = KeyValue(line, "ASB=");
            if (asb == "Manual") {
                vehicle.ASB = AsbManual;
            } else if (asb == "Automatic") {
                vehicle.ASB = AsbAutomatic;
            }
        }
    }
    vehicle.LocalBrake = LocalBrakeFromText(KeyValue(line, "LocalBrake="));
    vehicle.MCPN = TextToByte(KeyValue(line, "MCPN="));
    vehicle.SCPN = TextToByte(KeyValue(line, "SCPN="));
    vehicle.AutoRelay = AutoRelayFromText(KeyValue(line, "AutoRelay="));
    vehicle.CoupledCtrl = KeyValue(line, "CoupledCtrl=") == "Yes" ? CoupledCtrlYes : CoupledCtrlNo;
    vehicle.IniCDelay = TextToReal(KeyValue(line, "IniCDelay="));
    vehicle.SCDelay = TextToReal(KeyValue(line, "SCDelay="));
    if (vehicle.BCPN > 0) ReadBrakePressureTable(vehicle, file, vehicle.BCPN + 2);
    // MCPN above 64 or SCPN above 8 (more positions than RList / MotorParamTable hold): rejected with -9.
    // Recorded after the table, so the rows are consumed as usual and no row's index word can replace the code.
    if (vehicle.MCPN > MaxMainPositions || vehicle.SCPN > MaxSecondaryPositions) {
        LoadErrorCode = LoadTooManyPositions;
    }
}
