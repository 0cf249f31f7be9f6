#include "window/chosen_file.h"

ChosenFile SplitChosenFile(const std::string& fileName) {
    // The file part is what follows the last separator of either kind.
    const std::size_t cut = fileName.find_last_of("/\\");
    const std::string filePart = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    ChosenFile chosen;
    chosen.Directory = fileName.substr(0, fileName.size() - filePart.size());
    const std::size_t extension = filePart.find(".chk");
    if (extension != std::string::npos) chosen.TypeName = filePart.substr(0, extension);
    return chosen;
}
