// The format's key table against the reader: every key a section looks up
// is in the table under that section, every key of the table is looked up
// by its section on a line holding the keys it needs, each kind of value
// behaves as the table says (a strict number ends the read, a lenient one
// warns, a keyword outside its words warns), the units of the record, and
// a load of text in memory giving what the load of the same file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mover/chk_key_table.h"
#include "mover/chk_line.h"
#include "mover/chk_sections.h"
#include "mover/load_diagnostics.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"

namespace {

using Lookup = std::pair<std::string, std::string>;  // marker, key

std::set<Lookup>& Seen() {
    static std::set<Lookup> seen;
    return seen;
}

void Note(std::string_view marker, const ChkKey& key) { Seen().insert({std::string(marker), key.Text()}); }

// Notes every lookup while it lives.
struct Watching {
    Watching() {
        Seen().clear();
        SetKeyLookupObserver(Note);
    }
    ~Watching() { SetKeyLookupObserver(nullptr); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;
};

VehicleLoad LoadText(const std::string& text) {
    auto vehicle = std::make_unique<TMoverParameters>();
    return LoadVehicleText(*vehicle, "/tmp/keys.chk", text, "lokomotywa");
}

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> SampleFiles() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {ROLVEGA_EXAMPLES, ROLVEGA_FIXTURES}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".chk") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The mandatory sections, for a file whose other line is the one under test.
const std::string BaseParam = "Param. Category=train M=1000 Vmax=10";
const std::string BaseDimensions = "Dimensions: L=1 H=1 W=1";

// A file of the mandatory sections and one line of marker with text; the
// brake-pressure rows that a "Cntrl." line with BCPN=1 asks for follow it.
std::string FileWithLine(std::string_view marker, const std::string& text) {
    const std::string line = std::string(marker) + " " + text;
    std::string file;
    file += marker == chk_marker::Param ? line : BaseParam;
    file += "\n";
    file += marker == chk_marker::Dimensions ? line : BaseDimensions;
    file += "\n";
    if (marker != chk_marker::Param && marker != chk_marker::Dimensions) file += line + "\n";
    if (marker == chk_marker::Cntrl) file += "-1 0 0 0 Pneumatic\n0 0 0 0 Pneumatic\n1 0 0 0 Pneumatic\n";
    return file;
}

bool IsStrict(ChkValueKind kind) {
    return kind == ChkValueKind::StrictReal || kind == ChkValueKind::StrictWhole || kind == ChkValueKind::StrictByte;
}

// The keys a line under test needs besides those of the key: every other
// strict key of its section with a value, and the section's mandatory words.
std::vector<std::string> Companions(const ChkKeyInfo& tested) {
    std::vector<std::string> words;
    for (const ChkKeyInfo* key : ChkKeysOf(tested.Marker)) {
        if (key == &tested || !IsStrict(key->Kind)) continue;
        if (std::string_view(tested.Needs).find(key->Key) != std::string_view::npos) continue;
        words.push_back(key->Key + "1");
    }
    if (tested.Marker == chk_marker::Wheels && tested.Key != chk_key::Axle) words.push_back("Axle=Bo");
    if (tested.Marker == chk_marker::Param && tested.Key != chk_key::Category) words.push_back("Category=train");
    return words;
}

// The line of a key's test: what it needs, its companions and the key with
// its value, shorter keys first, so none is found inside a longer one that
// ends with it ("LoadSpeed=" in "UnLoadSpeed=").
std::string LineOf(const ChkKeyInfo& key, const std::string& value) {
    std::vector<std::string> words = Companions(key);
    for (std::size_t at = 0; at < key.Needs.size();) {
        std::size_t end = key.Needs.find(' ', at);
        if (end == std::string_view::npos) end = key.Needs.size();
        words.emplace_back(key.Needs.substr(at, end - at));
        at = end + 1;
    }
    words.push_back(key.Key + value);
    const auto keyLength = [](const std::string& word) { return word.find('='); };
    std::stable_sort(words.begin(), words.end(),
                     [&](const std::string& a, const std::string& b) { return keyLength(a) < keyLength(b); });
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::size_t ValueColumn(const std::string& file, const ChkKeyInfo& key, const std::string& value) {
    const std::size_t lineStart = file.rfind('\n', file.find(" " + key.Key + value)) + 1;
    return file.find(" " + key.Key + value) + 1 + key.Key.size() - lineStart + 1;
}

const LoadWarning* WarningAt(const VehicleLoad& load, std::size_t column) {
    for (const LoadWarning& warning : load.Warnings) {
        if (static_cast<std::size_t>(warning.Column) == column) return &warning;
    }
    return nullptr;
}

TEST(ChkKeyTable, EveryKeyTheReaderLooksUpIsInTheTable) {
    std::set<Lookup> all;
    {
        const Watching watching;
        for (const std::filesystem::path& file : SampleFiles()) {
            auto vehicle = std::make_unique<TMoverParameters>();
            LoadVehicleFile(*vehicle, file.string(), "lokomotywa");
        }
        // Every key of the table on its own line, with every word of its keywords.
        for (const ChkKeyInfo& key : ChkKeys()) {
            LoadText(FileWithLine(key.Marker, LineOf(key, "1")));
            if (key.Words == nullptr) continue;
            for (const Keyword& word : key.Words->Words) {
                LoadText(FileWithLine(key.Marker, LineOf(key, std::string(word.Word))));
            }
        }
        all = Seen();
    }
    for (const auto& [marker, key] : all) {
        EXPECT_NE(FindChkKey(marker, key), nullptr) << "the reader looks up " << key << " in " << marker;
    }
    for (const ChkKeyInfo& key : ChkKeys()) {
        EXPECT_TRUE(all.count({std::string(key.Marker), key.Key})) << key.Key << " of " << key.Marker << " is never looked up";
    }
}

TEST(ChkKeyTable, EveryKeyIsReadOnALineWithTheKeysItNeeds) {
    for (const ChkKeyInfo& key : ChkKeys()) {
        SCOPED_TRACE(std::string(key.Marker) + " " + key.Key);
        // A keyword's first word, a number anywhere else.
        const std::string value = key.Words != nullptr ? std::string(key.Words->Words.front().Word)
                                  : key.Key == chk_key::Axle ? "Bo" : "1";
        const std::string file = FileWithLine(key.Marker, LineOf(key, value));
        const VehicleLoad load = LoadText(file);
        const std::size_t column = ValueColumn(file, key, value) - key.Key.size();
        const LoadWarning* warning = WarningAt(load, column);
        EXPECT_EQ(warning, nullptr) << warning->Message << "\n" << file;
    }
}

TEST(ChkKeyTable, EachKindOfValueReadsAsTheTableSays) {
    for (const ChkKeyInfo& key : ChkKeys()) {
        SCOPED_TRACE(std::string(key.Marker) + " " + key.Key + " (" + std::string(ChkValueKindName(key.Kind)) + ")");
        // A value no kind of number or word takes.
        const std::string bad = key.Kind == ChkValueKind::Keyword || key.Kind == ChkValueKind::Words ? "Zzzq" : "1x";
        const std::string file = FileWithLine(key.Marker, LineOf(key, bad));
        const VehicleLoad load = LoadText(file);
        const LoadWarning* warning = WarningAt(load, ValueColumn(file, key, bad));
        const bool refused = !load.Loaded() && load.Stop.Key == key.Key;
        switch (key.Kind) {
            case ChkValueKind::StrictReal:
            case ChkValueKind::StrictWhole:
            case ChkValueKind::StrictByte:
                EXPECT_TRUE(refused) << file;
                EXPECT_EQ(load.Stop.Position, 2);
                break;
            case ChkValueKind::Real:
            case ChkValueKind::Whole:
            case ChkValueKind::Byte:
                EXPECT_FALSE(refused);
                ASSERT_NE(warning, nullptr) << file;
                EXPECT_NE(warning->Message.find("is not a"), std::string::npos) << warning->Message;
                break;
            case ChkValueKind::Keyword:
                // Two keywords name what the model cannot do without.
                if (std::string_view(key.Default).find("refused") != std::string_view::npos) {
                    EXPECT_TRUE(refused) << file;
                } else {
                    ASSERT_NE(warning, nullptr) << file;
                    EXPECT_NE(warning->Message.find("is not a keyword of " + key.Key), std::string::npos)
                        << warning->Message;
                }
                break;
            case ChkValueKind::Words:
                ASSERT_NE(warning, nullptr) << file;
                EXPECT_NE(warning->Message.find("no device is set"), std::string::npos) << warning->Message;
                break;
            case ChkValueKind::Text:
                EXPECT_EQ(warning, nullptr) << warning->Message;
                break;
        }
        // Whole numbers take no fraction, numbers do; bytes wrap above 255.
        const bool whole = key.Kind == ChkValueKind::StrictWhole || key.Kind == ChkValueKind::Whole ||
                           key.Kind == ChkValueKind::StrictByte || key.Kind == ChkValueKind::Byte;
        const bool number = whole || key.Kind == ChkValueKind::StrictReal || key.Kind == ChkValueKind::Real;
        if (!number) continue;
        const std::string fraction = FileWithLine(key.Marker, LineOf(key, "1.5"));
        const VehicleLoad fractionLoad = LoadText(fraction);
        const bool fractionNoted = (!fractionLoad.Loaded() && fractionLoad.Stop.Key == key.Key) ||
                                   WarningAt(fractionLoad, ValueColumn(fraction, key, "1.5")) != nullptr;
        EXPECT_EQ(fractionNoted, whole) << fraction;
        if (key.Kind != ChkValueKind::StrictByte && key.Kind != ChkValueKind::Byte) continue;
        const std::string large = FileWithLine(key.Marker, LineOf(key, "300"));
        const VehicleLoad largeLoad = LoadText(large);
        const LoadWarning* wrapped = WarningAt(largeLoad, ValueColumn(large, key, "300"));
        ASSERT_NE(wrapped, nullptr) << large;
        EXPECT_NE(wrapped->Message.find("does not fit in a byte"), std::string::npos) << wrapped->Message;
    }
}

TEST(ChkKeyTable, SectionsAreTheReadersInItsOrder) {
    const std::span<const SectionStep> steps = SectionSteps();
    const std::span<const ChkSectionInfo> sections = ChkSections();
    ASSERT_EQ(sections.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(sections[i].Marker, steps[i].Marker);
        EXPECT_EQ(sections[i].Section, steps[i].Section);
    }
}

TEST(ChkKeyTable, UnitsOfTheRecordsMembers) {
    struct Case {
        const char* member;
        const char* unit;
    };
    const Case cases[] = {
        {"Vmax", "km/h"},
        {"Mass", "kg"},
        {"RList[3].Resistance", "ohm"},
        {"RList[3].Branches", ""},
        {"EngineSupply.MaxVoltage", "V"},
        {"AltLightingSupply.IntR", "ohm"},
        {"BDelay[1]", "s"},
        {"BrakeStepTable[-2].Value1", "MPa"},
        {"BrakeStepTable[-2].Value3", ""},
        {"CouplerPair[1].kC", "N/m"},
        {"MotorParamTable[0].EmfCoef", "V/(A·rev/s)"},
        {"nmax", "rev/s"},
        {"MCPN", ""},
        {"AIM", ""},  // the file format states none
        {"PowerDrawn", "W"},
        {"Supply", ""},
        {"RList[x].Resistance", ""},  // no index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(RecordUnit(c.member), c.unit);
    }
    // A key that the record holds in another unit than the file's.
    struct Converted {
        const char* marker;
        const char* key;
        const char* file;
        const char* record;
    };
    const Converted converted[] = {
        {"BuffCoupl.", "kC=", "kN/m", "N/m"},
        {"BuffCoupl2.", "FmaxB=", "kN", "N"},
        {"Engine:", "nmax=", "rev/min", "rev/s"},
        {"RList:", "RVentnmax=", "rev/min", "rev/s"},
        {"Param.", "Vmax=", "km/h", "km/h"},
        {"Light:", "AlterLMaxVoltage=", "V", "V"},
    };
    for (const Converted& c : converted) {
        SCOPED_TRACE(c.key);
        const ChkKeyInfo* key = FindChkKey(c.marker, c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->FileUnit, c.file);
        EXPECT_EQ(RecordUnitOf(*key), c.record);
    }
}

// The text in memory reads as the file of that text does: every outcome,
// line count, message and warning the same.
TEST(ChkKeyTable, TextInMemoryLoadsAsItsFile) {
    for (const std::filesystem::path& file : SampleFiles()) {
        SCOPED_TRACE(file.string());
        auto fromFile = std::make_unique<TMoverParameters>();
        auto fromText = std::make_unique<TMoverParameters>();
        VehicleLoad a;
        VehicleLoad b;
        a = LoadVehicleFile(*fromFile, file.string(), "lokomotywa");
        b = LoadVehicleText(*fromText, file.string(), ReadWhole(file), "lokomotywa");
        EXPECT_EQ(a.Result, b.Result);
        EXPECT_EQ(a.Code, b.Code);
        EXPECT_EQ(a.LinesRead, b.LinesRead);
        ASSERT_EQ(a.Diagnosis.has_value(), b.Diagnosis.has_value());
        if (a.Diagnosis) {
            EXPECT_EQ(FormatDiagnosis(*a.Diagnosis), FormatDiagnosis(*b.Diagnosis));
        }
        ASSERT_EQ(a.Warnings.size(), b.Warnings.size());
        for (std::size_t i = 0; i < a.Warnings.size(); ++i) {
            EXPECT_EQ(FormatWarning(file.string(), a.Warnings[i]), FormatWarning(file.string(), b.Warnings[i]));
        }
        EXPECT_EQ(fromFile->Mass, fromText->Mass);
        EXPECT_EQ(fromFile->CharacteristicsPath, fromText->CharacteristicsPath);
    }
}

// A did-you-mean keeps its replacement: the bytes at the warning's column
// that the suggested word replaces.
TEST(ChkKeyTable, DidYouMeanKeepsItsReplacement) {
    struct Case {
        const char* line;
        const char* replaced;  // the bytes at the column
        const char* fix;
    };
    const Case cases[] = {
        {"Param. Category=train M=1000 Vmax=10 LigthP=5", "LigthP=", "LightP="},
        {"Param. Category=train M=1000 Vmax=10 PWR=1 HeatngP=5", "HeatngP=", "HeatingP="},
        {"Wheels: D=1 Tw=1 Ad=0 Axle=Bo BearingType=Rol", "Rol", "Roll"},
        {"Paramm. Category=train M=1000 Vmax=10", "Paramm.", "Param."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = std::string(c.line) + "\n" + BaseParam + "\n" + BaseDimensions + "\n";
        const VehicleLoad load = LoadText(file);
        const LoadWarning* fixed = nullptr;
        for (const LoadWarning& warning : load.Warnings) {
            if (!warning.Fix.empty()) fixed = &warning;
        }
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->Line, 1);
        EXPECT_EQ(std::string(c.line).substr(static_cast<std::size_t>(fixed->Column - 1),
                                             static_cast<std::size_t>(fixed->FixLength)),
                  c.replaced);
        EXPECT_EQ(fixed->Fix, c.fix);
        EXPECT_NE(fixed->Message.find(c.fix), std::string::npos) << fixed->Message;
    }
}

}  // namespace
