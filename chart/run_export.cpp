#include "chart/run_export.h"

#include <QByteArray>
#include <QFile>

#include <string_view>

#include "chart/run_chart.h"
#include "files/output_file.h"

namespace {

// The one place a run's files are written.
bool WriteBytes(const QString& fileName, std::string_view bytes, std::span<const std::string> inputs,
                std::string& error) {
    return WriteOutputFile(QFile::encodeName(fileName).toStdString(), bytes, inputs, error);
}

}  // namespace

bool WriteRunTextFile(const QString& fileName, const std::string& text, std::span<const std::string> inputs,
                      std::string& error) {
    return WriteBytes(fileName, text, inputs, error);
}

bool WriteRunChartFile(const QString& fileName, ChartFormat format, const std::vector<RunSample>& samples,
                       const Route& route, const std::string& trainName, std::span<const std::string> inputs,
                       std::string& error) {
    const RunCharts charts = MakeRunCharts(samples, route, trainName, RunChartPlotWidth, RunChartPlotHeight);
    const QByteArray bytes = RunChartBytes(format, charts);
    if (bytes.isEmpty()) {
        error = "the run's chart cannot be encoded";
        return false;
    }
    return WriteBytes(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), inputs,
                      error);
}
