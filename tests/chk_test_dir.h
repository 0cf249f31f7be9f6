// Test support for the characteristics-file reader: writes .chk text into a
// private temporary directory and loads it the way the window does (Create,
// then ReadCharacteristics).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mover/mover.h"

/// A temporary directory that is removed with everything in it.
class ChkTestDir {
public:
    ChkTestDir() {
        const std::string pattern = (std::filesystem::temp_directory_path() / "rolvega-reader-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        path_ = name.data();
    }
    ~ChkTestDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ChkTestDir(const ChkTestDir&) = delete;
    ChkTestDir& operator=(const ChkTestDir&) = delete;

    /// The directory with its closing separator, as ReadCharacteristics takes it.
    std::string Directory() const { return path_ + "/"; }

    /// Writes text byte for byte as typeName + ".chk".
    void Write(const std::string& typeName, const std::string& text) const {
        std::ofstream out(path_ + "/" + typeName + ".chk", std::ios::binary);
        out << text;
    }

private:
    std::string path_;
};

struct LoadOutcome {
    bool ok = false;
    std::int32_t code = 0;   ///< LoadErrorCode after the read
    std::int32_t lines = 0;  ///< LinesRead after the read
};

/// Creates the record with the type name "vehicle" and reads text as its
/// characteristics file. An InputError from a table passes through.
inline LoadOutcome LoadChkText(TMoverParameters& vehicle, const std::string& text, std::int32_t cabSide = 0) {
    ChkTestDir dir;
    dir.Write("vehicle", text);
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "vehicle", "lokomotywa", 0, "", cabSide);
    const bool ok = ReadCharacteristics(vehicle, dir.Directory());
    return LoadOutcome{ok, LoadErrorCode, LinesRead};
}

/// The two lines every readable file needs.
inline const char* const kChkHead =
    "Param. Category=train M=80000 Vmax=100\n"
    "Dimensions: L=16 H=4.2 W=3\n";

/// One file case of a section table: the lines after kChkHead, the expected
/// outcome code (0: the read succeeds) and checks on the record.
struct SectionCase {
    const char* name;
    const char* lines;
    std::int32_t code;
    std::function<void(const TMoverParameters&)> check;
};

inline void RunSectionCases(const SectionCase* begin, const SectionCase* end) {
    for (const SectionCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        TMoverParameters vehicle;
        const LoadOutcome outcome = LoadChkText(vehicle, std::string(kChkHead) + c->lines);
        EXPECT_EQ(outcome.code, c->code);
        EXPECT_EQ(outcome.ok, c->code == 0);
        c->check(vehicle);
    }
}
