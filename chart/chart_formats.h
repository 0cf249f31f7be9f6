// The files the charts are written to, by their names, and the pages of a
// PDF, without Qt: rolvega-cli reads a command line with these before it
// knows whether it will draw, and starts the GUI toolkit only when it does.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

/// The window's Vehicles slots plus its driving vehicle.
inline constexpr std::size_t MaxTrainLength = 31;

enum class PlotFormat { Png, Svg };
enum class ChartFormat { Png, Svg, Pdf };

/// The largest --scale of a PNG chart.
inline constexpr int MaxChartScale = 4;

/// The format a file name asks for by its suffix (".png" or ".svg", any
/// case of its letters); nothing for any other name. The name's bytes as the
/// system gives them, or a name's Latin-1 with its case folded.
std::optional<PlotFormat> PlotFormatOfSuffix(std::string_view fileName);
/// The chart format a file name asks for by its suffix (".png", ".svg" or
/// ".pdf", any case of its letters); nothing for any other name.
std::optional<ChartFormat> ChartFormatOfSuffix(std::string_view fileName);

/// The page a PDF is printed on.
enum class PdfPage {
    A4,      ///< 210 × 297 mm
    Letter,  ///< 8.5 × 11 in
    Fit,     ///< the picture's own size, a pixel a point
};
/// The page of a word as command lines give it: "a4", "letter", "fit".
std::optional<PdfPage> PdfPageOfWord(std::string_view word);
