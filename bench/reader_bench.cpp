// Loading a characteristics file against reading the same file into lines
// with a bare getline loop: the ratio of the two is the reader's overhead.
// Two files: the sample locomotive (warnings recorded, and for comparison
// without them), and a generated 50 MB file whose first line holds every
// section marker, where every key lookup searches the whole line.
#include <benchmark/benchmark.h>
#include <stdlib.h>  // mkdtemp

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"

namespace {

const std::string Sample = std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk";

void LoadLoop(benchmark::State& state, const std::string& file) {
    TMoverParameters vehicle;
    for (auto _ : state) {
        const VehicleLoad load = LoadVehicleFile(vehicle, file, "lokomotywa");
        if (!load.Loaded()) {
            state.SkipWithError("the file does not load");
            break;
        }
        benchmark::DoNotOptimize(vehicle.Mass);
    }
}

void GetlineLoop(benchmark::State& state, const std::string& file) {
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines.clear();
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_LoadSampleLocomotive(benchmark::State& state) { LoadLoop(state, Sample); }
BENCHMARK(BM_LoadSampleLocomotive);

void BM_LoadSampleLocomotiveWithoutWarnings(benchmark::State& state) {
    SetLoadWarnings(false);
    LoadLoop(state, Sample);
    SetLoadWarnings(true);
}
BENCHMARK(BM_LoadSampleLocomotiveWithoutWarnings);

void BM_GetlineSampleLocomotive(benchmark::State& state) { GetlineLoop(state, Sample); }
BENCHMARK(BM_GetlineSampleLocomotive);

// A valid vehicle whose sections all stand on one line of about 50 MB (the
// rest of it plain words), followed by the two table rows it asks for.
// Written once into a temporary folder that is removed at exit.
const std::string& HugeLineFile() {
    static const struct Generated {
        std::string Folder;
        std::string File;
        Generated() {
            char pattern[] = "/tmp/rolvega-bench-XXXXXX";
            Folder = mkdtemp(pattern) ? pattern : "/tmp";
            File = Folder + "/huge_line.chk";
            std::string line =
                "Param. Category=train M=80000 Vmax=125 Dimensions: L=16 H=4.3 W=3 Load: Wheels: D=1.25 Tw=1.435 "
                "Axle=BB Ad=0.4 Brake: MaxBP=0 BuffCoupl. CType=Screw kC=5000 DmaxC=0.1 FmaxC=850 kB=6000 "
                "DmaxB=0.1 FmaxB=1000 BuffCoupl2. Cntrl. MCPN=1 SCPN=0 Light: Security: Clima: Power: Engine: "
                "EngineType=ElectricSeriesMotor Volt=600 nmax=2000 MotorParamTable: Circuit: IminLo=100 ImaxLo=200 "
                "RList: Size=0 ";
            const std::string words = "filler words of a very long line ";
            while (line.size() < 50u * 1000u * 1000u) line += words;
            std::ofstream out(File, std::ios::binary);
            out << line << "\n0 24 420 150 420\n0 0 1 2 0\n";
        }
        ~Generated() {
            std::error_code ignored;
            std::filesystem::remove_all(Folder, ignored);
        }
    } generated;
    return generated.File;
}

void BM_LoadHugeLine(benchmark::State& state) { LoadLoop(state, HugeLineFile()); }
BENCHMARK(BM_LoadHugeLine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetlineHugeLine(benchmark::State& state) { GetlineLoop(state, HugeLineFile()); }
BENCHMARK(BM_GetlineHugeLine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
