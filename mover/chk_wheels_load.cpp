// Placeholder: section steps not yet read.
#include "mover/chk_sections.h"

void ReadLoadSection(TMoverParameters&, const std::string&) {}
void ReadWheelsSection(TMoverParameters&, const std::string&) {}
