// Drives whole train runs from arbitrary bytes: a route, one or two vehicles
// of the input's own and the sample vehicles, coupled into a train of up to
// four vehicles and run under settings taken from the input, then summarised
// and written out as text, JSON and CSV. A fault of the route, the train
// assembly, the integration, the driver, the summary or the outputs (a crash,
// a sanitizer report, a double converted to an integer out of range) stops
// the target; so does a run that goes on past its time limit. A route or
// vehicle that is refused, a train that cannot run or settings the run
// refuses only end the input, as they end a run of rolvega-cli.
//
// One input:
//   bytes 0..20  the settings, one byte each (see Header; a shorter input is skipped)
//   then         the route CSV, up to the first marker; empty: the default route
//   then         vehicle text A, up to the next marker
//   then         vehicle text B, the rest (a further marker stays part of it)
// The marker is a line "@@", the bytes "\n@@\n". Vehicle texts are read as
// .chk files through the one load path; the sample vehicles examples/*.chk are
// loaded once at start-up, so that most inputs make a train that can run.
//
// The work of one input is bounded, so that it takes a small fraction of a
// second: a time limit is at most 64 s and StepBudget steps, a run without
// one that has not ended after StepBudget steps and a slice is dropped
// unsummarised, and the distances asked for (at most 1020 m) and the stops
// (at most 510 m) lie within reach of such a run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"
#include "run/run.h"

#ifndef ROLVEGA_SOURCE_DIR
#error "ROLVEGA_SOURCE_DIR must name the source tree (fuzz/CMakeLists.txt defines it)"
#endif

namespace {

// The settings bytes at the start of an input.
namespace Header {
constexpr std::size_t TrainLength = 0;   // 1 + b % 4 vehicles
constexpr std::size_t Sources01 = 1;     // low nibble: vehicle 1, high nibble: vehicle 2 (see VehicleSource)
constexpr std::size_t Sources23 = 2;     // the same for vehicles 3 and 4
constexpr std::size_t TimeStep = 3;      // below 128: AutomaticTimeStep; else MinTimeStep..MaxTimeStep, log scale
constexpr std::size_t TargetSpeed = 4;   // km/h; 0: the train's lowest Vmax
constexpr std::size_t Ends = 5;          // bit 0: an end speed, bit 1: a distance, bit 2: a time; none: the route's end
constexpr std::size_t UntilSpeed = 6;    // b km/h
constexpr std::size_t Distance = 7;      // 4·b m
constexpr std::size_t Time = 8;          // b/4 s, at most StepBudget steps
constexpr std::size_t BrakeAt = 9;       // 0: none; else 2·(b − 1) m
constexpr std::size_t StopCount = 10;    // b % 3 stops asked for beside the route's own
constexpr std::size_t Stop1At = 11;      // 2·b m
constexpr std::size_t Stop1Dwell = 12;   // b/8 s
constexpr std::size_t Stop2At = 13;
constexpr std::size_t Stop2Dwell = 14;
constexpr std::size_t StallTime = 15;    // b/4 s
constexpr std::size_t Flags = 16;        // bit 0: sanding on slip; bits 1-2: sample interval; bits 3-7: seed
constexpr std::size_t HoldBand = 17;     // b/16 km/h
constexpr std::size_t NotchDelay = 18;   // b/32 s
constexpr std::size_t NotchCurrent = 19; // 8·b A; 0: the driving vehicle's threshold
constexpr std::size_t Track = 20;        // low nibble: rail friction; high nibble: brake fill and release times
constexpr std::size_t Size = 21;
}  // namespace Header

constexpr std::string_view Marker = "\n@@\n";
constexpr std::size_t MaxVehicles = 4;
// Steps a run may take at most: its longest time is cut to StepBudget · dt.
constexpr std::int64_t StepBudget = 3000;
constexpr std::int64_t StepsPerSlice = 500;

// The sample vehicles that load, in file-name order.
const std::vector<VehicleSlot>& Samples() {
    static const std::vector<VehicleSlot> samples = [] {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(ROLVEGA_SOURCE_DIR "/examples", ec)) {
            if (entry.path().extension() == ".chk") files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        std::vector<VehicleSlot> loaded;
        for (const std::string& file : files) {
            auto vehicle = std::make_unique<TMoverParameters>();
            if (LoadVehicleFile(*vehicle, file, "wagon").Loaded()) loaded.push_back(std::move(vehicle));
        }
        // Said once, so that a vehicle source nibble can be read back.
        std::fprintf(stderr, "run_fuzz: sample vehicles from %s/examples:", ROLVEGA_SOURCE_DIR);
        for (std::size_t i = 0; i < loaded.size(); ++i) std::fprintf(stderr, " %zu=%s", i + 2, loaded[i]->TypeName.c_str());
        std::fprintf(stderr, "%s\n", loaded.empty() ? " none loaded" : "");
        return loaded;
    }();
    return samples;
}

// The input taken apart.
struct Parts {
    const std::uint8_t* header = nullptr;
    std::string route;
    std::string vehicles[2];
    bool hasVehicle[2] = {false, false};
};

Parts Split(const std::uint8_t* data, std::size_t size) {
    Parts parts;
    parts.header = data;
    std::string_view rest(reinterpret_cast<const char*>(data) + Header::Size, size - Header::Size);
    std::size_t cut = rest.find(Marker);
    parts.route = std::string(rest.substr(0, cut));
    for (int i = 0; i < 2 && cut != std::string_view::npos; ++i) {
        rest.remove_prefix(cut + Marker.size());
        cut = i == 0 ? rest.find(Marker) : std::string_view::npos;
        parts.vehicles[i] = std::string(rest.substr(0, cut));
        parts.hasVehicle[i] = true;
    }
    return parts;
}

// Vehicle k's source, a nibble: 0 vehicle text A, 1 vehicle text B, 2 and
// above the sample (n − 2) modulo the number of samples.
unsigned VehicleSource(const std::uint8_t* h, std::size_t k) {
    const std::uint8_t b = h[k < 2 ? Header::Sources01 : Header::Sources23];
    return k % 2 == 0 ? b & 0x0fu : b >> 4;
}

// The settings the header asks for; dt and the time limit are set by the caller.
RunSettings SettingsOf(const std::uint8_t* h) {
    RunSettings s;
    s.Driving.TargetSpeedKmh = h[Header::TargetSpeed];
    const std::uint8_t ends = h[Header::Ends];
    if ((ends & 1u) != 0) s.Limits.UntilSpeedKmh = h[Header::UntilSpeed];
    if ((ends & 2u) != 0) s.Limits.DistanceM = 4.0 * h[Header::Distance];
    if (h[Header::BrakeAt] > 0) s.Driving.BrakeAtM = 2.0 * (h[Header::BrakeAt] - 1);
    const int stops = h[Header::StopCount] % 3;
    // In the input's order: the run puts them in order with the route's own.
    if (stops >= 1) s.Driving.Stops.push_back(RouteStop{2.0 * h[Header::Stop1At], h[Header::Stop1Dwell] / 8.0});
    if (stops >= 2) s.Driving.Stops.push_back(RouteStop{2.0 * h[Header::Stop2At], h[Header::Stop2Dwell] / 8.0});
    s.Limits.StallTimeS = h[Header::StallTime] / 4.0;
    const std::uint8_t flags = h[Header::Flags];
    s.Driving.SandOnSlip = (flags & 1u) != 0;
    constexpr double intervals[4] = {DefaultSampleIntervalS, 0.0, 1.0, 0.05};
    s.SampleIntervalS = intervals[(flags >> 1) & 3u];
    s.Seed = 20240917u + (flags >> 3);
    s.Driving.HoldBandKmh = h[Header::HoldBand] / 16.0;
    s.Driving.NotchDelayS = h[Header::NotchDelay] / 32.0;
    s.Driving.NotchCurrentA = 8.0 * h[Header::NotchCurrent];
    const std::uint8_t track = h[Header::Track];
    s.Track.RailFriction = 0.02 + 0.02 * (track & 0x0fu);
    s.Driving.BrakeFillTimeS = 1.0 + (track >> 4);
    s.Driving.BrakeReleaseTimeS = 1.0 + 2.0 * (track >> 4);
    return s;
}

// The time limit asked for, cut so that the run ends by it within StepBudget steps; 0: none.
double TimeLimitOf(const std::uint8_t* h, double dt) {
    if ((h[Header::Ends] & 4u) == 0) return 0.0;
    return std::min(h[Header::Time] / 4.0, static_cast<double>(StepBudget) * dt);
}

double TimeStepOf(const std::uint8_t* h, const Train& train) {
    const std::uint8_t b = h[Header::TimeStep];
    if (b < 128) return AutomaticTimeStep(train);
    const double share = (b - 128) / 127.0;
    return std::clamp(MinTimeStep * std::pow(MaxTimeStep / MinTimeStep, share), MinTimeStep, MaxTimeStep);
}

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

volatile std::size_t outputBytes = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<VehicleSlot>& samples = Samples();
    if (size < Header::Size) return 0;
    const Parts parts = Split(data, size);
    const std::uint8_t* h = parts.header;

    Route route = DefaultRoute();
    if (!parts.route.empty()) {
        std::string error;
        if (!ParseRoute(parts.route, "route.csv", route, error)) return 0;
    }

    // The input's vehicles, each loaded once, named as its first place in the train asks.
    const std::size_t length = 1 + h[Header::TrainLength] % MaxVehicles;
    VehicleSlot own[2];
    bool tried[2] = {false, false};
    std::vector<const TMoverParameters*> records;
    for (std::size_t k = 0; k < length; ++k) {
        const unsigned source = VehicleSource(h, k);
        if (source >= 2) {
            if (!samples.empty()) records.push_back(samples[(source - 2) % samples.size()].get());
            continue;
        }
        if (!parts.hasVehicle[source]) continue;
        if (!tried[source]) {
            tried[source] = true;
            const char* file = source == 0 ? "run_a.chk" : "run_b.chk";
            const std::string& text = parts.vehicles[source];
            const std::string path =
                fuzz_input::WriteInput(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            if (path.empty()) continue;
            auto vehicle = std::make_unique<TMoverParameters>();
            if (LoadVehicleFile(*vehicle, path, records.empty() ? "lokomotywa" : "wagon").Loaded()) {
                own[source] = std::move(vehicle);
            }
        }
        if (own[source]) records.push_back(own[source].get());
    }
    if (records.empty()) return 0;

    // The run, as rolvega-cli makes it. A run without a time limit that has
    // not ended within StepBudget steps is left there, without a summary.
    Train train = AssembleTrain(records);
    if (!TrainRunProblem(train).empty()) return 0;
    RunSettings settings = SettingsOf(h);
    settings.Dt = TimeStepOf(h, train);
    settings.Limits.TimeS = TimeLimitOf(h, settings.Dt);
    if (!CheckRunSettings(settings, train, route).empty()) return 0;
    const std::size_t couplers = train.Vehicles.size() - 1;
    // Every row through the CSV writer as rolvega-cli streams them.
    TrainRun run(std::move(train), route, settings, [couplers](const RunSample& row) {
        std::string text;
        AppendSeriesCsvRow(text, row, couplers);
        outputBytes = outputBytes + text.size();
    });
    std::int64_t steps = 0;
    while (run.Advance(StepsPerSlice)) {
        steps += StepsPerSlice;
        if (steps < StepBudget + StepsPerSlice) continue;
        // StepBudget steps and a slice to spare: a time limit has ended the run before.
        if (settings.Limits.TimeS > 0.0) Finding("the run went on past its time limit");
        return 0;
    }
    const RunSummary summary = run.Summarise();
    outputBytes = outputBytes + SummaryText(summary).size() + SummaryJson(summary).size() +
                  SeriesCsv(run.Samples(), couplers).size();
    return 0;
}
