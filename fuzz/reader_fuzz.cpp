// Feeds arbitrary bytes to the characteristics-file reader as a .chk file,
// followed by the post-load check when the read succeeds, and by the
// plain-words explanation of whatever failed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

// The folder scripts/fuzz.sh makes (and removes) for the input file; a
// private one when run by hand.
std::string Directory() {
    static const std::string dir = [] {
        if (const char* given = std::getenv("ROLVEGA_FUZZ_DIR")) return std::string(given) + "/";
        char pattern[] = "/tmp/rolvega-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = Directory();
    const std::string path = dir + "input.chk";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    RandomEventsDisabled = true;
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "input", "lokomotywa", 0, "", 1);
    try {
        if (!ReadCharacteristics(vehicle, dir)) {
            (void)FormatDiagnosis(ExplainLoadFailure(vehicle, LoadErrorCode, LinesRead));
        } else if (!CheckAfterLoad(vehicle, 1)) {
            (void)FormatDiagnosis(ExplainCheckFailure(vehicle));
        }
    } catch (const InputError& error) {
        // a malformed table number is a reported failure, not a crash
        (void)FormatDiagnosis(ExplainInputError(vehicle, error));
    }
    return 0;
}
