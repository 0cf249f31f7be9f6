// Sections "Brake:" (rigging, cylinders, pipe pressures, compressor),
// "BuffCoupl." / "BuffCoupl1." / "BuffCoupl2." (buffers and couplers) and
// "Cntrl." (brake system, controller positions, delays) with the
// brake-pressure table that follows it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "mover/chk_keywords.h"
#include "mover/chk_line.h"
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

// One coupler block from the line. Screw, chain and automatic couplers read
// their keys (stiffnesses and force limits in kN/m and kN, stored in N/m and
// N); bare and articulated couplers take a built-in set; an unknown kind
// changes nothing but the kind.
void ReadCouplerBlock(ChkLine& line, CouplerParams& block) {
    block.CouplerKind = line.Keyword("CType=", CouplerKeywords);
    switch (block.CouplerKind) {
        case CouplerChain:
        case CouplerScrew:
        case CouplerAutomatic:
            line.Need(NeedKind::ForValue, "CType=");
            block.kC = line.StrictReal("kC=") * 1000.0;
            block.DmaxC = line.StrictReal("DmaxC=");
            block.FmaxC = line.StrictReal("FmaxC=") * 1000.0;
            block.kB = line.StrictReal("kB=") * 1000.0;
            block.DmaxB = line.StrictReal("DmaxB=");
            block.FmaxB = line.StrictReal("FmaxB=") * 1000.0;
            block.beta = line.Real("beta=");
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
// remaining row consumes just its index word. A failing index records its
// position with the row, and with the table's first failing row.
void ReadBrakePressureTable(TMoverParameters& vehicle, ChkLine& line, int rows) {
    TextFile& file = line.File();
    line.BeginTable("the brake-pressure table");
    TableRowNote first;
    std::int32_t failed = 0;
    for (int row = 0; row < rows; ++row) {
        std::int32_t wordLine = 0;
        const std::string word = ReadWord(file, &wordLine);
        std::int32_t index = 0;
        std::int32_t position = 0;
        if (!ParseWholeNumber(word, index, position)) {
            TableRowNote note;
            note.Row = row + 1;
            note.Line = wordLine;
            note.Word = word.substr(0, 256);
            note.Position = position;
            note.AtEnd = word.empty();  // only the end of the file gives no word
            if (failed++ == 0) first = note;
            LoadStop& stop = line.Record(position);
            stop.Row = std::move(note);
            stop.FirstRow = first;
            stop.FailedRows = failed;
            stop.Number = vehicle.BCPN;
            index = 0;
        }
        if (LoadErrorCode != LoadOk) continue;
        BrakePressureRow read;
        read.Value1 = file.ReadRealToken();
        read.Value2 = file.ReadRealToken();
        read.Value3 = file.ReadRealToken();
        read.RowBrakeSystem = KeywordCode(BrakeSystemKeywords, ReadWord(file));
        // A row whose index lies outside -2..10 is consumed and not stored.
        if (decltype(vehicle.BrakeStepTable)::Contains(index)) vehicle.BrakeStepTable[index] = read;
    }
    line.EndTable();
}

}  // namespace

void ReadBrakeSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.BrakeType = line.Keyword("BrakeType=", BrakeTypeKeywords);
    vehicle.NBpA = line.Byte("NBpA=");
    vehicle.MBF = line.Real("MBF=");
    vehicle.MaxBP = line.Real("MaxBP=");
    if (vehicle.MaxBP > 0.0) {
        line.Need(NeedKind::AboveZero, "MaxBP=");
        vehicle.BCN = line.StrictWhole("BCN=");
        if (vehicle.BCN < 1) {
            line.Record(LoadNoBrakeCylinders, "BCN=");
        } else {
            vehicle.BCR = line.StrictReal("BCR=");
            vehicle.BCD = line.Real("BCD=");
            vehicle.BCM = line.Real("BCM=");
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
    vehicle.HiPP = line.Has("HiPP=") ? line.Real("HiPP=") : 0.5;
    vehicle.LoPP = line.Has("LoPP=") ? line.Real("LoPP=") : MinOf(0.34, vehicle.HiPP);
    vehicle.PipePressureSpan = vehicle.HiPP - vehicle.LoPP;
    vehicle.Vv = line.Real("Vv=");
    vehicle.MinCP = line.Real("MinCP=");
    vehicle.MaxCP = line.Real("MaxCP=");
    vehicle.CompressorSpeed = line.Real("CompressorSpeed=");
}

void ReadBuffCouplSection(TMoverParameters& vehicle, ChkLine& line) {
    CouplerParams& front = vehicle.CouplerPair[0];
    ReadCouplerBlock(line, front);
    // "BuffCoupl." describes both couplers alike; "BuffCoupl1." the first only.
    if (line.Text().find("BuffCoupl.") != std::string_view::npos) {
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

void ReadBuffCoupl2Section(TMoverParameters& vehicle, ChkLine& line) { ReadCouplerBlock(line, vehicle.CouplerPair[1]); }

void ReadCntrlSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.BrakeSystem = line.Keyword("BrakeSystem=", BrakeSystemKeywords);
    if (vehicle.BrakeSystem != BrakeSystemNone) {
        vehicle.BCPN = line.Byte("BCPN=");
        if (vehicle.BCPN > 0) {
            for (std::uint8_t i = 1; i <= 4; ++i) {
                const std::string key = "BDelay" + TrimBlanks(ByteToText(i), -1) + "=";
                vehicle.BDelay[i] = line.Byte(key);
            }
            // Any other word leaves ASB as it was.
            if (line.Has("ASB=")) {
                if (const auto asb = FindKeyword(AsbKeywords, line.Value("ASB="))) {
                    vehicle.ASB = *asb;
                } else {
                    line.Keyword("ASB=", AsbKeywords);  // for its warning; the field stays
                }
            }
        }
    }
    vehicle.LocalBrake = line.Keyword("LocalBrake=", LocalBrakeKeywords);
    vehicle.MCPN = line.Byte("MCPN=");
    vehicle.SCPN = line.Byte("SCPN=");
    vehicle.AutoRelay = line.Keyword("AutoRelay=", AutoRelayKeywords);
    vehicle.CoupledCtrl = line.Keyword("CoupledCtrl=", CoupledCtrlKeywords);
    vehicle.IniCDelay = line.Real("IniCDelay=");
    vehicle.SCDelay = line.Real("SCDelay=");
    if (vehicle.BCPN > 0) ReadBrakePressureTable(vehicle, line, vehicle.BCPN + 2);
    // MCPN above 64 or SCPN above 8 (more positions than RList / MotorParamTable hold): rejected with -9.
    // Recorded after the table, so the rows are consumed as usual and no row's index word can replace the code.
    if (vehicle.MCPN > MaxMainPositions) {
        LoadStop& stop = line.Record(LoadTooManyPositions, "MCPN=");
        stop.Number = vehicle.MCPN;
        stop.Limit = MaxMainPositions;
    } else if (vehicle.SCPN > MaxSecondaryPositions) {
        LoadStop& stop = line.Record(LoadTooManyPositions, "SCPN=");
        stop.Number = vehicle.SCPN;
        stop.Limit = MaxSecondaryPositions;
    }
}
