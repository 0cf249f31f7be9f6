// Placeholder: section steps not yet read.
#include "mover/chk_sections.h"

void ReadBrakeSection(TMoverParameters&, const std::string&) {}
void ReadBuffCouplSection(TMoverParameters&, const std::string&) {}
void ReadBuffCoupl2Section(TMoverParameters&, const std::string&) {}
void ReadCntrlSection(TMoverParameters&, const std::string&, TextFile&) {}
