// Drive sections: "Engine:" with the transmission rule, "MotorParamTable:"
// with and without automatic relaying, "Circuit:" and "RList:" with the
// ventilator; table layouts, bounds and malformed table numbers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mover/chk_sections.h"
#include "mover/mover.h"
#include "mover/text_file.h"
#include "tests/chk_test_dir.h"

namespace {

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------

const SectionCase kEngineCases[] = {
    {"diesel engine is rejected", "Engine: EngineType=DieselEngine Ftmax=1000\n", LoadBadEngine,
     [](const TMoverParameters& v) {
         // The kind is stored even though the section is rejected, but Ftmax=1000 from the same
         // line is not taken, so the field still holds 0.
         EXPECT_EQ(v.EngineType, EngineDieselEngine);
         EXPECT_DOUBLE_EQ(v.Ftmax, 0.0);
     }},
    {"steam engine is rejected", "Engine: EngineType=SteamEngine\n", LoadBadEngine,
     [](const TMoverParameters& v) { EXPECT_EQ(v.EngineType, EngineSteamEngine); }},
    {"no engine kind is rejected", "Engine: Ftmax=1000\n", LoadBadEngine,
     [](const TMoverParameters& v) { EXPECT_EQ(v.EngineType, EngineNone); }},
    {"engine kind in the wrong case is rejected", "Engine: EngineType=dumb Ftmax=1000\n", LoadBadEngine,
     [](const TMoverParameters& v) { EXPECT_EQ(v.EngineType, EngineNone); }},
    {"a later failure on the same line replaces -13", "Engine: EngineType=SteamEngine Circuit: IminLo=3x ImaxLo=1\n", 2,
     [](const TMoverParameters& v) { EXPECT_EQ(v.EngineType, EngineSteamEngine); }},
    {"dumb reads only Ftmax", "Engine: EngineType=Dumb Ftmax=120000 Trans=18:71 nmax=x Volt=600\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineType, EngineDumb);
         EXPECT_DOUBLE_EQ(v.Ftmax, 120000);
         // For this kind the other keys are passed over, not merely optional: Trans=18:71 leaves
         // the counts at 0 and the ratio at its default of 1.0, Volt=600 is not stored, and the
         // malformed nmax=x causes no failure.
         EXPECT_EQ(v.TransDriving, 0);
         EXPECT_DOUBLE_EQ(v.TransmissionRatio, 1.0);
         EXPECT_DOUBLE_EQ(v.Volt, 0.0);
     }},
    {"dumb needs Ftmax", "Engine: EngineType=Dumb\n", 1, [](const TMoverParameters&) {}},
    {"wheels-driven reads the transmission and Ftmax", "Engine: EngineType=WheelsDriven Trans=1:3 Ftmax=5000\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineType, EngineWheelsDriven);
         EXPECT_EQ(v.TransDriving, 1);
         EXPECT_EQ(v.TransDriven, 3);
         // The ratio is TransDriven divided by TransDriving, so 1:3 gives 3 / 1 = 3.0.
         EXPECT_DOUBLE_EQ(v.TransmissionRatio, 3.0);
         EXPECT_DOUBLE_EQ(v.Ftmax, 5000);
     }},
    {"wheels-driven Ftmax failure position", "Engine: EngineType=WheelsDriven Trans=1:3 Ftmax=50k0\n", 3,
     [](const TMoverParameters&) {}},
    {"series motor reads its five keys",
     "Engine: EngineType=ElectricSeriesMotor Volt=1500 Trans=18:71 WindingRes=0.1 nmax=1800 "
     "DynamicBrakeType=Switch Ftmax=x\n",
     0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.EngineType, EngineElectricSeriesMotor);
         EXPECT_DOUBLE_EQ(v.Volt, 1500);
         EXPECT_EQ(v.TransDriving, 18);
         EXPECT_EQ(v.TransDriven, 71);
         EXPECT_DOUBLE_EQ(v.TransmissionRatio, 71.0 / 18.0);
         EXPECT_DOUBLE_EQ(v.WindingRes, 0.1);
         // The stored speed is the file's number divided by 60: 1800 / 60 = 30, and nmax=900 in
         // the cases below gives 15.
         EXPECT_DOUBLE_EQ(v.nmax, 30.0);
         EXPECT_EQ(v.DynamicBrakeType, DynamicBrakeSwitch);
         // Ftmax=x would end in a failure code for a kind that reads Ftmax. Here the key is not
         // looked at, so the case expects code 0 and an untouched field.
         EXPECT_DOUBLE_EQ(v.Ftmax, 0.0);
     }},
    {"series motor needs nmax", "Engine: EngineType=ElectricSeriesMotor Volt=1500\n", 1,
     [](const TMoverParameters&) {}},
    {"series motor nmax failure position", "Engine: EngineType=ElectricSeriesMotor nmax=18x0\n", 3,
     [](const TMoverParameters&) {}},
    {"absent voltage and winding resistance", "Engine: EngineType=ElectricSeriesMotor nmax=900\n", 0,
     [](const TMoverParameters& v) {
         // A missing Volt is no error and reads as 0, whereas a missing nmax fails with code 1 in
         // the case above.
         EXPECT_DOUBLE_EQ(v.Volt, 0.0);
         // A missing WindingRes ends at 0.01, just like a written 0 or a text that does not parse.
         // The replacement applies to zero, not to everything below it: the last case keeps -0.2.
         EXPECT_DOUBLE_EQ(v.WindingRes, 0.01);
         EXPECT_DOUBLE_EQ(v.nmax, 15.0);
         EXPECT_EQ(v.DynamicBrakeType, DynamicBrakeNone);
     }},
    {"winding resistance 0 becomes 0.01", "Engine: EngineType=ElectricSeriesMotor nmax=900 WindingRes=0\n", 0,
     [](const TMoverParameters& v) { EXPECT_DOUBLE_EQ(v.WindingRes, 0.01); }},
    {"a malformed winding resistance reads leniently", "Engine: EngineType=ElectricSeriesMotor nmax=900 "
                                                       "WindingRes=abc\n",
     0, [](const TMoverParameters& v) { EXPECT_DOUBLE_EQ(v.WindingRes, 0.01); }},
    {"a negative winding resistance stays", "Engine: EngineType=ElectricSeriesMotor nmax=900 WindingRes=-0.2\n", 0,
     [](const TMoverParameters& v) { EXPECT_DOUBLE_EQ(v.WindingRes, -0.2); }},
};

// Each table entry gives a name, the section text, the expected load code and a check on the
// vehicle. In these cases code 1 means a mandatory key is absent, and a small number for a
// malformed value is the position of its first bad character, counted from 1: "50k0" gives 3 and
// "3x" gives 2. The check also runs for rejected input, which pins down what was already stored
// when the load failed.
TEST(EngineSection, KindsKeysAndCodes) { RunSectionCases(std::begin(kEngineCases), std::end(kEngineCases)); }

TEST(EngineSection, DynamicBrakeKeywords) {
    struct Case {
        const char* value;
        std::uint8_t expected;
    };
    // The four keywords map to separate bits, 1, 2, 4 and 8, and the match is case-sensitive. An
    // unknown or empty word gives 0 and is not an error, since the loop expects a successful load
    // for these entries too.
    const Case cases[] = {{"Passive", 1}, {"Switch", 2}, {"Reversal", 4}, {"Automatic", 8},
                          {"passive", 0}, {"Regen", 0},  {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DynamicBrakeType=") + c.value);
        // A fresh vehicle for each keyword keeps the result of one entry from hiding a value the
        // next one failed to set.
        TMoverParameters vehicle;
        const LoadOutcome outcome =
            LoadChkText(vehicle, std::string(kChkHead) + "Engine: EngineType=ElectricSeriesMotor nmax=900 "
                                                         "DynamicBrakeType=" + c.value + "\n");
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(vehicle.DynamicBrakeType, c.expected);
    }
}

// The transmission rule, after a first line that left the ratio at 2.5, so
// that "unchanged" shows.
TEST(EngineSection, TransmissionRule) {
    struct Case {
        const char* key;  ///< the "Trans=" text on the second line, or nothing
        std::uint8_t driving;
        std::uint8_t driven;
        // Expected TransmissionRatio after both lines; 2.5 means that the second line did not
        // touch it.
        double ratio;
    };
    // With both counts above zero the ratio is driven / driving. A driving count of 0 with a
    // driven count above zero gives 1.0 instead of a division by zero, and when both come out as 0
    // the earlier ratio stays. Each count is cut to its low byte first: 300 becomes 300 - 256 =
    // 44, so 18:300 gives 44 / 18, and 256 becomes 0, so 256:71 falls under the 1.0 rule. A text
    // without a colon counts as the driven number, and anything after a second colon is ignored.
    const Case cases[] = {
        {"Trans=18:71", 18, 71, 71.0 / 18.0},
        {"Trans=0:71", 0, 71, 1.0},
        {"Trans=3", 0, 3, 1.0},
        {"Trans=18:300", 18, 44, 44.0 / 18.0},
        {"Trans=256:71", 0, 71, 1.0},
        {"Trans=:7", 0, 7, 1.0},
        {"Trans=4:7:9", 4, 7, 7.0 / 4.0},
        {"Trans=", 0, 0, 2.5},
        {"", 0, 0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.key + "\"");
        TMoverParameters vehicle;
        // The first "Engine:" line sets 2:5, which is 5 / 2 = 2.5, a value none of the rules
        // produces for the second lines below. Both lines must carry nmax, because a series motor
        // without it fails to load.
        const LoadOutcome outcome = LoadChkText(
            vehicle, std::string(kChkHead) + "Engine: EngineType=ElectricSeriesMotor nmax=900 Trans=2:5\n" +
                         "Engine: EngineType=ElectricSeriesMotor nmax=900 " + c.key + "\n");
        ASSERT_TRUE(outcome.ok);
        // Unlike the ratio, the two counts do not survive a second line without "Trans=": they
        // drop from 2 and 5 to 0 and 0.
        EXPECT_EQ(vehicle.TransDriving, c.driving);
        EXPECT_EQ(vehicle.TransDriven, c.driven);
        EXPECT_DOUBLE_EQ(vehicle.TransmissionRatio, c.ratio);
    }
}

// Complements the rule above: with no earlier line to inherit from, the untouched ratio is the
// record's initial 1.0.
TEST(EngineSection, AbsentTransmissionKeepsTheDefaultRatio) {
    TMoverParameters vehicle;
    ASSERT_TRUE(LoadChkText(vehicle, std::string(kChkHead) + "Engine: EngineType=ElectricSeriesMotor nmax=900\n").ok);
    EXPECT_DOUBLE_EQ(vehicle.TransmissionRatio, 1.0);
}

// ---------------------------------------------------------------------------
// Traction-motor table
// ---------------------------------------------------------------------------

const char* const kSeriesEngine = "Engine: EngineType=ElectricSeriesMotor Volt=1500 Trans=18:71 nmax=1800\n";

using MotorRowValues = std::array<double, 5>;  // TorqueCoef, TorqueSatCurrent, EmfCoef, EmfSatCurrent, AutoStep

// Compares one stored row with five expected numbers, given in the order in which the file writes
// them after the row index.
void ExpectMotorRow(const MotorParamRow& row, const MotorRowValues& v) {
    EXPECT_DOUBLE_EQ(row.TorqueCoef, v[0]);
    EXPECT_DOUBLE_EQ(row.TorqueSatCurrent, v[1]);
    EXPECT_DOUBLE_EQ(row.EmfCoef, v[2]);
    EXPECT_DOUBLE_EQ(row.EmfSatCurrent, v[3]);
    // The expected value must already be the stored byte, from 0 to 255, because converting a
    // double outside that range to std::uint8_t is undefined. A sixth number of 300 in the file is
    // therefore expected as 44.
    EXPECT_EQ(row.AutoStep, static_cast<std::uint8_t>(v[4]));
}

// One table layout together with what must be stored and where reading must resume. The line count
// and iminLo are what reveal a row reader that stops too early or swallows the text after the
// table.
struct MotorTableCase {
    const char* name;
    const char* cntrl;   ///< the "Cntrl." line
    const char* table;   ///< the lines from "MotorParamTable:" on
    std::int32_t lines;  ///< LinesRead after the read
    std::vector<MotorRowValues> rows;
    std::int32_t iminLo;  ///< from a "Circuit:" line after the table, 0 when it is not read
};

// AutoStep is 0 in these rows because the layouts using them have no relaying and so carry no
// sixth number. The vector has to stay above kMotorTableCases, which copies it during
// initialization in order of definition.
const std::vector<MotorRowValues> kThreeRows = {{1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}, {9, 10, 11, 12, 0}};

// The table has SCPN + 1 rows here, so SCPN=2 means three. Every case expects 6 lines: two from
// kChkHead, then "Cntrl.", "Engine:" and the marker, while rows are not counted. The sixth is the
// remainder of the last row's line without relaying, even if empty. With relaying that remainder
// is discarded and the "Circuit:" line is the sixth. The sixth number keeps its low byte: 300
// gives 44 and -1 gives 255.
const MotorTableCase kMotorTableCases[] = {
    {"one row per line", "Cntrl. MCPN=1 SCPN=2\n", "MotorParamTable:\n0 1 2 3 4\n1 5 6 7 8\n2 9 10 11 12\n", 6,
     kThreeRows, 0},
    {"all rows on one line", "Cntrl. MCPN=1 SCPN=2\n", "MotorParamTable:\n0 1 2 3 4 1 5 6 7 8 2 9 10 11 12\n", 6,
     kThreeRows, 0},
    {"one number per line, tabs and CR LF", "Cntrl. MCPN=1 SCPN=2\r\n",
     "MotorParamTable:\r\n0\r\n\t1\r\n2\t3\r\n4 1\r\n\r\n5 6 7\r\n8 2 9\r\n10\r\n11\t\t12\r\n", 6, kThreeRows, 0},
    {"the rest of the last row's line is read as a line", "Cntrl. MCPN=1 SCPN=2\n",
     "MotorParamTable:\n0 1 2 3 4\n1 5 6 7 8\n2 9 10 11 12 Circuit: IminLo=300 ImaxLo=700\n", 6, kThreeRows, 300},
    {"automatic relaying adds a sixth number and ends each row's line", "Cntrl. MCPN=1 SCPN=2 AutoRelay=Yes\n",
     "MotorParamTable:\n0 1 2 3 4 7 x y\n1 5 6\n7 8 300 1,5\n2 9 10 11 12 -1\nCircuit: IminLo=300 ImaxLo=700\n", 6,
     {{1, 2, 3, 4, 7}, {5, 6, 7, 8, 44}, {9, 10, 11, 12, 255}}, 300},
    {"optional relaying reads the sixth number too", "Cntrl. MCPN=1 SCPN=1 AutoRelay=Optional\n",
     "MotorParamTable:\n0 1 2 3 4 1\n1 5 6 7 8 2\nCircuit: IminLo=300 ImaxLo=700\n", 6,
     {{1, 2, 3, 4, 1}, {5, 6, 7, 8, 2}}, 300},
    {"reals in every number form", "Cntrl. MCPN=1 SCPN=0\n", "MotorParamTable:\n0 +1.5 2e3 .25 5.\n", 6,
     {{1.5, 2000, 0.25, 5, 0}}, 0},
};

// Loads each layout through the whole reader, so that the row count set by "Cntrl." and the motor
// kind set by "Engine:" are in place before the marker line is reached.
TEST(MotorParamTable, RowsInFreeLayouts) {
    for (const MotorTableCase& c : kMotorTableCases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome outcome =
            LoadChkText(vehicle, std::string(kChkHead) + c.cntrl + kSeriesEngine + c.table);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.lines, c.lines);
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            SCOPED_TRACE("row " + std::to_string(k));
            ExpectMotorRow(vehicle.MotorParamTable[k], c.rows[k]);
        }
        // A value of 300 proves that the "Circuit:" text after the table was parsed as a section
        // and not eaten as row data.
        EXPECT_EQ(vehicle.IminLo, c.iminLo);
    }
}

// A row whose index is not its position is stored at its position; the table
// is read to its end and the read stops after the line.
TEST(MotorParamTable, WrongIndexIsStoredAndRecorded) {
    TMoverParameters vehicle;
    const LoadOutcome outcome = LoadChkText(
        vehicle, std::string(kChkHead) + "Cntrl. MCPN=1 SCPN=4\n" + kSeriesEngine +
                     "MotorParamTable:\n0 1 1 1 1\n1 2 2 2 2\n7 3 3 3 3\n3 4 4 4 4\n5 5 5 5 5\n"
                     "Circuit: IminLo=300 ImaxLo=700\n");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, LoadMotorRowIndex);
    EXPECT_EQ(outcome.lines, 5);  // the read stops after the marker line
    // The row labelled 7 is third in the file and its coefficient is 3, so finding k + 1 in every
    // slot shows that position, not the written index, picks the slot, and that the rows after the
    // bad one were still read.
    for (std::size_t k = 0; k <= 4; ++k) EXPECT_DOUBLE_EQ(vehicle.MotorParamTable[k].TorqueCoef, k + 1.0);
    // The "Circuit:" line after the table is never parsed, so its 300 does not arrive.
    EXPECT_EQ(vehicle.IminLo, 0);
}

// The table is accepted only once an "Engine:" section has set the series motor kind; the order of
// the lines in the file therefore matters.
TEST(MotorParamTable, RejectedWithoutSeriesMotor) {
    struct Case {
        const char* name;
        const char* lines;
    };
    const Case cases[] = {
        {"before any engine", "Cntrl. MCPN=1 SCPN=0\nMotorParamTable:\n0 1 2 3 4\n"},
        {"for a dumb engine",
         "Cntrl. MCPN=1 SCPN=0\nEngine: EngineType=Dumb Ftmax=1000\nMotorParamTable:\n0 1 2 3 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome outcome = LoadChkText(vehicle, std::string(kChkHead) + c.lines);
        EXPECT_EQ(outcome.code, LoadMotorTableNotSeries);
        // The marker line is the last one counted: two lines from kChkHead, "Cntrl." and the
        // marker make 4, and an "Engine:" line in between makes 5.
        EXPECT_EQ(outcome.lines, std::string(c.lines).find("Engine:") == std::string::npos ? 4 : 5);
        EXPECT_DOUBLE_EQ(vehicle.MotorParamTable[0].TorqueCoef, 0.0);  // no row read
    }
}

// Builds rows of five numbers in the form "k k+1 100 k+20 200", one per line, for tables without
// automatic relaying; row 2 is "2 3 100 22 200". The torque of malformedRow is written as "1,5",
// which does not parse as a real; the default -1 matches no row.
std::string MotorRows(int count, int malformedRow = -1) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        const std::string torque = k == malformedRow ? "1,5" : std::to_string(k + 1);
        text += std::to_string(k) + " " + torque + " 100 " + std::to_string(k + 20) + " 200\n";
    }
    return text;
}

// More secondary positions than the table holds: the "Cntrl." line rejects
// the file, and the rows that follow on that line are consumed, rows 0 to 8
// stored and the rest dropped.
TEST(MotorParamTable, TooManyPositionsAreRejectedAndBounded) {
    // All three sections must share one line. A rejected line is still processed to its end, but
    // the following line is not read, so a marker on a line of its own would never start the
    // table.
    const std::string line =
        "Cntrl. MCPN=1 SCPN=9 Engine: EngineType=ElectricSeriesMotor nmax=1800 MotorParamTable:\n";
    TMoverParameters vehicle;
    const LoadOutcome outcome = LoadChkText(vehicle, std::string(kChkHead) + line + MotorRows(10));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, LoadTooManyPositions);
    EXPECT_EQ(outcome.lines, 3);
    for (std::size_t k = 0; k <= 8; ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        // These are the numbers MotorRows writes for row k: for k = 8 they are 9, 100, 28 and 200,
        // with AutoStep 0 because relaying is off.
        ExpectMotorRow(vehicle.MotorParamTable[k], {static_cast<double>(k + 1), 100, k + 20.0, 200, 0});
    }
    // The tenth row is read too: a malformed number in it ends the read.
    TMoverParameters other;
    EXPECT_THROW(LoadChkText(other, std::string(kChkHead) + line + MotorRows(10, 9)), InputError);
}

// Calls the section reader directly with SCPN at 255, the largest value a byte holds, which makes
// 256 rows. A row counter of the same width would wrap before passing 255, and storing all rows
// would write far beyond the nine that are kept.
TEST(MotorParamTable, RowsPastTheRecordAreConsumedNotStored) {
    TMoverParameters vehicle;
    // No "Engine:" or "Cntrl." line is parsed here, so the kind and the position count they would
    // supply are set by hand.
    vehicle.EngineType = EngineElectricSeriesMotor;
    vehicle.SCPN = 255;
    std::string text = MotorRows(256);
    text.replace(text.find("\n12 ") + 1, 2, "99");  // wrong index past the stored rows
    TextFile file;
    // The marker line is passed as an argument below, so the file text starts with the first row.
    file.OpenText(text + "next line\n");
    // The code is a global that outlives a single load. It is cleared before the call so that the
    // result belongs to this read, and again at the end so that the deliberate error does not
    // reach later tests.
    LoadErrorCode = 0;
    ReadMotorParamTableSection(vehicle, "MotorParamTable:", file);
    EXPECT_EQ(LoadErrorCode, LoadMotorRowIndex);
    for (std::size_t k = 0; k <= 8; ++k) EXPECT_DOUBLE_EQ(vehicle.MotorParamTable[k].TorqueCoef, k + 1.0);
    // The reader stops right behind the last number, leaving only the line end of row 255. Getting
    // "" and then "next line" shows that exactly 256 rows were consumed.
    EXPECT_EQ(file.ReadLine(), "");  // rest of the last row's line
    EXPECT_EQ(file.ReadLine(), "next line");
    LoadErrorCode = 0;
}

// A malformed number throws InputError instead of setting a code, so whatever code was recorded
// before it stays. In the last case row 0 carries index 5 and records LoadMotorRowIndex; the "1,5"
// in row 1 then throws.
TEST(MotorParamTable, MalformedNumberEndsTheReadKeepingTheCode) {
    struct Case {
        const char* name;
        std::string table;
        std::int32_t code;  ///< LoadErrorCode after the throw
    };
    const Case cases[] = {
        {"malformed real", "MotorParamTable:\n" + MotorRows(3, 1), 0},
        {"malformed index", "MotorParamTable:\n0 1 2 3 4\n1x 5 6 7 8\n", 0},
        {"after a wrong index", "MotorParamTable:\n5 1 2 3 4\n1 1,5 100 21 200\n2 3 100 22 200\n", LoadMotorRowIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        EXPECT_THROW(LoadChkText(vehicle, std::string(kChkHead) + "Cntrl. MCPN=1 SCPN=2\n" + kSeriesEngine + c.table),
                     InputError);
        // The exception leaves no LoadOutcome to inspect, so the globals are read directly.
        // LinesRead is 5 because the count stands at the marker line while rows are being read.
        EXPECT_EQ(LoadErrorCode, c.code);
        EXPECT_EQ(LinesRead, 5);
    }
}

// ---------------------------------------------------------------------------
// Circuit
// ---------------------------------------------------------------------------

const SectionCase kCircuitCases[] = {
    {"every key", "Circuit: CircuitRes=0.2 IminLo=300 IminHi=400 ImaxLo=700 ImaxHi=900\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_DOUBLE_EQ(v.CircuitRes, 0.2);
         EXPECT_EQ(v.IminLo, 300);
         EXPECT_EQ(v.IminHi, 400);
         EXPECT_EQ(v.ImaxLo, 700);
         EXPECT_EQ(v.ImaxHi, 900);
         // The selected thresholds start out as the low pair, 300 and 700; IminHi and ImaxHi are
         // stored but not selected.
         EXPECT_EQ(v.IminSelected, 300);
         EXPECT_EQ(v.ImaxSelected, 700);
     }},
    {"IminLo is mandatory", "Circuit: ImaxLo=700\n", 1,
     [](const TMoverParameters& v) {
         // The missing IminLo sets code 1 but does not cut the section short: ImaxLo is still read
         // and selected.
         EXPECT_EQ(v.ImaxLo, 700);
         EXPECT_EQ(v.ImaxSelected, 700);
         EXPECT_EQ(v.IminSelected, 0);
     }},
    {"ImaxLo failure position", "Circuit: IminLo=300 ImaxLo=7x0\n", 2,
     [](const TMoverParameters& v) { EXPECT_EQ(v.ImaxSelected, 0); }},
    {"ImaxLo is a whole number", "Circuit: IminLo=300 ImaxLo=700.5\n", 4, [](const TMoverParameters&) {}},
    {"lenient keys", "Circuit: IminLo=300 ImaxLo=700 IminHi=4.5 ImaxHi=abc CircuitRes=0,3\n", 0,
     [](const TMoverParameters& v) {
         // The optional keys never fail: 4.5 is cut to 4, while "abc" and "0,3" give 0. The
         // mandatory ImaxLo is strict, and 700.5 above fails at character 4, the point.
         EXPECT_EQ(v.IminHi, 4);
         EXPECT_EQ(v.ImaxHi, 0);
         EXPECT_DOUBLE_EQ(v.CircuitRes, 0.0);
     }},
    {"a later line selects its own low thresholds",
     "Circuit: IminLo=300 ImaxLo=700\nCircuit: IminLo=$10 ImaxLo=800 IminHi=500\n", 0,
     [](const TMoverParameters& v) {
         // A leading $ marks a hexadecimal number, so $10 is 16. The second line replaces both
         // selections made by the first.
         EXPECT_EQ(v.IminSelected, 16);
         EXPECT_EQ(v.ImaxSelected, 800);
         EXPECT_EQ(v.IminHi, 500);
         EXPECT_DOUBLE_EQ(v.CircuitRes, 0.0);
     }},
};

TEST(CircuitSection, KeysAndSelectedThresholds) {
    RunSectionCases(std::begin(kCircuitCases), std::end(kCircuitCases));
}

// ---------------------------------------------------------------------------
// Resistor list
// ---------------------------------------------------------------------------

std::string RListRows(int count) {
    // Row k holds k % 7, k + 0.5, 1 or 2, 4 or 2, and k % 3, so neighbouring rows differ. Row 44,
    // for example, is "2 44.5 1 4 2". The tests recompute these formulas, so a change here must be
    // repeated in their expectations.
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += std::to_string(k % 7) + " " + std::to_string(k) + ".5 " + std::to_string(1 + k % 2) + " " +
                std::to_string(4 - 2 * (k % 2)) + " " + std::to_string(k % 3) + "\n";
    }
    return text;
}

// Takes plain int values for the byte-sized columns, so callers must pass what remains after the
// cut to the low byte, such as 44 for a written 300.
void ExpectRListRow(const RListEntry& row, int relay, double resistance, int branches, int series, int autoStep) {
    EXPECT_EQ(row.RelayCode, relay);
    EXPECT_DOUBLE_EQ(row.Resistance, resistance);
    EXPECT_EQ(row.Branches, branches);
    EXPECT_EQ(row.SeriesMotors, series);
    EXPECT_EQ(row.AutoStep, autoStep);
}

// Placed directly after a table: it is parsed as a section only if the row reader consumed exactly
// its own lines.
const char* const kCircuitAfter = "Circuit: IminLo=300 ImaxLo=700\n";

TEST(RListSection, RowCountFromSize) {
    struct Case {
        const char* name;
        std::string size;  ///< the "Size=" text on the marker line
        int rows;          ///< rows written into the file
        // Expected RListLast, the index of the last row and so one less than the number of rows.
        std::int32_t last;
    };
    // "Size=" names the last index, so Size=64 means 65 rows. A missing or empty value counts as 0
    // and still reads one row. The low byte is taken before the limit is checked, which is why 300
    // passes as 44, and $20 is hexadecimal for 32.
    const Case cases[] = {
        {"no Size= reads one row", "", 1, 0},
        {"an empty Size= reads one row", "Size=", 1, 0},
        {"Size=64 reads 65 rows", "Size=64", 65, 64},
        {"Size=300 is taken as 44", "Size=300", 45, 44},
        {"Size=$20 reads 33 rows", "Size=$20", 33, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMoverParameters vehicle;
        const LoadOutcome outcome =
            LoadChkText(vehicle, std::string(kChkHead) + "RList: " + c.size + "\n" + RListRows(c.rows) + kCircuitAfter);
        EXPECT_TRUE(outcome.ok);
        // Together with the IminLo check this fixes the row count: one row too few would leave an
        // extra line to count, and one too many would run into the "Circuit:" text.
        EXPECT_EQ(outcome.lines, 4);  // rows are not counted; the line after the table is
        EXPECT_EQ(vehicle.RListLast, c.last);
        const int k = c.rows - 1;
        ExpectRListRow(vehicle.RList[static_cast<std::size_t>(k)], k % 7, k + 0.5, 1 + k % 2, 4 - 2 * (k % 2), k % 3);
        EXPECT_EQ(vehicle.IminLo, 300);
    }
}

TEST(RListSection, SizeAbove64IsRejectedWithoutReadingRows) {
    TMoverParameters vehicle;
    const LoadOutcome outcome =
        LoadChkText(vehicle, std::string(kChkHead) + "RList: Size=65\n" + RListRows(66) + kCircuitAfter);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, LoadRListTooLarge);
    EXPECT_EQ(outcome.lines, 3);
    // The size is stored even though it is refused, so after this failure RListLast is above the
    // accepted maximum of 64 and does not describe rows that were read.
    EXPECT_EQ(vehicle.RListLast, 65);
    // RListRows writes "0 0.5 1 4 0" as its first row, so the zeros here show that no row was
    // taken.
    ExpectRListRow(vehicle.RList[0], 0, 0.0, 0, 0, 0);
}

// Row 0 is spread over two lines, and once its fifth number is read the rest of that line is
// dropped, so "1,5 rest of the line" does no harm. The four whole-number columns keep their low
// byte: 300 gives 44, 258 gives 2, -1 gives 255 and 256 gives 0. Row 1 shows that both 0x10 and $2
// are read as hexadecimal.
TEST(RListSection, RowTokensLayoutAndLowBytes) {
    TMoverParameters vehicle;
    const LoadOutcome outcome = LoadChkText(vehicle, std::string(kChkHead) +
                                                         "RList: Size=2\n"
                                                         "300 1.5\n"
                                                         "258 -1 256 1,5 rest of the line\n"
                                                         "0x10\t0 $2\t2 1\r\n"
                                                         "7 2.5e1 1 4 0 x\n" +
                                                         kCircuitAfter);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.lines, 4);
    ExpectRListRow(vehicle.RList[0], 44, 1.5, 2, 255, 0);
    ExpectRListRow(vehicle.RList[1], 16, 0.0, 2, 2, 1);
    ExpectRListRow(vehicle.RList[2], 7, 25.0, 1, 4, 0);
}

// Running out of text is not a malformed number: the absent rows read as zeros and the load
// succeeds. RListLast still reports the announced size, so it does not tell how many rows the file
// really held.
TEST(RListSection, ShortTableAtTheEndOfTheFileReadsZeros) {
    TMoverParameters vehicle;
    const LoadOutcome outcome = LoadChkText(vehicle, std::string(kChkHead) + "RList: Size=2\n5 2.5 1 4 0");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(vehicle.RListLast, 2);
    ExpectRListRow(vehicle.RList[0], 5, 2.5, 1, 4, 0);
    ExpectRListRow(vehicle.RList[2], 0, 0.0, 0, 0, 0);
}

TEST(RListSection, MalformedNumberEndsTheReadKeepingTheCode) {
    TMoverParameters vehicle;
    EXPECT_THROW(LoadChkText(vehicle, std::string(kChkHead) + "RList: Size=1\n0 1.5 1 4 0\n1 1,5 1 4 0\n"), InputError);
    // The error is reported by the exception alone, so the code still says 0; a caller testing
    // only LoadErrorCode would miss it. The line count stays at the marker line, the third.
    EXPECT_EQ(LoadErrorCode, 0);
    EXPECT_EQ(LinesRead, 3);
}

const SectionCase kVentilatorCases[] = {
    {"automatic ventilator", "RList: RVent=Automatic RVentnmax=1200 RVentCutOff=2.5\n0 0 1 4 0\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.RVent, RVentAutomatic);
         // As with the motor's nmax, the stored speed is the file's number divided by 60: 1200 /
         // 60 = 20.
         EXPECT_DOUBLE_EQ(v.RVentnmax, 20.0);
         EXPECT_DOUBLE_EQ(v.RVentCutOff, 2.5);
     }},
    {"ventilator always on", "RList: RVent=Yes RVentnmax=1500\n0 0 1 4 0\n", 0,
     [](const TMoverParameters& v) {
         EXPECT_EQ(v.RVent, RVentYes);
         EXPECT_DOUBLE_EQ(v.RVentnmax, 25.0);
         EXPECT_DOUBLE_EQ(v.RVentCutOff, 0.0);
     }},
    {"a ventilator needs its speed", "RList: RVent=Yes\n0 0 1 4 0\n", 1,
     [](const TMoverParameters& v) { EXPECT_EQ(v.RVent, RVentYes); }},
    {"ventilator speed failure position", "RList: RVent=Automatic RVentnmax=12o0\n0 0 1 4 0\n", 3,
     [](const TMoverParameters&) {}},
    {"a word in the wrong case means no ventilator and no ventilator keys",
     "RList: RVent=yes RVentnmax=x RVentCutOff=4\n0 0 1 4 0\n", 0,
     [](const TMoverParameters& v) {
         // "yes" does not match "Yes", so the kind stays at none. The other two keys are then not
         // read, which is why the malformed RVentnmax=x gives no failure and RVentCutOff=4 is not
         // stored.
         EXPECT_EQ(v.RVent, RVentNone);
         EXPECT_DOUBLE_EQ(v.RVentnmax, 0.0);
         EXPECT_DOUBLE_EQ(v.RVentCutOff, 0.0);
     }},
};

// Every case text includes one resistor row, since a marker line without "Size=" still reads one.
TEST(RListSection, Ventilator) { RunSectionCases(std::begin(kVentilatorCases), std::end(kVentilatorCases)); }

// Both drive tables in one file written with CR LF line ends and tabs.
TEST(DriveTables, FixtureWithCrLfAndSplitRows) {
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "drive_tables_crlf", "lokomotywa", 0, "", 1);
    // The checks below make sense only after a successful load, so a failure stops the test here
    // and prints the global code and line count.
    ASSERT_TRUE(ReadCharacteristics(vehicle, ROLVEGA_FIXTURES)) << LoadErrorCode << " " << LinesRead;
    EXPECT_EQ(LinesRead, 9);
    // The last values, 2 and 3, are AutoStep, which is filled from the sixth number of a row; the
    // five-number rows in the earlier tests leave it at 0.
    ExpectMotorRow(vehicle.MotorParamTable[0], {20, 300, 150, 300, 2});
    ExpectMotorRow(vehicle.MotorParamTable[1], {20, 400, 150, 400, 3});
    EXPECT_EQ(vehicle.ImaxSelected, 500);
    EXPECT_EQ(vehicle.RVent, RVentYes);
    EXPECT_DOUBLE_EQ(vehicle.RVentnmax, 20.0);
    EXPECT_EQ(vehicle.RListLast, 3);
    ExpectRListRow(vehicle.RList[1], 1, 4.5, 1, 2, 1);
    ExpectRListRow(vehicle.RList[3], 2, 0.0, 2, 1, 0);
}

}  // namespace
