/*
 * Compares the end of a file name with fixed suffixes, and a page word with fixed words; whatever
 * matches none gives nullopt rather than a default.
 */
#include "chart/chart_formats.h"

namespace {

// The name ends with the suffix (lower case), whatever the case of its letters.
bool EndsWith(std::string_view name, std::string_view suffix) {
    // A shorter name has to leave here, since the subtraction below would wrap around.
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Folds only A to Z, by hand, so the locale plays no part and bytes beyond ASCII compare
        // unchanged.
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<PlotFormat> PlotFormatOfSuffix(std::string_view fileName) {
    if (EndsWith(fileName, ".png")) return PlotFormat::Png;
    if (EndsWith(fileName, ".svg")) return PlotFormat::Svg;
    return std::nullopt;
}

std::optional<ChartFormat> ChartFormatOfSuffix(std::string_view fileName) {
    if (EndsWith(fileName, ".png")) return ChartFormat::Png;
    if (EndsWith(fileName, ".svg")) return ChartFormat::Svg;
    if (EndsWith(fileName, ".pdf")) return ChartFormat::Pdf;
    return std::nullopt;
}

std::optional<PdfPage> PdfPageOfWord(std::string_view word) {
    // Matched exactly, unlike the suffixes: "A4" gives nullopt.
    if (word == "a4") return PdfPage::A4;
    if (word == "letter") return PdfPage::Letter;
    if (word == "fit") return PdfPage::Fit;
    return std::nullopt;
}
