// Shared by the fuzz targets: each input is written as a file (a .chk file,
// a route), to be read through the one load path as the programs read a file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_input {

/// A folder of this process's own, made at the first input and removed with
/// everything in it when the process ends normally, so the processes of
/// -jobs and -workers never read each other's input, and a target run by
/// hand leaves nothing behind. It lies in ROLVEGA_FUZZ_DIR when that is set
/// (scripts/fuzz.sh removes that folder on every exit, also after a
/// finding), else in the temporary folder.
class Folder {
public:
    static const std::string& Path() {
        static const Folder folder;
        return folder.path_;
    }
    ~Folder() {
        if (made_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    Folder() {
        const char* parent = std::getenv("ROLVEGA_FUZZ_DIR");
        std::string pattern =
            (parent && *parent ? std::string(parent) : std::filesystem::temp_directory_path().string()) +
            "/rolvega-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        made_ = ::mkdtemp(pattern.data()) != nullptr;
        if (!made_) {
            std::perror("fuzz: cannot make a folder for the inputs");
            std::abort();
        }
        path_ = pattern + "/";
    }

    std::string path_;
    bool made_ = false;
};

/// The folder the input files are written into, with its closing "/".
inline const std::string& Directory() { return Folder::Path(); }

/// Writes the input's bytes as file `name` in Directory(); its path, or an
/// empty string when the file cannot be written (the input is then skipped).
inline std::string WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Directory() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const bool whole = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !whole) return {};
    return path;
}

}  // namespace fuzz_input
