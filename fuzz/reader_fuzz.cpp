// Feeds arbitrary bytes to the one load path as a .chk file: the read, the
// post-load check when the read succeeds, the explanation of whatever failed
// and the warnings, each with its source line as check shows it, and any
// code explained without a record. Asserts on every input that a failure is
// explained from the read's record (never from the code's meaning alone),
// that a shown source line holds no control byte, and that a second read
// with the warnings turned off ends exactly as the first.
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

// A source line and its caret as a terminal shows them: every byte that
// does not print is written as \xNN, so a hostile file cannot reach the
// terminal's control sequences through it.
void CheckShownSource(const std::string& shown) {
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) Finding("a control byte in a shown source line");
    }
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
        const LoadDiagnosis& d = *load.Diagnosis;
        if (!d.FromRecord) Finding("an explanation not formed from the recorded stop");
        if (d.Message.find('\n') != std::string::npos) Finding("a message of more than one line");
        (void)FormatDiagnosis(d);
        CheckShownSource(SourceLines(d.Line, d.Column, d.SourceText, d.SourceStart));
    }
    if (load.Warnings.size() > MaxLoadWarnings) Finding("more warnings kept than the bound");
    for (const LoadWarning& warning : load.Warnings) {
        if (warning.Line < 1 || warning.Column < 1) Finding("a warning without its line and column");
        (void)FormatWarning(path, warning);
        CheckShownSource(SourceLines(warning.Line, warning.Column, warning.Source, warning.SourceStart));
    }
    const std::vector<LoadWarning> shown = ShownWarnings(load.Warnings, load.Diagnosis ? &*load.Diagnosis : nullptr);
    if (shown.size() > load.Warnings.size()) Finding("more warnings shown than the load gave");
    if (load.Result == VehicleLoad::Outcome::ReadFailed) {
        // Explained again from the code and line count, as a caller without the diagnosis does:
        // from the same record, then as for a record of another read, by the code's meaning alone.
        if (!ExplainLoadFailure(*vehicle, load.Code, load.LinesRead).FromRecord) {
            Finding("the read's own record not used to explain its code");
        }
    }
    {
        // Any code, as a caller holding only a code and no record explains it:
        // the load's own, and one made of the input's first bytes.
        TMoverParameters other;
        other.CharacteristicsPath = path + ".other";
        std::int32_t code = load.Code;
        if (ExplainLoadFailure(other, code, load.LinesRead).Message.empty()) Finding("a code without a meaning");
        if (size >= sizeof code) std::memcpy(&code, data, sizeof code);
        if (ExplainLoadFailure(other, code, 0).Message.empty()) Finding("a code without a meaning");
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
