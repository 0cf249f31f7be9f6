// The fonts and the text of a chart, shared by its layout, its painting and
// its SVG writer, so a text is measured in the font it is drawn in.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <string>

#include "chart/chart.h"

/// The font of a kind of chart text, in pixels (DejaVu Sans or a sans serif
/// that stands in for it).
QFont ChartFont(ChartText::Role role);

/// The text as shown: through the one escaper of outside text (ShownText,
/// text/utf8.h), so control characters and bytes that are not UTF-8 in a
/// file name show as \xNN, as in every message, and never reach a picture or
/// an XML document as they are.
QString ChartString(const std::string& text);

/// Text for XML character data and attribute values: ChartString's UTF-8
/// with &, <, > and " as entities.
std::string XmlText(const std::string& text);

/// A file as a chart names it: its name without the folder.
std::string ChartFileName(const std::string& path);
