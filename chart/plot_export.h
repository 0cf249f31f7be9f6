// The plot of a train and the points of its plot run written to files: the
// exact picture as PNG or SVG, the annotated chart as PNG, SVG or PDF, the
// curves as CSV. rolvega-cli and the window's context menu both write through
// these, so the same train gives the same bytes from either. Each file is
// made in memory and then written through WriteOutputFile
// (window/output_file.h): complete or not at all, never over a file the train
// was read from, in place for devices and pipes, "-" for standard output.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/chart_formats.h"
#include "chart/traction_chart.h"
#include "mover/mover.h"
#include "plot/plot.h"

class QImage;

/// The image of a plot run, as in the window.
inline constexpr int PlotWidth = 945;   ///< pixels
inline constexpr int PlotHeight = 521;  ///< pixels
/// The format a file name asks for by its suffix (".png" or ".svg", any
/// case); nothing for any other name (PlotFormatOfSuffix of its case folded).
std::optional<PlotFormat> PlotFormatOfName(const QString& fileName);

/// The chart format a file name asks for by its suffix (".png", ".svg" or
/// ".pdf", any case); nothing for any other name.
std::optional<ChartFormat> ChartFormatOfName(const QString& fileName);

/// A laid-out chart in a format: a PNG at scale (1 to MaxChartScale), a PDF
/// on page; empty when it cannot be encoded.
QByteArray ChartBytes(ChartFormat format, const ChartPlan& plan, const ChartLayout& layout, int scale, PdfPage page);

/// The exact picture of the plot run on the train in memory (what
/// WritePlotFile writes). Empty with a message when it cannot be drawn.
QByteArray RenderPlot(PlotFormat format, double forceScale, double speedScale, TMoverParameters& driving,
                      std::span<TMoverParameters* const> further, const PlotDefaults& defaults, std::string& error);

/// The annotated chart of the plot run on the train in memory: the run's
/// points drawn where their values lie (antialiased, fractional coordinates
/// in SVG and PDF), the nominal adhesion limit in the band of its scatter,
/// round numbers on axes with units and a light grid, a title with the
/// driving vehicle's type name and the train's vehicle count and mass, a
/// legend and the position numbers at the curves' ends. A PNG is drawn at
/// scale (1 to MaxChartScale) times its size, a PDF on page. notes receives what the chart
/// says about the train besides (a driving vehicle without tractive force).
/// Empty with a message when it cannot be drawn (scales that are not finite
/// numbers, a point the bare picture cannot place).
QByteArray RenderChart(ChartFormat format, int scale, PdfPage page, double forceScale, double speedScale,
                       TMoverParameters& driving, std::span<TMoverParameters* const> further,
                       const PlotDefaults& defaults, std::vector<std::string>& notes, std::string& error);

/// RenderChart written to fileName through the one output writer. Each
/// writer of this file takes the name in the system's encoding, as a command
/// line gives it (any bytes reach the file they name), or as the window has
/// it (a QString, whose bytes QFile::encodeName gives).
bool WriteChartFile(const std::string& fileName, ChartFormat format, int scale, PdfPage page, double forceScale,
                    double speedScale, TMoverParameters& driving, std::span<TMoverParameters* const> further,
                    const PlotDefaults& defaults, std::vector<std::string>& notes, std::string& error);
bool WriteChartFile(const QString& fileName, ChartFormat format, int scale, PdfPage page, double forceScale,
                    double speedScale,
                    TMoverParameters& driving, std::span<TMoverParameters* const> further,
                    const PlotDefaults& defaults, std::vector<std::string>& notes, std::string& error);

/// Scales that show the whole traction characteristic of the train (see
/// FitScales), from a plot run on it; the records change as in any run.
/// Throws PlotArithmeticError as the run does.
FittedScales FitPlotScales(TMoverParameters& driving, std::span<TMoverParameters* const> further,
                           const PlotDefaults& defaults);

/// The first line of every curves file.
inline constexpr const char* CurvesHeader = "curve,position,speed_kmh,force_n,overload_tripped\n";

/// Runs the plot of the train (driving vehicle first, then the further ones)
/// with the given scales in newtons and km/h on a PlotWidth × PlotHeight
/// picture and writes it to fileName. The records change as in any plot run.
/// False with a message ("cannot write ...", "the plot cannot be drawn: ...")
/// when the picture could not be drawn or not all of it written; a regular
/// file is then left as it was.
bool WritePlotFile(const std::string& fileName, PlotFormat format, double forceScale, double speedScale,
                   TMoverParameters& driving, std::span<TMoverParameters* const> further,
                   const PlotDefaults& defaults, std::string& error);
bool WritePlotFile(const QString& fileName, PlotFormat format, double forceScale, double speedScale,
                   TMoverParameters& driving, std::span<TMoverParameters* const> further,
                   const PlotDefaults& defaults, std::string& error);

/// Runs the plot of the train and writes every point it computes as CSV:
/// CurvesHeader, then one row per point in the run's order: the curve (main,
/// secondary, resistance, adhesion), the controller position (controller
/// curves only), the speed in km/h, the force in N (shortest text that reads
/// back exactly; "inf", "-inf" or "nan" for a force that is no finite
/// number), 1 where the overload relay tripped or 0. The points do not
/// depend on the scales, and a point the picture could not place is written
/// all the same. False with a message when not all was written.
bool WriteCurvesFile(const std::string& fileName, TMoverParameters& driving,
                     std::span<TMoverParameters* const> further, const PlotDefaults& defaults, std::string& error);
bool WriteCurvesFile(const QString& fileName, TMoverParameters& driving, std::span<TMoverParameters* const> further,
                     const PlotDefaults& defaults, std::string& error);

/// A picture as PNG through the same writer (the window program's screenshot
/// and the plot it draws without a display): encoded in memory first, never
/// written over one of inputs (the files it was made from). False with a
/// message when not all was written.
bool WritePngFile(const std::string& fileName, const QImage& image, std::span<const std::string> inputs,
                  std::string& error);
bool WritePngFile(const QString& fileName, const QImage& image, std::span<const std::string> inputs,
                  std::string& error);
