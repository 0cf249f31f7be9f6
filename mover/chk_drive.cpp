// Placeholder: section steps not yet read.
#include "mover/chk_sections.h"

void ReadEngineSection(TMoverParameters&, const std::string&) {}
void ReadMotorParamTableSection(TMoverParameters&, const std::string&, TextFile&) {}
void ReadCircuitSection(TMoverParameters&, const std::string&) {}
void ReadRListSection(TMoverParameters&, const std::string&, TextFile&) {}
