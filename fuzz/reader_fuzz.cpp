// Feeds arbitrary bytes to the one load path as a .chk file: the read, the
// post-load check when the read succeeds, the explanation of whatever failed
// and the warnings. Asserts on every input that a failure is explained from
// the read's record (never from the code's meaning alone), and that a second
// read with the warnings turned off ends exactly as the first.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// The same double, NaN included.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The members every section writes into, compared between the two reads.
bool SameRecord(const TMoverParameters& a, const TMoverParameters& b) {
    return Same(a.Mass, b.Mass) && Same(a.Vmax, b.Vmax) && Same(a.Power, b.Power) && a.CategoryCode == b.CategoryCode &&
           Same(a.Dimensions.Length, b.Dimensions.Length) && Same(a.Cx, b.Cx) && Same(a.WheelDia, b.WheelDia) &&
           a.AxleLayout == b.AxleLayout && a.AxleCount == b.AxleCount && a.PoweredAxles == b.PoweredAxles &&
           a.BrakeType == b.BrakeType && a.NBpA == b.NBpA && Same(a.MaxBP, b.MaxBP) && a.BCN == b.BCN &&
           Same(a.HiPP, b.HiPP) && a.BrakeSystem == b.BrakeSystem && a.BCPN == b.BCPN && a.MCPN == b.MCPN &&
           a.SCPN == b.SCPN && a.AutoRelay == b.AutoRelay && Same(a.SCDelay, b.SCDelay) &&
           a.CouplerPair[0].CouplerKind == b.CouplerPair[0].CouplerKind &&
           Same(a.CouplerPair[1].kC, b.CouplerPair[1].kC) && a.LightingSupply.SupplyKind == b.LightingSupply.SupplyKind &&
           Same(a.EngineSupply.MaxVoltage, b.EngineSupply.MaxVoltage) &&
           a.Security.AwareSystem == b.Security.AwareSystem && a.EngineType == b.EngineType &&
           Same(a.nmax, b.nmax) && a.TransDriven == b.TransDriven && a.IminLo == b.IminLo &&
           a.RListLast == b.RListLast && Same(a.RList[1].Resistance, b.RList[1].Resistance) &&
           Same(a.MotorParamTable[0].TorqueCoef, b.MotorParamTable[0].TorqueCoef) &&
           Same(a.BrakeStepTable[0].Value1, b.BrakeStepTable[0].Value1) && a.LoadAccepted == b.LoadAccepted &&
           a.MaxLoad == b.MaxLoad && Same(a.AirStore, b.AirStore) && a.CargoAmount == b.CargoAmount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_input::WriteInput("input.chk", data, size);
    if (path.empty()) return 0;

    SetLoadWarnings(true);
    ReseedRandom(1);
    auto vehicle = std::make_unique<TMoverParameters>();
    const VehicleLoad load = LoadVehicleFile(*vehicle, path, "lokomotywa");
    if (load.Diagnosis) {
        if (!load.Diagnosis->FromRecord) Finding("an explanation not formed from the recorded stop");
        if (load.Diagnosis->Message.find('\n') != std::string::npos) Finding("a message of more than one line");
        (void)FormatDiagnosis(*load.Diagnosis);
    }
    if (load.Warnings.size() > MaxLoadWarnings) Finding("more warnings kept than the bound");
    for (const LoadWarning& warning : load.Warnings) {
        if (warning.Line < 1 || warning.Column < 1) Finding("a warning without its line and column");
        (void)FormatWarning(path, warning);
    }

    SetLoadWarnings(false);
    ReseedRandom(1);
    auto quiet = std::make_unique<TMoverParameters>();
    const VehicleLoad second = LoadVehicleFile(*quiet, path, "lokomotywa");
    SetLoadWarnings(true);
    if (second.Result != load.Result || second.Code != load.Code || second.LinesRead != load.LinesRead) {
        std::fprintf(stderr, "with warnings: outcome %d, code %d, lines %d; without: outcome %d, code %d, lines %d\n",
                     static_cast<int>(load.Result), load.Code, load.LinesRead, static_cast<int>(second.Result),
                     second.Code, second.LinesRead);
        Finding("the warnings changed the outcome");
    }
    if (!SameRecord(*vehicle, *quiet)) Finding("the warnings changed the record");
    if (!second.Warnings.empty()) Finding("warnings while they are off");
    return 0;
}
