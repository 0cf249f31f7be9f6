// Section steps of the characteristics-file reader. Each step takes the
// vehicle and the current line; the table sections also read from the file.
// Internal to the reader.
#pragma once

#include <cstdint>
#include <string>

#include "mover/mover.h"
#include "mover/text_file.h"

/// The value of key (written with its "=") in line: empty when absent.
std::string KeyValue(const std::string& line, const std::string& key);
/// Whether key occurs in line (its value may still be empty).
bool HasKey(const std::string& line, const std::string& key);

// Keyword tables of the reader: exact, case-sensitive; anything else gives 0.
std::uint8_t CategoryFromText(const std::string& text);      ///< chk_reader.cpp
std::uint8_t BrakeSystemFromText(const std::string& text);   ///< chk_brake_control.cpp
std::uint8_t AutoRelayFromText(const std::string& text);     ///< chk_brake_control.cpp

// chk_reader.cpp
void ReadParamSection(TMoverParameters& vehicle, const std::string& line);
void ReadDimensionsSection(TMoverParameters& vehicle, const std::string& line);

// chk_wheels_load.cpp
void ReadLoadSection(TMoverParameters& vehicle, const std::string& line);
void ReadWheelsSection(TMoverParameters& vehicle, const std::string& line);

// chk_brake_control.cpp
void ReadBrakeSection(TMoverParameters& vehicle, const std::string& line);
/// "BuffCoupl." or "BuffCoupl1.": block 0, copied into block 1 for "BuffCoupl.".
void ReadBuffCouplSection(TMoverParameters& vehicle, const std::string& line);
/// "BuffCoupl2.": block 1.
void ReadBuffCoupl2Section(TMoverParameters& vehicle, const std::string& line);
/// "Cntrl.", followed by the brake-pressure table.
void ReadCntrlSection(TMoverParameters& vehicle, const std::string& line, TextFile& file);

// chk_power_security.cpp
void ReadLightSection(TMoverParameters& vehicle, const std::string& line);
void ReadSecuritySection(TMoverParameters& vehicle, const std::string& line);
void ReadClimaSection(TMoverParameters& vehicle, const std::string& line);
void ReadPowerSection(TMoverParameters& vehicle, const std::string& line);

// chk_drive.cpp
void ReadEngineSection(TMoverParameters& vehicle, const std::string& line);
/// "MotorParamTable:", followed by the traction-motor table.
void ReadMotorParamTableSection(TMoverParameters& vehicle, const std::string& line, TextFile& file);
void ReadCircuitSection(TMoverParameters& vehicle, const std::string& line);
/// "RList:", followed by the resistor list.
void ReadRListSection(TMoverParameters& vehicle, const std::string& line, TextFile& file);
