/*
 * Writes a run's text and its diagrams to files through QSaveFile, which collects the data in a
 * temporary file and replaces the target at commit; a return before that leaves the target as it
 * was. The diagrams are drawn by DrawRunCharts onto an image, an SVG generator or a PDF writer
 * with the same logical area, and a failure to open, write or commit comes back as false with a
 * message.
 */
#include "window/run_export.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QSaveFile>
#include <QSize>
#include <QSvgGenerator>

#include "window/run_chart.h"

namespace {

std::string CannotWrite(const QSaveFile& out) {
    return "cannot write \"" + out.fileName().toStdString() + "\": " + out.errorString().toStdString();
}

}  // namespace

std::optional<RunChartFormat> RunChartFormatOfName(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return RunChartFormat::Png;
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return RunChartFormat::Svg;
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return RunChartFormat::Pdf;
    return std::nullopt;
}

bool WriteRunTextFile(const QString& fileName, const std::string& text, std::string& error) {
    QSaveFile out(fileName);
    // The tests run in this order and stop at the first that fails, so a short write is never
    // committed.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit()) {
        error = CannotWrite(out);
        return false;
    }
    return true;
}

bool WriteRunChartFile(const QString& fileName, RunChartFormat format, const std::vector<RunSample>& samples,
                       const Route& route, const QString& title, std::string& error) {
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        error = CannotWrite(out);
        return false;
    }
    const QRect area(0, 0, RunChartWidth, RunChartHeight);
    switch (format) {
    case RunChartFormat::Png: {
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is encoded.
            QPainter painter(&image);
            DrawRunCharts(painter, area, samples, route, title);
        }
        if (!image.save(&out, "PNG")) {
            error = CannotWrite(out);
            return false;
        }
        break;
    }
    case RunChartFormat::Svg: {
        QSvgGenerator generator;
        generator.setOutputDevice(&out);
        generator.setSize(area.size());
        generator.setViewBox(area);
        generator.setTitle(title);
        // Declared after the generator, the painter is destroyed first at the break, which
        // finishes the SVG before the commit below.
        QPainter painter(&generator);
        DrawRunCharts(painter, area, samples, route, title);
        break;
    }
    case RunChartFormat::Pdf: {
        QPdfWriter writer(&out);
        writer.setTitle(title);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QSizeF(area.width(), area.height()), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        // Scale the chart's pixels onto the page.
        const QRect page = painter.viewport();
        // The page measures 1000 by 760 points, which at 96 dots per inch is about 1333 by 1013
        // device pixels, so the scale is about 1.33 both ways.
        painter.scale(static_cast<double>(page.width()) / area.width(),
                      static_cast<double>(page.height()) / area.height());
        DrawRunCharts(painter, area, samples, route, title);
        break;
    }
    }
    if (!out.commit()) {
        error = CannotWrite(out);
        return false;
    }
    return true;
}
