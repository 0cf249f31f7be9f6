// Loading the sample locomotive against reading the same file into lines
// with a bare getline loop: the ratio of the two is the reader's overhead.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "mover/mover.h"

namespace {

const std::string Directory = ROLVEGA_EXAMPLES;
const std::string TypeName = "loco_ep3000";

void BM_LoadSampleLocomotive(benchmark::State& state) {
    TMoverParameters vehicle;
    for (auto _ : state) {
        Create(vehicle, Vector3{}, Vector3{}, 0.0, TypeName, "lokomotywa", 0, "", 1);
        bool ok = ReadCharacteristics(vehicle, Directory);
        if (ok) ok = CheckAfterLoad(vehicle, 1);
        if (!ok) {
            state.SkipWithError("the sample locomotive does not load");
            break;
        }
        benchmark::DoNotOptimize(vehicle.Mass);
    }
}
BENCHMARK(BM_LoadSampleLocomotive);

void BM_GetlineSampleLocomotive(benchmark::State& state) {
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines.clear();
        std::ifstream in(Directory + TypeName + ".chk", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_GetlineSampleLocomotive);

}  // namespace
