// The files of a train run: its time series and summary as text, and its
// charts as PNG, SVG or PDF (the chart formats of plot_export.h). Every file
// of a run is written here, through the one output writer, never over one of
// the files the run was made from.
#pragma once

#include <QString>

#include <span>
#include <string>
#include <vector>

#include "chart/plot_export.h"
#include "run/run.h"

/// Writes text to fileName; inputs are the files the run was made from.
/// False with a one-line message in error.
bool WriteRunTextFile(const QString& fileName, const std::string& text, std::span<const std::string> inputs,
                      std::string& error);

/// Draws the run's charts (plot areas RunChartPlotWidth × RunChartPlotHeight)
/// and writes them in format.
bool WriteRunChartFile(const QString& fileName, ChartFormat format, const std::vector<RunSample>& samples,
                       const Route& route, const std::string& trainName, std::span<const std::string> inputs,
                       std::string& error);
