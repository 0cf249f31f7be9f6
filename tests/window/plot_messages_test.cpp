// A plot run that meets a force it cannot place: the message names the
// curve, the controller position, the speed, the force and the vehicle value
// that makes it so large; the curves export still writes every point.
#include <QFile>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chart/plot_export.h"
#include "plot/plot.h"
#include "tests/chk_test_dir.h"
#include "tests/window/window_test_support.h"

namespace {

// Example files are read as text, single values in them are replaced by huge numbers, and the
// results are written under short type names into a ChkTestDir, from which Load builds a train.
// The first test draws that train on a recording canvas, expects PlotArithmeticError and looks in
// its text for the words of the case. The second test sends a normal and a huge locomotive through
// CsvOf and compares the two texts. Drawing and writing work on freshly loaded records, so no case
// sees values left by another.
std::string Example(const char* name) {
    std::ifstream in(std::string(ROLVEGA_EXAMPLES) + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with its first occurrence of what replaced by with.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    // EXPECT_NE lets the test go on after a miss, so the search result is tested again: replace()
    // at npos would throw std::out_of_range.
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The records belong to Train, and Further() hands out plain pointers to them, so the Loaded
// object must outlive their use. Index 0 is the driving vehicle; a train of one gives an empty
// list.
struct Loaded {
    std::vector<VehicleSlot> Train;
    std::vector<TMoverParameters*> Further() const {
        std::vector<TMoverParameters*> further;
        for (std::size_t i = 1; i < Train.size(); ++i) further.push_back(Train[i].get());
        return further;
    }
};

Loaded Load(const ChkTestDir& dir, const std::vector<std::string>& typeNames) {
    Loaded loaded;
    for (const std::string& name : typeNames) {
        auto vehicle = std::make_unique<TMoverParameters>();
        RandomEventsDisabled = true;
        // An empty Train marks the first vehicle, so this must run before push_back; the first
        // name becomes the driving vehicle.
        Create(*vehicle, Vector3{}, Vector3{}, 0.0, name, loaded.Train.empty() ? "lokomotywa" : "wagon", 0, "", 1);
        EXPECT_TRUE(ReadCharacteristics(*vehicle, dir.Directory()) && CheckAfterLoad(*vehicle, 1)) << name;
        loaded.Train.push_back(std::move(vehicle));
    }
    return loaded;
}

std::string CsvOf(const ChkTestDir& dir, const std::vector<std::string>& typeNames, bool& written) {
    Loaded loaded = Load(dir, typeNames);
    // The name is joined on directly, so Directory() has to end in a separator. A second call for
    // the same folder writes the same file again; the text returned earlier is not affected.
    const QString out = QString::fromStdString(dir.Directory() + "curves.csv");
    std::string error;
    written = WriteCurvesFile(out, *loaded.Train.front(), loaded.Further(), MakePlotDefaults(), error);
    EXPECT_TRUE(written) << error;
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Both texts are read once, before the tests start, and stay unchanged: Replaced edits a copy.
const std::string loco = Example("loco_ep3000.chk");
const std::string wagon = Example("wagon_freight.chk");

TEST(UnplaceablePoint, TheMessageNamesThePointAndTheValueBehindIt) {
    struct Case {
        const char* Title;
        std::string Driving;
        std::string Further;  // empty: no further vehicle
        std::vector<const char*> Words;
    };
    // Each case makes one value huge. For the wagon, "Cx=" becomes "Cx=1e308 Old=", which leaves
    // the former number behind a different key, so the test need not know it.
    const Case cases[] = {
        {"air resistance of Cx=1e308",
         Replaced(loco, "Cx=0.3", "Cx=1e308"),
         "",
         {"The resistance curve of the train at 1 km/h has the force 9.9537e+307 N, too large for the plot "
          "(force scale 300 kN); Cx=1e+308 of \"driving\" makes it so."}},
        {"a further vehicle's Cx",
         loco,
         Replaced(wagon, "Cx=", "Cx=1e308 Old="),
         {"The resistance curve of the train at 1 km/h", "Cx=1e+308 of \"further\" makes it so."}},
        {"a motor-table torque coefficient",
         Replaced(loco, "0\t24\t420", "0\t1e305\t420"),
         "",
         {"The curve of main-controller position 1 at 1 km/h has the force inf N, which cannot be plotted",
          "TorqueCoef 1e+305 in row 0 of the traction-motor table of \"driving\" makes it so."}},
        {"a huge mass",
         Replaced(loco, "M=80000", "M=1e306"),
         "",
         {"The resistance curve of the train at 307 km/h has the force inf N", "M=1e+306 of \"driving\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        ChkTestDir dir;
        dir.Write("driving", c.Driving);
        std::vector<std::string> names{"driving"};
        if (!c.Further.empty()) {
            dir.Write("further", c.Further);
            names.push_back("further");
        }
        Loaded loaded = Load(dir, names);
        RecordingCanvas canvas(945, 521);
        const PlotMapping mapping{945, 521, 300000.0, 125.0};
        try {
            DrawTractionPlot(canvas, mapping, *loaded.Train.front(), loaded.Further(), MakePlotDefaults(),
                             PlotRailFriction);
            ADD_FAILURE() << "the plot was drawn";
        } catch (const PlotArithmeticError& e) {
            for (const char* words : c.Words) {
                EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
            }
        }
    }
}

// The CSV needs no picture: every point is written, also forces too large
// to be drawn, as the numbers they are, and as many rows as a vehicle that
// plots. A force that is no finite number is no point, though: such a run is
// refused as the plot refuses it, in its words, and nothing is written.
TEST(UnplaceablePoint, CurvesAreWrittenWholeUnlessAForceIsNoFiniteNumber) {
    ChkTestDir dir;
    dir.Write("normal", loco);
    dir.Write("large", Replaced(loco, "Cx=0.3", "Cx=1e300"));
    dir.Write("huge", Replaced(loco, "Cx=0.3", "Cx=1e308"));
    bool written = false;
    const std::string normal = CsvOf(dir, {"normal"}, written);
    ASSERT_TRUE(written);
    const std::string large = CsvOf(dir, {"large"}, written);
    ASSERT_TRUE(written);
    const auto rows = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(rows(large), rows(normal));
    EXPECT_NE(large.find("\nresistance,,1,9.953703703703704e+299,0\n"), std::string::npos);
    EXPECT_EQ(large.find("inf"), std::string::npos);
    // Before the resistance curve the two runs are the same.
    EXPECT_EQ(large.substr(0, large.find("resistance")), normal.substr(0, normal.find("resistance")));

    Loaded huge = Load(dir, {"huge"});
    const std::string out = dir.Directory() + "huge.csv";
    std::string error;
    EXPECT_FALSE(WriteCurvesFile(out, *huge.Train.front(), huge.Further(), MakePlotDefaults(), error));
    EXPECT_EQ(error, "the plot cannot be drawn: The resistance curve of the train at 1 km/h has the force "
                     "9.9537e+307 N, too large for the plot (force scale 300 kN); Cx=1e+308 of \"huge\" makes it so.");
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
