// Shared by the fuzz targets: each input is written as a .chk file, to be
// read through the one load path as the programs read a file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_input {

/// The folder scripts/fuzz.sh makes (and removes) for the input file; a
/// private one when run by hand.
inline std::string Directory() {
    static const std::string dir = [] {
        if (const char* given = std::getenv("ROLVEGA_FUZZ_DIR")) return std::string(given) + "/";
        char pattern[] = "/tmp/rolvega-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return dir;
}

/// Writes the input's bytes as file `name` in Directory(); its path, or an
/// empty string when the file cannot be written (the input is then skipped).
inline std::string WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Directory() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace fuzz_input
