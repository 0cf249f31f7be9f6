// The vehicle record as JSON: every member under its own name, sub-records
// and tables nested, one member per line, so two versions of a vehicle can
// be compared with a text diff.
#pragma once

#include <string>
#include <vector>

#include "mover/mover.h"

/// How a code read from a keyword of the file is written.
enum class KeywordStyle {
    Codes,  ///< the number the record holds (for comparing records, as scripts/diff-reader.sh does)
    Words,  ///< "ElectricSeriesMotor (3)": the file's keyword with its code; the number where no keyword has it
};

/// Whether the record's JSON ends with the units of its members.
enum class RecordUnits {
    None,
    Listed,  ///< a last member "units": {"Vmax": "km/h", "RList[3].Resistance": "ohm", ...}, every member with one
};

/// Tables indexed from another first index than 0 (BrakeStepTable -2..10,
/// BDelay 1..4) are objects keyed by their index; tables from 0 (RList,
/// MotorParamTable, CouplerPair) are arrays. A coupler's Neighbour is null or
/// true. Numbers that are not finite are null. Text is escaped; bytes that
/// are not UTF-8 are taken as Latin-1 characters. Ends with a line end.
std::string RecordToJson(const TMoverParameters& vehicle, KeywordStyle style = KeywordStyle::Codes,
                         RecordUnits units = RecordUnits::None);

/// One value of the record as RecordToJson writes it.
struct RecordMember {
    /// Its path: "Vmax", "EngineSupply.MaxVoltage", "RList[3].Resistance",
    /// "CouplerPair[0].kC"; a row of a table indexed from another first index
    /// than 0 by its number: "BrakeStepTable[-2].Value1", "BDelay[1]".
    std::string Name;
    std::string Value;  ///< the JSON text RecordToJson writes for it: 125, "Bo'Bo'", true, null, "Dumb (1)"
    std::string Unit;   ///< as the record holds the value ("km/h", "N/m", RecordUnit); empty where it has none
    std::string Words;  ///< a keyword's code in words, "ElectricSeriesMotor (3)" (KeywordStyle::Words); else empty
};

/// Every value RecordToJson writes, in its order, each row of a table on its own.
std::vector<RecordMember> RecordMembers(const TMoverParameters& vehicle, KeywordStyle style = KeywordStyle::Codes);
