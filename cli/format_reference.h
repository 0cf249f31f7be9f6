// The reference of the characteristics file, written from the format's key
// table (mover/chk_key_table.h): for a terminal (`rolvega-cli keys`), as
// Markdown (docs/file-format.md, the window's Help) and as the manual page
// rolvega-chk(5). One text in three dresses; Qt-free.
#pragma once

#include <string>
#include <string_view>

enum class ReferenceFormat {
    Text,      ///< a terminal's plain text
    Markdown,  ///< docs/file-format.md
    Man,       ///< roff for man(7)
};

/// The whole reference: the lines of a file, every section with its keys,
/// the tables and the outcome codes. version goes into the manual page's title line.
std::string FormatReference(ReferenceFormat format, std::string_view version = {});

/// One section's keys (and its table); marker as the file writes it
/// ("Param.") or without its final "." or ":" ("Param"). Empty when no
/// section has that marker.
std::string FormatSectionReference(ReferenceFormat format, std::string_view marker);

/// The section markers, ", " between them, for a message.
std::string SectionMarkerList();
