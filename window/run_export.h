// The files of a train run: its time series and summary as text, and its
// charts as PNG, SVG or PDF. Every file of a run is written here, complete or
// not at all (a temporary file beside it replaces it when all is in).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "run/run.h"

enum class RunChartFormat { Png, Svg, Pdf };

/// The format a file name asks for by its suffix (".png", ".svg" or ".pdf",
/// any case); nothing for any other name.
std::optional<RunChartFormat> RunChartFormatOfName(const QString& fileName);

/// Writes text to fileName; false with "cannot write ..." in error.
bool WriteRunTextFile(const QString& fileName, const std::string& text, std::string& error);

/// Draws the run's charts (RunChartWidth × RunChartHeight) and writes them.
bool WriteRunChartFile(const QString& fileName, RunChartFormat format, const std::vector<RunSample>& samples,
                       const Route& route, const QString& title, std::string& error);
