// The chosen name of a characteristics file taken apart into the folder the
// reader is given and the vehicle's type name. Shared by the window's Load
// and rolvega-cli, so both open the same file for the same name.
#pragma once

#include <string>

/// A chosen file name taken apart: the folder with its closing separator and
/// the type name (the file name before its first ".chk").
struct ChosenFile {
    std::string Directory;
    std::string TypeName;
};

/// Both "/" and "\" separate folders. The type name is empty when the file
/// name does not contain ".chk" (exact, lower case).
ChosenFile SplitChosenFile(const std::string& fileName);
