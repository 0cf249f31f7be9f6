// Section steps of the characteristics-file reader. Each step takes the
// vehicle and the current line (chk_line.h); the table sections also read
// from the line's file. Internal to the reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mover/chk_line.h"
#include "mover/mover.h"
#include "mover/text_file.h"

/// A section: the marker that makes a line hold it, its index in the
/// record, what it adds to the read's section flags, and its step.
struct SectionStep {
    std::string_view Marker;
    ChkSection Section;
    std::uint8_t Flag;  ///< added to the section flags the first time; 0 for none
    void (*Read)(TMoverParameters& vehicle, ChkLine& line);
};

/// The sections in their processing order. Steps that share a section
/// ("BuffCoupl." and "BuffCoupl1.") stand together, and a line that holds
/// both markers is read once, under the first.
std::span<const SectionStep> SectionSteps();
/// Their markers, in the same order, for ChkLine::Start.
const MarkerSet& SectionMarkers();

/// Hands one non-comment line (started with the markers of SectionSteps) to
/// every section whose marker it contains, in the processing order;
/// sectionFlags gains 1 for "Param." and 4 for "Dimensions:".
void ProcessCharacteristicsLine(TMoverParameters& vehicle, ChkLine& line, std::uint8_t& sectionFlags);

// chk_reader.cpp
void ReadParamSection(TMoverParameters& vehicle, ChkLine& line);
void ReadDimensionsSection(TMoverParameters& vehicle, ChkLine& line);

// chk_wheels_load.cpp
void ReadLoadSection(TMoverParameters& vehicle, ChkLine& line);
void ReadWheelsSection(TMoverParameters& vehicle, ChkLine& line);

// chk_brake_control.cpp
void ReadBrakeSection(TMoverParameters& vehicle, ChkLine& line);
/// "BuffCoupl." or "BuffCoupl1.": block 0, copied into block 1 for "BuffCoupl.".
void ReadBuffCouplSection(TMoverParameters& vehicle, ChkLine& line);
/// "BuffCoupl2.": block 1.
void ReadBuffCoupl2Section(TMoverParameters& vehicle, ChkLine& line);
/// "Cntrl.", followed by the brake-pressure table.
void ReadCntrlSection(TMoverParameters& vehicle, ChkLine& line);

// chk_power_security.cpp
void ReadLightSection(TMoverParameters& vehicle, ChkLine& line);
void ReadSecuritySection(TMoverParameters& vehicle, ChkLine& line);
void ReadClimaSection(TMoverParameters& vehicle, ChkLine& line);
void ReadPowerSection(TMoverParameters& vehicle, ChkLine& line);
/// One power-source block whose SupplyKind the caller has set; prefix
/// stays valid while the line is read.
void ReadPowerSource(ChkLine& line, std::string_view prefix, PowerSourceParams& block);

// chk_drive.cpp
void ReadEngineSection(TMoverParameters& vehicle, ChkLine& line);
/// "MotorParamTable:", followed by the traction-motor table.
void ReadMotorParamTableSection(TMoverParameters& vehicle, ChkLine& line);
/// The same for a table read on its own from file (outside a read).
void ReadMotorParamTableSection(TMoverParameters& vehicle, const std::string& line, TextFile& file);
void ReadCircuitSection(TMoverParameters& vehicle, ChkLine& line);
/// "RList:", followed by the resistor list.
void ReadRListSection(TMoverParameters& vehicle, ChkLine& line);
