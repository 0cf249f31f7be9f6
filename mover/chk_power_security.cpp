// Placeholder: section steps not yet read.
#include "mover/chk_sections.h"

void ReadLightSection(TMoverParameters&, const std::string&) {}
void ReadSecuritySection(TMoverParameters&, const std::string&) {}
void ReadClimaSection(TMoverParameters&, const std::string&) {}
void ReadPowerSection(TMoverParameters&, const std::string&) {}
