// The vehicle record as JSON: every member under its own name, sub-records
// and tables nested, one member per line, so two versions of a vehicle can
// be compared with a text diff.
#pragma once

#include <string>

#include "mover/mover.h"

/// Tables indexed from another first index than 0 (BrakeStepTable -2..10,
/// BDelay 1..4) are objects keyed by their index; tables from 0 (RList,
/// MotorParamTable, CouplerPair) are arrays. A coupler's Neighbour is null or
/// true. Numbers that are not finite are null. Text is escaped; bytes that
/// are not UTF-8 are taken as Latin-1 characters. Ends with a line end.
std::string RecordToJson(const TMoverParameters& vehicle);

/// text as a JSON string with its quotes, escaped as RecordToJson escapes text.
std::string JsonText(const std::string& text);
