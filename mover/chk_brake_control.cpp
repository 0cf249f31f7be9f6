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
    block.CouplerKind = line.Keyword(chk_key::CType, CouplerKeywords);
    switch (block.CouplerKind) {
        case CouplerChain:
        case CouplerScrew:
        case CouplerAutomatic:
            line.Need(NeedKind::ForValue, chk_key::CType);
            block.kC = line.StrictReal(chk_key::kC) * 1000.0;
            block.DmaxC = line.StrictReal(chk_key::DmaxC);
            block.FmaxC = line.StrictReal(chk_key::FmaxC) * 1000.0;
            block.kB = line.StrictReal(chk_key::kB) * 1000.0;
            block.DmaxB = line.StrictReal(chk_key::DmaxB);
            block.FmaxB = line.StrictReal(chk_key::FmaxB) * 1000.0;
            block.beta = line.Real(chk_key::beta);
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
    line.BeginTable(ChkTable::BrakePressure);
    TableRowNote first;
    std::int32_t failed = 0;
    for (int row = 0; row < rows; ++row) {
        std::int32_t wordLine = 0;
        const std::string_view word = file.ReadWordView(&wordLine);
        std::int32_t index = 0;
        std::int32_t position = 0;
        if (!ParseWholeNumber(word, index, position)) {
            TableRowNote note;
            note.Row = row + 1;
            note.Line = wordLine;
            note.Word = std::string(word.substr(0, MaxKeptBytes));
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
        read.RowBrakeSystem = KeywordCode(BrakeSystemKeywords, file.ReadWordView());
        // A row whose index lies outside -2..10 is consumed and not stored.
        if (decltype(vehicle.BrakeStepTable)::Contains(index)) vehicle.BrakeStepTable[index] = read;
    }
    line.EndTable();
}

}  // namespace

void ReadBrakeSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.BrakeType = line.Keyword(chk_key::BrakeType, BrakeTypeKeywords);
    vehicle.NBpA = line.Byte(chk_key::NBpA);
    vehicle.MBF = line.Real(chk_key::MBF);
    vehicle.MaxBP = line.Real(chk_key::MaxBP);
    if (vehicle.MaxBP > 0.0) {
        line.Need(NeedKind::AboveZero, chk_key::MaxBP);
        vehicle.BCN = line.StrictWhole(chk_key::BCN);
        if (vehicle.BCN < 1) {
            line.Record(LoadNoBrakeCylinders, chk_key::BCN);
        } else {
            vehicle.BCR = line.StrictReal(chk_key::BCR);
            vehicle.BCD = line.Real(chk_key::BCD);
            vehicle.BCM = line.Real(chk_key::BCM);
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
    vehicle.HiPP = line.Has(chk_key::HiPP) ? line.Real(chk_key::HiPP) : 0.5;
    vehicle.LoPP = line.Has(chk_key::LoPP) ? line.Real(chk_key::LoPP) : MinOf(0.34, vehicle.HiPP);
    vehicle.PipePressureSpan = vehicle.HiPP - vehicle.LoPP;
    vehicle.Vv = line.Real(chk_key::Vv);
    vehicle.MinCP = line.Real(chk_key::MinCP);
    vehicle.MaxCP = line.Real(chk_key::MaxCP);
    vehicle.CompressorSpeed = line.Real(chk_key::CompressorSpeed);
}

void ReadBuffCouplSection(TMoverParameters& vehicle, ChkLine& line) {
    CouplerParams& front = vehicle.CouplerPair[0];
    ReadCouplerBlock(line, front);
    // "BuffCoupl." describes both couplers alike; "BuffCoupl1." the first
    // only. The step of "BuffCoupl." comes first, so a line holding that
    // marker is read under it.
    if (line.Marker() == chk_marker::BuffCoupl) {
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
    vehicle.BrakeSystem = line.Keyword(chk_key::BrakeSystem, BrakeSystemKeywords);
    if (vehicle.BrakeSystem != BrakeSystemNone) {
        vehicle.BCPN = line.Byte(chk_key::BCPN);
        if (vehicle.BCPN > 0) {
            for (std::size_t i = 0; i < std::size(chk_key::BDelay); ++i) {
                vehicle.BDelay[static_cast<int>(i) + 1] = line.Byte(chk_key::BDelay[i]);
            }
            // Any other word leaves ASB as it was.
            if (line.Has(chk_key::ASB)) {
                if (const auto asb = FindKeyword(AsbKeywords, line.Value(chk_key::ASB))) {
                    vehicle.ASB = *asb;
                } else {
                    line.Keyword(chk_key::ASB, AsbKeywords);  // for its warning; the field stays
                }
            }
        }
    }
    vehicle.LocalBrake = line.Keyword(chk_key::LocalBrake, LocalBrakeKeywords);
    vehicle.MCPN = line.Byte(chk_key::MCPN);
    vehicle.SCPN = line.Byte(chk_key::SCPN);
    vehicle.AutoRelay = line.Keyword(chk_key::AutoRelay, AutoRelayKeywords);
    vehicle.CoupledCtrl = line.Keyword(chk_key::CoupledCtrl, CoupledCtrlKeywords);
    vehicle.IniCDelay = line.Real(chk_key::IniCDelay);
    vehicle.SCDelay = line.Real(chk_key::SCDelay);
    if (vehicle.BCPN > 0) ReadBrakePressureTable(vehicle, line, vehicle.BCPN + 2);
    // MCPN above MaxMainPositions or SCPN above MaxSecondaryPositions (more positions than RList /
    // MotorParamTable hold): rejected with -9.
    // Recorded after the table, so the rows are consumed as usual and no row's index word can replace the code.
    if (vehicle.MCPN > MaxMainPositions) {
        LoadStop& stop = line.Record(LoadTooManyPositions, chk_key::MCPN);
        stop.Number = vehicle.MCPN;
        stop.Limit = MaxMainPositions;
    } else if (vehicle.SCPN > MaxSecondaryPositions) {
        LoadStop& stop = line.Record(LoadTooManyPositions, chk_key::SCPN);
        stop.Number = vehicle.SCPN;
        stop.Limit = MaxSecondaryPositions;
    }
}
