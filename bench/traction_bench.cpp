// The engine model and the movement step of a series-motor locomotive built
// in code (the one the traction tests use). The tractive force is swept the
// way the plot run does: every main position, every whole km/h, clearing an
// overload trip after the point that caused it, with random events disabled
// as every Load leaves them (a random trip would otherwise leave the rest of
// the run without current and make the figures meaningless).
//
// Instruction counts are the figures that matter (wall times are noisy on a
// shared machine): run under `valgrind --tool=callgrind` and divide the
// inclusive cost of ComputeTractiveForce / AdvanceStep by their call counts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mover/mover.h"
#include "tests/traction_support.h"

namespace {

constexpr double Dt = 0.01;

void BM_SeriesMotorTractiveForce(benchmark::State& state) {
    traction_support::RandomEventsSwitch asAfterALoad(true);
    TMoverParameters v;
    traction_support::MakeSeriesMotorVehicle(v, 1);
    v.MotorVoltage = v.LineVoltage;
    std::uint8_t position = 1;
    int kmh = 1;
    for (auto _ : state) {
        v.MainPositionReached = position;
        v.MainControllerPosition = position;
        traction_support::SetSpeed(v, kmh);
        benchmark::DoNotOptimize(ComputeTractiveForce(v, Dt));
        v.OverloadTripped = false;
        if (++kmh > 125) {
            kmh = 1;
            position = position < v.MCPN ? position + 1 : 1;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeriesMotorTractiveForce);

void BM_SeriesMotorAdvanceStep(benchmark::State& state) {
    traction_support::RandomEventsSwitch asAfterALoad(true);
    TMoverParameters v;
    traction_support::MakeSeriesMotorVehicle(v, 8);  // full parallel field: within adhesion and Imax from 60 km/h
    v.TrackGeometry.GeometryRise = 0.5;              // a gentle climb
    int kmh = 60;
    for (auto _ : state) {
        v.Velocity = kmh / 3.6;
        AdvanceStep(v, Dt);
        benchmark::DoNotOptimize(v.NetForce);
        v.OverloadTripped = false;
        if (++kmh > 120) kmh = 60;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeriesMotorAdvanceStep);

}  // namespace
