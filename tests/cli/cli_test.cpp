// rolvega-cli as a user runs it: a separate process on the sample vehicles
// and on fixtures of every outcome code. Its lines and exit codes, its JSON
// dump read back, its CSV against the plot run's points, and its PNG against
// the plot drawn here with the same code, pixel for pixel.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart/painter_canvas.h"
#include "files/chosen_file.h"
#include "mover/mover.h"
#include "plot/canvas.h"
#include "plot/plot.h"
#include "tests/window/process_run.h"
#include "tests/window/train_here.h"

namespace {

// The name is appended to the folder macro as it stands, with no separator put between them, so
// the macro has to end in one; the same holds for Fixture below.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }
QString Fixture(const char* name) { return QStringLiteral(ROLVEGA_FIXTURES) + QString::fromUtf8(name); }

// Runs check twice: once on a list that holds one unreadable file, once on the rest. The first run
// shows that a bad file costs the exit status but not the lines of the files after it.
TEST(CliCheck, SampleVehicles) {
    const QStringList samples = {Example("broken_vmax.chk"), Example("coach_passenger.chk"),
                                 Example("loco_ep3000.chk"), Example("shunter_dumb.chk"),
                                 Example("wagon_freight.chk")};
    // The broken sample stands first, so the four lines after it prove that reading went on past
    // the failure.
    const ProcessRun all = RunCli(QStringList{QStringLiteral("check")} + samples);
    EXPECT_EQ(all.Exit, 1);
    EXPECT_TRUE(all.Err.isEmpty()) << all.Err.toStdString();
    const QStringList lines = all.OutLines();
    // Stops the test here on a wrong count, since the indexing below relies on line i belonging to
    // file i.
    ASSERT_EQ(lines.size(), samples.size()) << all.Out.toStdString();
    // The broken sample in one readable line, at the line of the bad value.
    EXPECT_EQ(lines[0], samples[0] + QStringLiteral(":4:38: error: the value \"12O\" of Vmax= is not a number: "
                                                    "\"O\" at position 3 does not fit [code 3]"));
    // The mass is given in tonnes: the sample's M=80000 is in kilograms, and 80000 / 1000 gives
    // the 80 t expected here.
    EXPECT_EQ(lines[2], samples[2] + QStringLiteral(": ok (train, ElectricSeriesMotor, 4 axles, 80 t)"));
    // Starts at 1 to pass over the broken sample. Just the part of the line that the good samples
    // share is compared, as their engines, axles and masses differ.
    for (int i = 1; i < samples.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(samples[i] + QStringLiteral(": ok (train, "))) << lines[i].toStdString();
    }

    // mid(1) drops the broken sample; with the remaining four the status has to turn to 0.
    const ProcessRun good = RunCli(QStringList{QStringLiteral("check")} + samples.mid(1));
    EXPECT_EQ(good.Exit, 0);
    EXPECT_EQ(good.OutLines().size(), 4);
}

// The first line check prints for each file, without the warnings after it.
QStringList OutcomeLines(const ProcessRun& run) {
    QStringList lines;
    for (const QString& line : run.OutLines()) {
        // A warning is known by its wording alone. This suits runs without --werror, because that
        // option prints warnings as ": error: " and they would then pass for outcome lines.
        if (!line.contains(QStringLiteral(": warning: "))) lines << line;
    }
    return lines;
}

// Hands every fixture of the table to one process and matches the outcome lines to the table by
// index. A new case therefore needs nothing but its row, as the arguments are built from the same
// rows.
TEST(CliCheck, OneLinePerOutcomeCode) {
    // What is expected of one fixture's line: its start is built from file, line and column, its
    // end is the tag, and the words stand somewhere in it.
    struct Case {
        const char* file;
        int line;    // 0: the message is about the whole file
        int column;  // of the key or character the message is about; 0 where the reader knows none
        // The bracketed end of the line, compared in full, so that [code -1] cannot be taken for
        // [code -13].
        const char* tag;
        // A part of the message that tells apart fixtures with the same tag: -4, for example,
        // stands both for Size=65 in RList and for a file without a "Param." line.
        const char* words;
    };
    // Code 0 appears among the failures too, for files without sections and for rules checked
    // after loading, so the number alone does not tell success from failure.
    const Case cases[] = {
        {"diag_bad_number.chk", 7, 38, "[code 3]", "\"12x5\" of Vmax="},
        {"diag_missing_key.chk", 2, 0, "[code 1]", "M= is missing"},
        {"diag_table_index.chk", 8, 0, "[code 2]", "index \"one\""},
        {"diag_no_axles.chk", 4, 22, "[code -1]", "counts no axle"},
        {"diag_only_param.chk", 0, 0, "[code -1]", "no \"Dimensions:\" line"},
        {"diag_motor_row_index.chk", 8, 0, "[code -2]", "row 2 carries the index 2"},
        {"diag_motor_table_dumb.chk", 5, 0, "[code -3]", "the engine is Dumb"},
        {"diag_rlist_too_large.chk", 4, 8, "[code -4]", "Size=65"},
        {"diag_only_dimensions.chk", 0, 0, "[code -4]", "no \"Param.\" line"},
        {"diag_no_cylinders.chk", 4, 35, "[code -5]", "BCN=0"},
        {"diag_bad_category.chk", 2, 8, "[code -7]", "\"Train\""},
        {"diag_no_such_file.chk", 0, 0, "[code -8]", "No such file or directory"},
        {"diag_too_many_positions.chk", 4, 8, "[code -9]", "MCPN=70"},
        {"diag_bad_engine.chk", 4, 9, "[code -13]", "\"DieselEngine\""},
        {"diag_generator_wheels.chk", 4, 30, "[code -666]", "WheelsDriven"},
        {"diag_zero_mass.chk", 2, 0, "[code -666]", "M=0"},
        {"diag_no_sections.chk", 0, 0, "[code 0]", "neither"},
        {"diag_bad_table_number.chk", 7, 0, "[input error]", "\"2,5\""},
        {"diag_axle_rule.chk", 4, 0, "[code 0]", "post-load check fails"},
        {"diag_brake_rule.chk", 5, 0, "[code 0]", "BrakeType=Knorr"},
    };
    QStringList arguments{QStringLiteral("check")};
    // Keeps the order of the table, on which the index match below depends.
    for (const Case& c : cases) arguments << Fixture(c.file);
    const ProcessRun run = RunCli(arguments);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_FALSE(run.Crashed);
    const QStringList lines = OutcomeLines(run);
    // Guards the indexing in the loop: a missing or extra line would shift the lines after it
    // against their rows.
    ASSERT_EQ(lines.size(), static_cast<int>(std::size(cases))) << run.Out.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString& line = lines[static_cast<int>(i)];
        // Adds the whole line to any failure message of this round, since the checks below would
        // otherwise report just true or false.
        SCOPED_TRACE(line.toStdString());
        const QString where = Fixture(c.file) + (c.line > 0 ? QStringLiteral(":%1").arg(c.line) : QString()) +
                              (c.column > 0 ? QStringLiteral(":%1").arg(c.column) : QString());
        // Because ": error: " has to follow at once, a position printed where the table holds 0
        // fails as surely as a wrong one.
        EXPECT_TRUE(line.startsWith(where + QStringLiteral(": error: "))) << c.file;
        EXPECT_TRUE(line.endsWith(QLatin1Char(' ') + QString::fromUtf8(c.tag))) << c.file;
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.words))) << c.file;
    }
}

// Feeds check with input that is hardly a vehicle at all: raw bytes, an enormous line, an empty
// file, a folder, a path that does not exist. Whatever the outcome, there must be one line for
// each argument, opening with its path.
TEST(CliCheck, AnyFileGivesALineAndNoCrash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes one file into the temporary folder and returns its full path for the argument list.
    // The QFile is destroyed on return, which flushes and closes it before the other process
    // starts. EXPECT is used because ASSERT would return without a value, which a lambda returning
    // a string cannot do.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray binary;
    // 7919 is odd, so its multiples modulo 256 run through all byte values before repeating: 0,
    // 239, 222 and so on, 16 rounds in 4096 bytes. Zero bytes and line breaks are thus among them,
    // and the content is the same in every run.
    for (int i = 0; i < 4096; ++i) binary.append(static_cast<char>((i * 7919) % 256));
    // The order matters, since the checks at the end pick entries 2, 3 and 6 by index. The last
    // two entries are not made by write: one is the folder itself, the other a path at which
    // nothing is created.
    const QStringList files = {
        write("binary.chk", binary),
        write("long_line.chk", "Param. Category=train M=" + QByteArray(200000, '9') + "x Vmax=1\n"),
        write("empty.chk", QByteArray()),
        write("rlist_short.chk", "Param. Category=train M=1 Vmax=1\nDimensions: L=1 H=1 W=1\nRList: Size=64\n"),
        write("huge_vmax.chk", "Param. Category=train M=1 Vmax=1e308\nDimensions: L=1 H=1 W=1\n"),
        dir.path(),  // a folder
        dir.filePath(QStringLiteral("Capitals.CHK")),
    };
    const ProcessRun run = RunCli(QStringList{QStringLiteral("check")} + files);
    // Checked apart from the status, so that a process that died is reported as such and not
    // merely as a wrong number.
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.Exit, 1);
    const QStringList lines = OutcomeLines(run);
    ASSERT_EQ(lines.size(), files.size()) << run.Out.toStdString();
    for (int i = 0; i < files.size(); ++i) {
        // The colon after the path fits both forms, "path: ok (" and "path:3: error: ".
        EXPECT_TRUE(lines[i].startsWith(files[i] + QLatin1Char(':'))) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[2].contains(QStringLiteral("the file is empty"))) << lines[2].toStdString();
    // A list of Size=64 without any rows still loads, whereas the fixture with Size=65 is refused.
    // M=1 is one kilogram, hence 0.001 t.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(": ok (train, no engine, 0 axles, 0.001 t)"))) << lines[3].toStdString();
    // The file does not exist, yet the message is about its name: the name Capitals.CHK is refused
    // for an empty type name.
    EXPECT_TRUE(lines[6].contains(QStringLiteral("type name is empty"))) << lines[6].toStdString();
}

// Command lines that are refused give status 2, which keeps them apart from the 1 of a vehicle
// that fails. They print nothing to standard output and point to --help on standard error.
TEST(CliUsage, ExitStatusAndMessages) {
    const QString loco = Example("loco_ep3000.chk");
    // One command line with the status and a part of the message it must give; the checks common
    // to the refusals stand in the loop.
    struct Case {
        QStringList arguments;
        int exit;
        const char* stderrWords;
    };
    // An empty list stands for the program called without arguments. The scale cases cover a
    // number with a letter after it, zero, and a fraction; the scales that are accepted are tried
    // in the pixel test further down.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate", loco}, 2, "unknown command 'frobnicate' (check, dump, plot, curves, diff, run, rating, study, keys or lsp)"},
        {{"check"}, 2, "check needs a characteristics file"},
        {{"dump", loco, loco}, 2, "dump takes one file"},
        {{"plot", loco}, 2, "plot needs -o"},
        {{"curves", loco}, 2, "curves needs -o"},
        {{"plot", loco, "-o", "plot.jpg"}, 2, ".png or .svg, the chart also as .pdf"},
        {{"plot", loco, "-o", "plot.png", "--force-scale", "3x"}, 2, "--force-scale needs a whole number"},
        {{"plot", loco, "-o", "plot.png", "--speed-scale", "0"}, 2, "--speed-scale needs a whole number"},
        {{"plot", loco, "-o", "plot.png", "--speed-scale", "12.5"}, 2, "not '12.5'"},
        {{"check", loco, "-o", "x"}, 2, "takes no -o"},
        {{"curves", loco, "-o", "c.csv", "--force-scale", "300"}, 2, "only plot takes"},
        {{"check", "--no-such-option", loco}, 2, "no-such-option"},
        {{"plot", loco, "-o"}, 2, "-o"},
        {{"plot", loco, "-o", ""}, 2, "output file name is empty"},
    };
    // One folder serves all the cases and is passed to each run, so a file left by any of them
    // shows up in the listing after the loop.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProcessRun run = RunCli(c.arguments, dir.path());
        EXPECT_EQ(run.Exit, c.exit);
        // A script that reads standard output must not mistake a complaint for a result.
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.stderrWords))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("--help"))) << run.Err.toStdString();
    }
    // Several refused commands name an output such as plot.png; none of them may have created it,
    // nor anything else.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // Help that is asked for is a success: status 0, and the text goes to standard output instead
    // of standard error.
    const ProcessRun help = RunCli({QStringLiteral("--help")});
    EXPECT_EQ(help.Exit, 0);
    // The two leading spaces tie each command to its entry in the list of commands, so a mention
    // inside a sentence is not enough.
    for (const char* word : {"  check FILE", "  dump FILE", "  plot FILE", "  curves FILE", "  run FILE", "  diff OLD NEW",
                             "--force-scale", "--speed-scale", "Exit status", "(.png, .svg or .pdf",
                             "check, dump, plot, curves, diff, run, rating, study, keys or lsp"}) {
        EXPECT_TRUE(help.Out.contains(QString::fromUtf8(word))) << word;
    }
    const ProcessRun version = RunCli({QStringLiteral("--version")});
    EXPECT_EQ(version.Exit, 0);
    // The version number itself is left open, so a new release does not break the test.
    EXPECT_TRUE(version.Out.startsWith(QStringLiteral("rolvega-cli "))) << version.Out.toStdString();
}

// Every member of the record as declared in the header, in order.
std::vector<std::string> DeclaredMembers() {
    // Reads the header as text when the test runs, so a member added to the struct is expected in
    // the dump without any change here. The macro has to name a header that is readable at that
    // time.
    std::ifstream header(ROLVEGA_MOVER_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    const std::string all = text.str();
    // Both marks are literal text. The struct's opening line has to be written exactly so, and the
    // first "};" at the very start of a line ends it; an indented one, as of a nested type, does
    // not.
    const std::size_t begin = all.find("struct TMoverParameters {");
    const std::size_t end = all.find("\n};", begin);
    std::vector<std::string> names;
    std::istringstream body(all.substr(begin, end - begin));
    std::string line;
    // Takes a whole declaration on one indented line: a type, the name as group 1, an optional
    // initialiser, a semicolon. From "    double Mass = 0;" it takes Mass. A parenthesis or slash
    // before the name prevents a match, which keeps out functions and comment lines. Of two names
    // declared on one line it would take just the last.
    const std::regex member(R"(^\s+[\w:<>,+ ]+?[\s>](\w+)\s*(=[^;]*|\{\})?;)");
    std::smatch match;
    while (std::getline(body, line)) {
        // The match points into line, so the name is copied out before the next getline overwrites
        // it.
        if (std::regex_search(line, match, member)) names.push_back(match[1]);
    }
    return names;
}

// Compares the dump of the separate process with the same file loaded in this one. The header's
// text supplies the list of names and the loaded record the values, so neither a forgotten member
// nor a wrong value can pass as long as it is compared here.
TEST(CliDump, RoundTripOfTheRecord) {
    const QString loco = Example("loco_ep3000.chk");
    const ProcessRun run = RunCli({QStringLiteral("dump"), loco});
    // Without a successful dump there is nothing to parse, and the error text says why.
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject json = document.object();

    // Every member under its own name, nothing else but the units at the end.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        // The units object describes the members and is no member itself, so it is kept out of the
        // comparison of names.
        if (it.key() != QStringLiteral("units")) keys.push_back(it.key().toStdString());
    }
    std::vector<std::string> declared = DeclaredMembers();
    // A short list means that the header was not parsed as expected; stopping here says so more
    // clearly than a long mismatch of names.
    ASSERT_GT(declared.size(), 100u);
    // The names come in the order of declaration, so they have to be sorted before they can equal
    // the keys of the JSON object.
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(keys, declared);  // QJsonObject keeps its keys sorted

    const std::vector<VehicleSlot> train = LoadTrainHere({loco});
    // A reference into the train, so train has to stay alive until the last comparison.
    const TMoverParameters& v = *train.front();
    EXPECT_EQ(json["TypeName"].toString().toStdString(), v.TypeName);
    EXPECT_EQ(json["CharacteristicsPath"].toString().toStdString(), v.CharacteristicsPath);
    EXPECT_EQ(json["AxleLayout"].toString().toStdString(), v.AxleLayout);
    // Floating-point values are compared for equality without tolerance: the dump must write
    // enough digits for the same double to come back.
    EXPECT_EQ(json["Mass"].toDouble(), v.Mass);
    EXPECT_EQ(json["Vmax"].toDouble(), v.Vmax);
    EXPECT_EQ(json["nmax"].toDouble(), v.nmax);  // 2400 / 60 exactly as the record holds it
    EXPECT_EQ(json["TransmissionRatio"].toDouble(), v.TransmissionRatio);
    EXPECT_EQ(json["CylinderForceFactor"].toDouble(), v.CylinderForceFactor);
    EXPECT_EQ(json["ReservoirAir"].toDouble(), v.ReservoirAir);  // the first random draw of both processes
    // A keyword's code in words with its number; a code no keyword has as the number.
    EXPECT_EQ(v.EngineType, EngineElectricSeriesMotor);
    // The text after the keyword repeats the code, so a reader of the dump needs no table of the
    // numbers.
    EXPECT_EQ(json["EngineType"].toString(), QStringLiteral("ElectricSeriesMotor (3)"));
    EXPECT_EQ(json["CategoryCode"].toString(), QStringLiteral("train (1)"));
    EXPECT_EQ(json["BrakeSystem"].toString(), QStringLiteral("Pneumatic (1)"));
    EXPECT_EQ(json["CouplerPair"].toArray()[0].toObject()["CouplerKind"].toString(), QStringLiteral("Screw (4)"));
    EXPECT_EQ(json["EngineSupply"].toObject()["SupplyKind"].toString(), QStringLiteral("CurrentCollector (5)"));
    EXPECT_EQ(json["MCPN"].toInt(), v.MCPN);
    EXPECT_EQ(json["SCPN"].toInt(), v.SCPN);
    EXPECT_EQ(json["RListLast"].toInt(), v.RListLast);
    EXPECT_EQ(json["Dimensions"].toObject()["Length"].toDouble(), v.Dimensions.Length);
    EXPECT_EQ(json["EngineSupply"].toObject()["MaxVoltage"].toDouble(), v.EngineSupply.MaxVoltage);
    EXPECT_EQ(json["Security"].toObject()["AwareSystem"].toInt(), v.Security.AwareSystem);

    const QJsonArray rlist = json["RList"].toArray();
    // The whole fixed table is dumped, rows 0 to RListLastRow, and not just the rows this vehicle
    // fills, which end at RListLast.
    ASSERT_EQ(rlist.size(), RListLastRow + 1);
    for (int k = 0; k <= RListLastRow; ++k) {
        const QJsonObject row = rlist[k].toObject();
        const RListEntry& entry = v.RList[static_cast<std::size_t>(k)];
        EXPECT_EQ(row["Resistance"].toDouble(), entry.Resistance) << "RList row " << k;
        EXPECT_EQ(row["Branches"].toInt(), entry.Branches) << "RList row " << k;
        EXPECT_EQ(row["SeriesMotors"].toInt(), entry.SeriesMotors) << "RList row " << k;
    }
    const QJsonArray motors = json["MotorParamTable"].toArray();
    ASSERT_EQ(motors.size(), MotorParamLastRow + 1);
    for (int k = 0; k <= MotorParamLastRow; ++k) {
        // One column is compared for each row; it is enough to show that rows are neither missing
        // nor shifted.
        EXPECT_EQ(motors[k].toObject()["TorqueSatCurrent"].toDouble(),
                  v.MotorParamTable[static_cast<std::size_t>(k)].TorqueSatCurrent)
            << "motor row " << k;
    }
    const QJsonObject brakeSteps = json["BrakeStepTable"].toObject();
    // This table is an object keyed by the index as text and not an array, because its indices go
    // below zero, as in BrakeStepTable[-2]. Both ends belong to it, hence the + 1.
    ASSERT_EQ(brakeSteps.size(), BrakeStepLast - BrakeStepFirst + 1);
    for (int i = BrakeStepFirst; i <= BrakeStepLast; ++i) {
        const QJsonObject row = brakeSteps[QString::number(i)].toObject();
        EXPECT_EQ(row["Value2"].toDouble(), v.BrakeStepTable[i].Value2) << "brake step " << i;
        // Rows past the table hold no brake system: 0, which no keyword has.
        const std::uint8_t system = v.BrakeStepTable[i].RowBrakeSystem;
        // Comparing QJsonValue objects compares their types as well, so a code without a keyword
        // has to be the number 0 and not the text "0".
        EXPECT_EQ(row["RowBrakeSystem"], system == BrakeSystemPneumatic ? QJsonValue(QStringLiteral("Pneumatic (1)"))
                                                                        : QJsonValue(system))
            << "brake step " << i;
    }
    const QJsonObject delays = json["BDelay"].toObject();
    // Keyed by index like the brake steps, here because the entries compared run from 1 and a JSON
    // array would start at 0.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(delays[QString::number(i)].toDouble(), v.BDelay[i]) << "BDelay " << i;
    const QJsonArray couplers = json["CouplerPair"].toArray();
    ASSERT_EQ(couplers.size(), 2);
    EXPECT_EQ(couplers[1].toObject()["kC"].toDouble(), v.CouplerPair[1].kC);
    // The key has to be present with the value null: a missing key would give an undefined value,
    // for which isNull is false.
    EXPECT_TRUE(couplers[0].toObject()["Neighbour"].isNull());

    // The unit of every member that has one, by the member's path.
    const QJsonObject units = json["units"].toObject();
    struct Unit {
        const char* member;
        const char* unit;
    };
    const Unit expected[] = {
        {"Vmax", "km/h"}, {"Mass", "kg"}, {"HeatingP", "kW"}, {"MaxBP", "MPa"}, {"BDelay[1]", "s"},
        {"RList[3].Resistance", "ohm"}, {"CouplerPair[1].kC", "N/m"}, {"EngineSupply.MaxVoltage", "V"},
        {"BrakeStepTable[-2].Value1", "MPa"}, {"PowerDrawn", "W"}, {"nmax", "rev/s"},
    };
    // A path that is absent reads as an empty string and so fails against the unit expected.
    for (const Unit& u : expected) EXPECT_EQ(units[u.member].toString(), QString::fromUtf8(u.unit)) << u.member;
    // Counts, codes and texts must have no entry at all; an empty unit under their name would fail
    // here.
    for (const char* none : {"MCPN", "AIM", "CategoryCode", "RList[3].Branches", "TypeName"}) {
        EXPECT_FALSE(units.contains(none)) << none;
    }
}

// The first half follows awkward bytes from the file into valid JSON and back; the second makes
// sure that a vehicle that cannot be loaded leaves no half-written JSON on standard output.
TEST(CliDump, TextIsEscapedAndAFailedLoadPrintsNothing) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("odd.chk")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A cargo unit with a quote, a backslash, a tab, UTF-8 and a byte that is not UTF-8.
    file.write("Param. Category=train M=1000 Vmax=10\nDimensions: L=1 H=1 W=1\n"
               "Load: LoadAccepted=coal MaxLoad=1 LoadQ=a\"b\\c\td\xc3\xa9\xe9 LoadSpeed=1 UnLoadSpeed=1\n");
    // Closing puts the buffered bytes on the disk before the other process opens the file.
    file.close();
    const ProcessRun run = RunCli({QStringLiteral("dump"), file.fileName()});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    QJsonParseError error;
    // After a parse error the object is simply empty, so the error is checked on the next line
    // before any value is looked at.
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // The byte that is no UTF-8 as the text \xE9, told from the é before it.
    EXPECT_EQ(json["LoadQ"].toString(), QStringLiteral(u"a\"b\\c\td\u00e9\\xE9"));

    // Unlike check, which reports on standard output, dump reserves that stream for the JSON, so
    // the message and its code go to standard error.
    const ProcessRun broken = RunCli({QStringLiteral("dump"), Example("broken_vmax.chk")});
    EXPECT_EQ(broken.Exit, 1);
    EXPECT_TRUE(broken.Out.isEmpty());
    EXPECT_TRUE(broken.Err.contains(QStringLiteral("[code 3]"))) << broken.Err.toStdString();
}

// Every point of a plot run, as the CLI writes it.
class CsvSink : public PlotSampleSink {
public:
    // Copies the samples in the order they arrive; the comparison further down relies on sample i
    // belonging to row i of the CSV.
    void Add(const PlotSample& sample) override { Samples.push_back(sample); }
    std::vector<PlotSample> Samples;
};

// The words are written out here independently of the CLI, so a changed word in the first column
// is noticed. The empty string after the switch equals no word that the CSV uses.
const char* CurveWord(PlotSample::CurveKind kind) {
    switch (kind) {
        case PlotSample::CurveKind::Main: return "main";
        case PlotSample::CurveKind::Secondary: return "secondary";
        case PlotSample::CurveKind::Resistance: return "resistance";
        case PlotSample::CurveKind::Adhesion: return "adhesion";
    }
    return "";
}

// Lets the CLI write its CSV, repeats the plot run in this process with a sink attached, and
// compares twice: first the number of points by formula, then each row against its sample.
TEST(CliCurves, EveryPointOfThePlotRun) {
    QTemporaryDir dir;
    QFile slow(dir.filePath(QStringLiteral("slow.chk")));  // N = 36: no secondary points
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
    slow.write("Param. Category=train M=20000 Vmax=10\nDimensions: L=9 H=3 W=3\n"
               "Wheels: D=1 Tw=1.435 Axle=B Ad=0.2\nCntrl. MCPN=3 SCPN=2\nEngine: EngineType=Dumb Ftmax=50000\n");
    slow.close();
    // A train of several vehicles, a single one, and one too slow for secondary points, so that
    // both branches of the count below are taken.
    const std::vector<QStringList> trains = {
        {Example("loco_ep3000.chk"), Example("coach_passenger.chk"), Example("wagon_freight.chk")},
        {Example("shunter_dumb.chk")},
        {slow.fileName()},
    };
    for (const QStringList& files : trains) {
        SCOPED_TRACE(files.join(QLatin1Char(' ')).toStdString());
        // The name is the same for each train, so from the second round on the command also has to
        // replace an existing file.
        const QString output = dir.filePath(QStringLiteral("curves.csv"));
        const ProcessRun run = RunCli(QStringList{QStringLiteral("curves")} + files + QStringList{"-o", output});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        QFile csv(output);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        // The text ends in a line break, after which split would return one more, empty row;
        // SkipEmptyParts drops it.
        QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(rows.isEmpty());
        // takeFirst also removes the header, which makes row i line up with sample i.
        EXPECT_EQ(rows.takeFirst(), QStringLiteral("curve,position,speed_kmh,force_n,overload_tripped"));

        // The run here, from the same random state, with the same train.
        std::vector<VehicleSlot> train = LoadTrainHere(files);
        // The first file is the driving vehicle, whose controller positions and sweep bound set
        // the number of points; the others are handed over as further vehicles.
        const TMoverParameters& driving = *train.front();
        const std::int64_t n = SweepBound(driving);
        const std::int64_t mcpn = driving.MCPN;
        const std::int64_t scpn = driving.SCPN;
        CsvSink sink;
        // No picture is needed here: the samples reach the sink while the drawing goes nowhere.
        NullCanvas canvas(945, 521);
        DrawTractionPlot(canvas, PlotMapping{945, 521, 300000.0, 125.0}, *train.front(), Further(train),
                         MakePlotDefaults(), PlotRailFriction, &sink);

        std::map<QString, std::int64_t> counts;
        // Counts the rows by their first cell. The map returns 0 for a word it never met, so a
        // train without secondary rows can be compared like the others.
        for (const QString& row : rows) ++counts[row.section(QLatin1Char(','), 0, 0)];
        EXPECT_EQ(counts["main"], mcpn * n);
        // The secondary points need a bound of at least 40. A bound of 40 gives one point for each
        // position, 100 gives 61, and the slow vehicle with 36 gives none.
        EXPECT_EQ(counts["secondary"], n >= 40 ? scpn * (n - 39) : 0);
        // One point more than a main curve has, and just one curve for the whole train instead of
        // one for each position.
        EXPECT_EQ(counts["resistance"], n + 1);
        EXPECT_EQ(counts["adhesion"], n + 1);
        // The sum leaves no room for rows with an unknown word. For the slow vehicle with MCPN=3
        // and a bound of 36 it is 3 * 36 + 0 + 2 * 37 = 182.
        EXPECT_EQ(static_cast<std::int64_t>(rows.size()), mcpn * n + (n >= 40 ? scpn * (n - 39) : 0) + 2 * (n + 1));

        ASSERT_EQ(static_cast<std::size_t>(rows.size()), sink.Samples.size());
        for (std::size_t i = 0; i < sink.Samples.size(); ++i) {
            const PlotSample& s = sink.Samples[i];
            const QStringList cells = rows[static_cast<int>(i)].split(QLatin1Char(','));
            ASSERT_EQ(cells.size(), 5) << rows[static_cast<int>(i)].toStdString();
            // A position means something only for the two controller curves; for resistance and
            // adhesion the cell has to be empty, not 0.
            const bool controller =
                s.Curve == PlotSample::CurveKind::Main || s.Curve == PlotSample::CurveKind::Secondary;
            EXPECT_EQ(cells[0].toStdString(), CurveWord(s.Curve)) << "row " << i;
            EXPECT_EQ(cells[1], controller ? QString::number(s.Position) : QString()) << "row " << i;
            EXPECT_EQ(cells[2].toLongLong(), s.SpeedKmh) << "row " << i;
            EXPECT_EQ(cells[3].toDouble(), s.Force) << "row " << i;  // read back exactly
            EXPECT_EQ(cells[4], s.OverloadTripped ? QStringLiteral("1") : QStringLiteral("0")) << "row " << i;
        }
    }
}

// A vehicle whose forces are no finite numbers is refused by curves as plot
// refuses it: exit 1, the same words, and no file.
TEST(CliCurves, ForcesThatAreNoNumbersAreRefusedAsThePlotRefusesThem) {
    // Makes a vehicle absurd by changing its mass in a copy of a sample, then gives it to plot and
    // to curves and compares the two refusals.
    QTemporaryDir dir;
    struct Case {
        const char* Title;
        const char* Example;  // made absurd ...
        const char* From;     // ... by this replacement
        const char* To;
        bool Further;         // drawn behind the sample locomotive, else alone
        const char* Words;
    };
    // 1e308 is still below the largest double, about 1.8e308, so the mass itself is a number and
    // it is what is calculated from it that overflows. The two cases differ in which vehicle
    // carries it, and the message has to differ with them.
    const Case cases[] = {
        {"the driving vehicle's mass", "loco_ep3000.chk", "M=80000", "M=1e308", false,
         "M=1e+308 of \"absurd\" makes it so"},
        {"a further vehicle's mass", "wagon_freight.chk", "M=22000", "M=1e308", true, "The resistance curve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        QByteArray text = ReadAll(Example(c.Example));
        // If the sample's mass were ever written differently, replace would change nothing and an
        // ordinary vehicle would be tested; this stops the test first.
        ASSERT_TRUE(text.contains(c.From));
        const QString file = dir.filePath(QStringLiteral("absurd.chk"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // replace changes text in place and returns it. The file is closed straight after, so both
        // commands read the finished text.
        out.write(text.replace(c.From, c.To));
        out.close();
        // Behind the locomotive the absurd vehicle is a further one and adds to the resistance;
        // alone it is the driving vehicle.
        const QStringList train = c.Further ? QStringList{Example("loco_ep3000.chk"), file} : QStringList{file};
        const QString png = dir.filePath(QStringLiteral("absurd.png"));
        const QString csv = dir.filePath(QStringLiteral("absurd.csv"));
        const ProcessRun plot = RunCli(QStringList{QStringLiteral("plot")} + train + QStringList{"-o", png});
        const ProcessRun curves = RunCli(QStringList{QStringLiteral("curves")} + train + QStringList{"-o", csv});
        EXPECT_EQ(plot.Exit, 1) << plot.Err.toStdString();
        EXPECT_EQ(curves.Exit, 1) << curves.Err.toStdString();
        EXPECT_TRUE(curves.Err.contains(QString::fromUtf8(c.Words))) << curves.Err.toStdString();
        // The texts must be equal to the letter, so the message can name neither the command nor
        // the output file, which differ between the two runs.
        EXPECT_EQ(curves.Err.toStdString(), plot.Err.toStdString());
        EXPECT_FALSE(QFile::exists(csv));
        EXPECT_FALSE(QFile::exists(png));
    }
}

// The plot drawn here as the window draws it.
QImage PlotHere(const QStringList& files, double forceScale, double speedScale) {
    std::vector<VehicleSlot> train = LoadTrainHere(files);
    QImage image(945, 521, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, so it is filled before anything is
    // drawn on it.
    image.fill(Qt::white);
    {
        // The inner block ends the canvas before the image is returned, so nothing is still
        // painting on it by then.
        QImageCanvas canvas(image);
        ClearPlot(canvas);
        DrawTractionPlot(canvas, PlotMapping{945, 521, forceScale, speedScale}, *train.front(), Further(train),
                         MakePlotDefaults(), PlotRailFriction);
    }
    return image;
}

// Compares the stored PNG with PlotHere for the same train and scales. --bare is passed because
// PlotHere draws the traction plot and nothing around it.
TEST(CliPlot, PngEqualsThePlotDrawnHerePixelForPixel) {
    struct Case {
        QStringList files;
        QStringList scales;
        // The scales as the mapping takes them. They are stated apart from the options, so the
        // conversion done by the CLI is tested too.
        double force;
        double speed;
    };
    // Without options the scales are 300000 and 125. --force-scale counts in thousands, so 450
    // becomes 450000. A leading $ marks a hexadecimal number: $96 is 9 * 16 + 6 = 150. The last
    // row uses the form with an equals sign.
    const Case cases[] = {
        {{Example("loco_ep3000.chk"), Example("coach_passenger.chk"), Example("wagon_freight.chk")}, {}, 300000, 125},
        {{Example("loco_ep3000.chk")}, {"--force-scale", "450", "--speed-scale", "$96"}, 450000, 150},
        {{Example("shunter_dumb.chk")}, {"--force-scale=100", "--speed-scale=50"}, 100000, 50},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.files + c.scales).join(QLatin1Char(' ')).toStdString());
        const QString output = dir.filePath(QStringLiteral("plot.png"));
        const ProcessRun run = RunCli(QStringList{QStringLiteral("plot"), QStringLiteral("--bare")} + c.files +
                                      QStringList{"-o", output} + c.scales);
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        const QImage stored(output);
        // 100 dpi whatever the screen, so the same train always gives the same bytes.
        EXPECT_EQ(stored.dotsPerMeterX(), 3937);
        // 100 dots per inch divided by 0.0254 metres per inch is 3937.007, kept as a whole number.
        EXPECT_EQ(stored.dotsPerMeterY(), 3937);
        // Brings the stored image to the format PlotHere uses, so that unequal pixel values mean
        // unequal colours and not another layout.
        const QImage written = stored.convertToFormat(QImage::Format_RGB32);
        // The loops below address fixed coordinates, so the size has to be right before they
        // start.
        ASSERT_EQ(written.size(), QSize(945, 521));
        const QImage expected = PlotHere(c.files, c.force, c.speed);
        int differing = 0;
        for (int y = 0; y < 521; ++y) {
            // Each unequal pixel adds 1. One total is reported at the end instead of up to 945 *
            // 521 = 492345 separate failures.
            for (int x = 0; x < 945; ++x) differing += written.pixel(x, y) != expected.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);
        // Not a blank picture: the resistance and the adhesion curves are there.
        int red = 0;
        int blue = 0;
        for (int y = 0; y < 521; ++y) {
            for (int x = 0; x < 945; ++x) {
                // Pure red is the resistance curve and pure blue the adhesion curve. Two pictures
                // lacking the same curve would still be equal, which the comparison above cannot
                // notice.
                red += written.pixel(x, y) == qRgb(255, 0, 0);
                blue += written.pixel(x, y) == qRgb(0, 0, 255);
            }
        }
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 0);
    }
}

// SVG has no pixels to compare, so the test checks that the XML is well formed, that the size is
// right and that the curves' colours occur.
TEST(CliPlot, SvgIsAValidPictureOfThePlotSize) {
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("plot.svg"));
    const ProcessRun run = RunCli(
        {QStringLiteral("plot"), QStringLiteral("--bare"), Example("loco_ep3000.chk"), QStringLiteral("-o"), output});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    QFile svg(output);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    QXmlStreamReader xml(text);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 945 521"));
    // The root element has already been read by readNextStartElement, so the count starts at 1.
    int elements = 1;
    while (!xml.atEnd()) elements += xml.readNext() == QXmlStreamReader::StartElement;
    // atEnd is also true after a parse error, so the loop ends either way and this line tells a
    // complete document from one that broke off.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // A well-formed but nearly empty picture would pass the checks so far; a drawn plot needs many
    // more elements.
    EXPECT_GT(elements, 100);
    EXPECT_TRUE(text.contains("#0000ff")) << "no adhesion curve";
    EXPECT_TRUE(text.contains("#ff0000")) << "no resistance curve";
}

// Runs commands that fail while loading or while writing, then looks at the folder: the file that
// was there keeps its content and nothing new stands beside it.
TEST(CliOutput, NothingPartialIsLeftBehind) {
    QTemporaryDir dir;
    const QString loco = Example("loco_ep3000.chk");
    const QString existing = dir.filePath(QStringLiteral("kept.png"));
    {
        // The block closes the file, so its three bytes are on the disk before the first command
        // runs.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    struct Case {
        QStringList arguments;
        const char* stderrWords;
    };
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/plot.png"));
    // Three cases fail on a vehicle, one of them only at the second file of the train. The other
    // two fail on the output: a folder that does not exist and a path that is itself a folder.
    const Case cases[] = {
        {{"plot", Example("broken_vmax.chk"), "-o", existing}, "[code 3]"},
        {{"curves", loco, Example("broken_vmax.chk"), "-o", existing}, "[code 3]"},
        {{"plot", loco, "-o", missingFolder}, "cannot write"},
        {{"curves", loco, "-o", dir.path()}, "cannot write"},
        {{"plot", Fixture("diag_bad_table_number.chk"), "-o", existing}, "[input error]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProcessRun run = RunCli(c.arguments, dir.path());
        // These are well-formed commands that fail in their work, hence 1 and not the 2 of a usage
        // error.
        EXPECT_EQ(run.Exit, 1);
        EXPECT_FALSE(run.Crashed);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.stderrWords))) << run.Err.toStdString();
    }
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // The complete listing also rules out a temporary file left over and a folder created on the
    // way to the missing path.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"kept.png"});

    // A successful run replaces the file whole.
    const ProcessRun run = RunCli({QStringLiteral("plot"), loco, QStringLiteral("-o"), existing});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    // The text "old" is no image, so a file that loads as one has to be the newly written plot.
    EXPECT_FALSE(QImage(existing).isNull());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"kept.png"});
}

// Warnings after the file's line, --werror and the JSON report.
TEST(CliCheck, WarningsFollowTheFileLineAndWerrorFailsOnThem) {
    const QString warned = Fixture("warn_unknown_key.chk");
    const QString clean = Example("loco_ep3000.chk");
    const ProcessRun plain = RunCli({QStringLiteral("check"), warned, clean});
    // Warnings alone leave the status at 0; the same file fails further down once --werror is
    // given.
    EXPECT_EQ(plain.Exit, 0);
    const QStringList lines = plain.OutLines();
    // Two lines for the first file and one for the second: a warning stands directly after the
    // line of its own file, before the next file begins.
    ASSERT_EQ(lines.size(), 3) << plain.Out.toStdString();
    EXPECT_EQ(lines[0], warned + QStringLiteral(": ok (train, no engine, 0 axles, 20 t)"));
    EXPECT_EQ(lines[1], warned + QStringLiteral(":4:22: warning: SCDelya= is not read by the \"Cntrl.\" section with "
                                                "this line's values: it is ignored; did you mean SCDelay=?"));
    EXPECT_TRUE(lines[2].startsWith(clean + QStringLiteral(": ok (")));

    EXPECT_EQ(RunCli({QStringLiteral("check"), QStringLiteral("--werror"), warned}).Exit, 1);
    EXPECT_EQ(RunCli({QStringLiteral("check"), QStringLiteral("--werror"), clean}).Exit, 0);
    // The option is refused even though the vehicle is good: status 2 comes from the command line,
    // not from the file.
    const ProcessRun usage = RunCli({QStringLiteral("dump"), QStringLiteral("--werror"), clean});
    EXPECT_EQ(usage.Exit, 2);
    EXPECT_TRUE(usage.Err.contains(QStringLiteral("only check takes --werror and --format")));
    EXPECT_EQ(RunCli({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("xml"), clean}).Exit, 2);
}

// Each line of the report is a JSON document of its own and is parsed as such, so a reader can
// take the report line by line.
TEST(CliCheck, JsonGivesOneObjectPerFileAndLine) {
    const QStringList files = {Fixture("warn_keyword.chk"), Example("broken_vmax.chk"), Fixture("diag_axle_rule.chk"),
                               Fixture("diag_bad_table_number.chk")};
    const ProcessRun run =
        RunCli(QStringList{QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")} + files);
    EXPECT_EQ(run.Exit, 1);
    const QStringList lines = run.OutLines();
    ASSERT_EQ(lines.size(), files.size()) << run.Out.toStdString();
    struct Case {
        const char* outcome;
        int code;
        int line;
        int warnings;
    };
    const Case cases[] = {{"ok", 0, 0, 2}, {"read-failure", 3, 4, 0}, {"check-failure", 0, 4, 0}, {"input-error", 0, 7, 0}};
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(lines[i].toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        const Case& c = cases[i];
        EXPECT_EQ(json[QStringLiteral("file")].toString(), files[i]);
        EXPECT_EQ(json[QStringLiteral("outcome")].toString(), QString::fromUtf8(c.outcome));
        EXPECT_EQ(json[QStringLiteral("code")].toInt(), c.code);
        EXPECT_EQ(json[QStringLiteral("line")].toInt(), c.line);
        EXPECT_EQ(json[QStringLiteral("warnings")].toArray().size(), c.warnings);
        EXPECT_EQ(json[QStringLiteral("warnings_not_shown")].toInt(), 0);
        // Only the first file loads, and only it may have an empty message.
        EXPECT_EQ(json[QStringLiteral("message")].toString().isEmpty(), i == 0);
    }
    // Looks closer at the file with warnings. The line and column are the 4:20 that the text form
    // prints for the same fixture in the next test.
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    const QJsonObject warning = first[QStringLiteral("warnings")].toArray()[0].toObject();
    EXPECT_EQ(warning[QStringLiteral("line")].toInt(), 4);
    EXPECT_EQ(warning[QStringLiteral("column")].toInt(), 20);
    EXPECT_TRUE(warning[QStringLiteral("message")].toString().contains(QStringLiteral("did you mean Pneumatic?")));
    // The same words that the text form puts in parentheses after the path.
    EXPECT_EQ(first[QStringLiteral("summary")].toString(), QStringLiteral("train, no engine, 0 axles, 20 t"));
}

// --- Messages as a compiler gives them ------------------------------------------

// --werror makes the file fail and says why: its warnings, as errors.
TEST(CliCheck, WerrorNamesTheWarningsThatMadeTheFileFail) {
    const QString warned = Fixture("warn_keyword.chk");
    const ProcessRun run = RunCli({QStringLiteral("check"), QStringLiteral("--werror"), warned});
    EXPECT_EQ(run.Exit, 1);
    const QStringList lines = run.OutLines();
    // One line for the file and one for each of its two warnings.
    ASSERT_EQ(lines.size(), 3) << run.Out.toStdString();
    EXPECT_EQ(lines[0], warned + QStringLiteral(": error: 2 warnings, and --werror fails a file on any (train, no "
                                                "engine, 0 axles, 20 t)"));
    EXPECT_TRUE(lines[1].startsWith(warned + QStringLiteral(":4:20: error: \"pneumatic\" is not a keyword")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(warned + QStringLiteral(":4:41: error: \"ManualBreak\""))) << lines[2].toStdString();
    // mid(1) leaves out the file's own line; the ending shows that these errors are warnings
    // raised by the option.
    for (const QString& line : lines.mid(1)) EXPECT_TRUE(line.endsWith(QStringLiteral(" [--werror]")));

    // The status covers the whole run, so one failing file makes it 1; which file it was has to be
    // read from the "fails" member of each object.
    const ProcessRun json = RunCli({"check", "--werror", "--format", "json", warned, Example("loco_ep3000.chk")});
    EXPECT_EQ(json.Exit, 1);
    const QStringList objects = json.OutLines();
    ASSERT_EQ(objects.size(), 2);
    EXPECT_TRUE(QJsonDocument::fromJson(objects[0].toUtf8()).object()[QStringLiteral("fails")].toBool());
    EXPECT_FALSE(QJsonDocument::fromJson(objects[1].toUtf8()).object()[QStringLiteral("fails")].toBool());
}

// The source line with a caret under the column, for errors and warnings;
// off into a pipe (as here) unless asked for. After a failed read no
// warning stands past the place where it stopped: the reader never read on.
TEST(CliCheck, SourceLinesAndCaretsAndNoEchoesOfAnError) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vehicle.chk"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Five oddities around one error. "Brak:" and SandCap=8x come before the bad Vmax and must
        // be reported; Mass=1 on the same line and SCDelya on the next come after it and must not
        // be.
        out.write("Dimensions: L=16 H=4.2 W=3\n"
                  "Brak: NBpA=2\n"
                  "Param. Category=train SandCap=8x M=80000 Vmax=12O Mass=1\n"
                  "Cntrl. SCDelya=2\n");
    }
    const ProcessRun plain = RunCli({QStringLiteral("check"), file});
    EXPECT_EQ(plain.Exit, 1);
    // The error comes first although a warning concerns an earlier line. Its column 49 is the
    // letter O itself, as 12O starts at 47, while the SandCap warning points at 31, where its
    // value starts.
    EXPECT_EQ(plain.Out, file + QStringLiteral(":3:49: error: the value \"12O\" of Vmax= is not a number: \"O\" at "
                                               "position 3 does not fit [code 3]\n") +
                             file + QStringLiteral(":2:1: warning: this line holds no section marker and is not a "
                                                   "comment: it is ignored; did you mean \"Brake:\"?\n") +
                             file + QStringLiteral(":3:31: warning: the value \"8x\" of SandCap= is not a whole number (\"x\" at "
                                                   "position 2): it is read as 8\n"))
        << "the warnings before the error and none after it";

    const ProcessRun shown = RunCli({QStringLiteral("check"), QStringLiteral("--show-source"), file});
    const QStringList lines = shown.Out.split(QLatin1Char('\n'));
    // Each of the three messages now takes three lines: the message, the source line, the caret.
    // The messages stand at 0, 3 and 6 and the carets at 2, 5 and 8.
    ASSERT_GE(lines.size(), 9) << shown.Out.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("    3 | Param. Category=train SandCap=8x M=80000 Vmax=12O Mass=1"));
    // Columns count from 1, so column 49 needs 48 spaces before the caret, and column 1 further
    // down needs none.
    EXPECT_EQ(lines[2], QStringLiteral("      | ") + QString(48, QLatin1Char(' ')) + QLatin1Char('^'));
    EXPECT_EQ(lines[4], QStringLiteral("    2 | Brak: NBpA=2"));
    EXPECT_EQ(lines[5], QStringLiteral("      | ^"));
    EXPECT_EQ(lines[8], QStringLiteral("      | ") + QString(30, QLatin1Char(' ')) + QLatin1Char('^'));

    // Asking for no source gives the same bytes as not asking, since the output goes into a pipe.
    EXPECT_EQ(RunCli({QStringLiteral("check"), QStringLiteral("--no-show-source"), file}).Out, plain.Out);
    const ProcessRun json = RunCli({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json"), file});
    const QJsonObject object = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    EXPECT_EQ(object[QStringLiteral("line")].toInt(), 3);
    EXPECT_EQ(object[QStringLiteral("column")].toInt(), 49);
    // Two warnings here as well: the JSON form also leaves out the ones past the error.
    EXPECT_EQ(object[QStringLiteral("warnings")].toArray().size(), 2);

    // The first row gives the option to a command that does not take it, the second gives both
    // opposites at once; neither may be settled silently in favour of one.
    const struct {
        QStringList Arguments;
        const char* Words;
    } wrong[] = {
        {{"dump", file, "--show-source"}, "only check takes --show-source"},
        {{"check", file, "--show-source", "--no-show-source"}, "contradict"},
    };
    for (const auto& c : wrong) {
        const ProcessRun run = RunCli(c.Arguments);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Words))) << run.Err.toStdString();
    }
}

}  // namespace
