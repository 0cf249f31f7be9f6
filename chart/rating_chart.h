// The chart of a tonnage rating (rating_chart.cpp): the rated trailing load
// against the gradient, one mark per rated gradient in the colour of what
// limits it there, made with the shared chart frame (chart.h) so rolvega-cli
// and the window draw the same chart.
#pragma once

#include <QByteArray>

#include <span>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/plot_export.h"
#include "run/rating.h"

/// What a rating chart is drawn from.
struct RatingChartData {
    std::string Locomotives;  ///< "loco_ep3000.chk" or "loco_ep3000.chk + 1 more"
    std::string Wagon;        ///< the wagon's file name
    double WagonTonnes = 0.0;  ///< t, one wagon with its cargo
    RatingSettings Settings;
    std::vector<RatingCell> Cells;
};

/// The data of a rating of the locomotives' files (front first) with the
/// wagon's, named on the chart without their folders.
RatingChartData RatingChartDataOf(std::span<const std::string> locomotives, const std::string& wagon, double wagonKg,
                                  const RatingSettings& settings, std::vector<RatingCell> cells);

/// The plot area of a rating chart, logical px.
inline constexpr int RatingChartPlotWidth = 640;
inline constexpr int RatingChartPlotHeight = 400;

/// The chart's plan: gradient (‰) across, trailing load (t) up from 0, the
/// rated loads joined by a line, each marked in the colour of its limit with
/// one legend entry per limit that occurs.
ChartPlan RatingChartPlan(const RatingChartData& data, int plotWidth, int plotHeight);

/// The chart as a file's bytes (a PDF on page); empty when it cannot be encoded.
QByteArray RatingChartBytes(ChartFormat format, const RatingChartData& data, PdfPage page = PdfPage::A4);
