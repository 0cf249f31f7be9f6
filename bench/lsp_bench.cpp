// The language server's diagnostics after an edit of a 1 MB characteristics
// file, against the bare load of the same text: the whole of what a client
// waits for (the framed change parsed, the text loaded, the diagnostics
// placed and written back) and the load alone, whose ratio is the server's
// own cost. The goal: diagnostics within 50 ms of an edit.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cli/json_rpc.h"
#include "cli/lsp_server.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"

namespace {

const std::string Uri = "file:///bench/large.chk";

// The sample locomotive, then its section lines again and again (each one
// a section given again, a warning) between comment lines, to 1 MB.
std::string LargeFile() {
    std::ifstream in(std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = sample;
    const std::string lines = "// a remark about the vehicle, as files carry them, some fifty bytes long\n"
                              "Wheels: D=1.25 Tw=1.435 AIM=1200 Axle=Bo'Bo' BearingType=Roll Ad=0.4 Bd=0.2\n"
                              "Circuit: CircuitRes=0.12 IminLo=400 IminHi=500 ImaxLo=700 ImaxHi=850\n";
    while (text.size() < 1024 * 1024) text += lines;
    return text;
}

std::string Framed(const QJsonObject& message) {
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    return FramedMessage(std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
}

std::string Change(const std::string& text, int version) {
    return Framed(QJsonObject{
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params", QJsonObject{{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)}, {"version", version}}},
                               {"contentChanges", QJsonArray{QJsonObject{{"text", QString::fromStdString(text)}}}}}}});
}

void BM_DiagnosticsAfterAnEditOf1MB(benchmark::State& state) {
    const std::string text = LargeFile();
    LspServer server;
    server.Feed(Framed(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", QJsonObject{}}}));
    server.Feed(Framed(QJsonObject{
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params", QJsonObject{{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)},
                                                             {"languageId", "chk"},
                                                             {"version", 1},
                                                             {"text", QString::fromStdString(text)}}}}}}));
    // Two edits of one value, taken in turn, framed before the clock runs.
    std::string edited = text;
    edited.replace(edited.find("Vmax=125"), 8, "Vmax=126");
    const std::string changes[] = {Change(edited, 2), Change(text, 3)};
    std::size_t replyBytes = 0;
    int i = 0;
    for (auto _ : state) {
        const std::string reply = server.Feed(changes[i++ % 2]);
        replyBytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["file_bytes"] = static_cast<double>(text.size());
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
BENCHMARK(BM_DiagnosticsAfterAnEditOf1MB)->Unit(benchmark::kMillisecond);

void BM_LoadOf1MB(benchmark::State& state) {
    const std::string text = LargeFile();
    for (auto _ : state) {
        auto vehicle = std::make_unique<TMoverParameters>();
        const VehicleLoad load = LoadVehicleText(*vehicle, "/bench/large.chk", text, "lokomotywa");
        benchmark::DoNotOptimize(load.Warnings.data());
    }
}
BENCHMARK(BM_LoadOf1MB)->Unit(benchmark::kMillisecond);

}  // namespace
