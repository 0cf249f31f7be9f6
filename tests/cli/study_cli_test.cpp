// rolvega-cli study as a user runs it: the results the same whatever the
// jobs and the parts, each run's figures those of rolvega-cli run on the same
// inputs, a wrong row told at its place while the others run; and the
// commands that draw nothing started without the GUI toolkit.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/window/process_run.h"

namespace {

// The macro's text and the name are joined with nothing between them, so ROLVEGA_EXAMPLES must end
// in a path separator. It must also be a string literal, as QStringLiteral builds the string at
// compile time.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

// Opened without the Text flag, so the bytes land on disk unchanged and the line and column
// numbers the tests expect can be counted from the literals. An existing file is emptied first. A
// short write counts as a failure, as does write's -1.
bool WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The sample runs of a study, short ones: their columns and each row's
// cells, and the same run as run's arguments.
struct SampleRun {
    // One CSV line with its own line end. It needs ten commas to fill the eleven columns of
    // SampleHeader, so a column added there must be added to every row too.
    QByteArray Row;
    // What follows "run" on the command line, without any output option; the test that uses it
    // adds those.
    QStringList RunArguments;
};

// UTF-8, as the study's bytes need it. In a files cell a space parts the names and a comma ends
// the cell, so the examples' path may hold neither.
QByteArray Loco() { return Example("loco_ep3000.chk").toUtf8(); }
QByteArray Wagon() { return Example("wagon_freight.chk").toUtf8(); }

// The column names are run's long options without their dashes, apart from files, which holds what
// run takes as plain arguments.
const QByteArray SampleHeader =
    "files,route,target-speed,distance,time,until-speed,stop,driving,no-rotating-masses,dt,supplement\n";

// Row and RunArguments are two spellings of one run and must be changed together. In a cell "5*"
// before a name stands for that file five times over, "2000:20; 2500" for two --stop options,
// "yes" for a bare flag, and "no" or an empty cell for the option left out. Between them the six
// rows put a value in every column.
std::vector<SampleRun> SampleRuns() {
    const QString loco = Example("loco_ep3000.chk");
    const QString wagon = Example("wagon_freight.chk");
    // The order of the vehicles is that of the files cell: the locomotive first, then the wagons.
    QStringList fiveWagons{loco};
    for (int i = 0; i < 5; ++i) fiveWagons << wagon;
    QStringList tenWagons{loco};
    for (int i = 0; i < 10; ++i) tenWagons << wagon;
    return {
        {Loco() + " 5*" + Wagon() + ",,,1500,,,,,,,\n", fiveWagons + QStringList{"--distance", "1500"}},
        {Loco() + " " + Example("coach_passenger.chk").toUtf8() + "," + Example("route_climb.csv").toUtf8() +
             ",,,,,2000:20; 2500,,,,\n",
         QStringList{loco, Example("coach_passenger.chk"), "--route", Example("route_climb.csv"), "--stop", "2000:20",
                     "--stop", "2500"}},
        {Loco() + " " + Wagon() + " " + Wagon() + ",,40,2000,,,,fastest,yes,0.02,\n",
         QStringList{loco, wagon, wagon, "--target-speed", "40", "--distance", "2000", "--driving", "fastest",
                     "--no-rotating-masses", "--dt", "0.02"}},
        {Loco() + ",,,,60,,,,no,,\n", QStringList{loco, "--time", "60"}},
        {Loco() + " 10*" + Wagon() + ",,,,,30,,,,,\n", tenWagons + QStringList{"--until-speed", "30"}},
        {Loco() + " 10*" + Wagon() + "," + Example("route_climb.csv").toUtf8() + ",,,,,3000:45; 7000,economical,,,7%\n",
         tenWagons + QStringList{"--route", Example("route_climb.csv"), "--stop", "3000:45", "--stop", "7000",
                                 "--driving", "economical", "--supplement", "7%"}},
    };
}

// Header and rows, each already with its line end, make a file of seven lines and six runs. The
// tests that use it count on that six.
QByteArray SampleStudy() {
    QByteArray study = SampleHeader;
    for (const SampleRun& run : SampleRuns()) study += run.Row;
    return study;
}

// The cells of a results row (no cell of the samples holds a comma or a quote).
std::map<std::string, std::string> Cells(const QByteArray& header, const QByteArray& row) {
    // Trimming takes off the line end but no commas, so empty cells at the end of a row still
    // count and each cell stays under its own name.
    const QList<QByteArray> names = header.trimmed().split(',');
    const QList<QByteArray> cells = row.trimmed().split(',');
    std::map<std::string, std::string> out;
    // Cells are paired with names by position, stopping at the shorter of the two lists. A column
    // without a cell gets no entry in the map.
    for (qsizetype i = 0; i < names.size() && i < cells.size(); ++i) out[names[i].toStdString()] = cells[i].toStdString();
    return out;
}

// Two checks in one: first the results file must be equal byte for byte whatever the jobs, then
// that one file is compared row by row with six separate calls of run. The second part can use the
// first pass's bytes for all passes because the first part compared them.
TEST(StudyCli, ResultsAreTheSameForAnyJobsAndEachRunIsRunsOwn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    ASSERT_TRUE(WriteFile(study, SampleStudy()));
    QByteArray first;
    // One worker, two workers, and the program's own choice when --jobs is not given.
    for (const QStringList& jobs : {QStringList{"--jobs", "1"}, QStringList{"--jobs", "2"}, QStringList{}}) {
        SCOPED_TRACE(jobs.join(' ').toStdString());
        // The same name in each pass, so the second and third also have to replace a results file
        // that is already there.
        const QString out = dir.filePath("results.csv");
        const ProcessRun run = RunCli(QStringList{"study", study, "-o", out} + jobs);
        ASSERT_FALSE(run.Crashed);
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, QStringLiteral("6 runs: 6 completed, 0 did not complete, 0 could not run\n"));
        const QByteArray results = ReadAll(out);
        // The first pass sets the reference and is then compared with itself; the real comparisons
        // are those of the second and third pass.
        if (first.isEmpty()) first = results;
        EXPECT_EQ(results, first);
    }

    // Each row's figures are those of rolvega-cli run's summary on the same
    // inputs, to the last bit.
    const QList<QByteArray> lines = first.split('\n');
    const std::vector<SampleRun> samples = SampleRuns();
    // Splitting at the line ends leaves an empty piece after the last one: 1 header + 6 rows + 1
    // empty piece = 8. It must be an ASSERT, since the loop below indexes the lines by the
    // sample's number.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(samples.size()) + 2);  // the header, the rows, the last line end
    // Results column on the left, summary key on the right. Figures that are nested in the
    // summary, or have to be counted from it, are compared one by one further down.
    const std::map<std::string, const char*> figures = {
        {"time_s", "time_s"},           {"distance_m", "distance_m"},
        {"top_speed_kmh", "top_speed_kmh"}, {"train_mass_kg", "train_mass_kg"},
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const QString json = dir.filePath("summary.json");
        // The summary and series files are written anew for each sample, so the summary must be
        // read before the next turn of the loop.
        const ProcessRun single = RunCli(QStringList{"run"} + samples[i].RunArguments +
                                         QStringList{"-o", dir.filePath("series.csv"), "--summary-json", json});
        ASSERT_EQ(single.Exit, 0) << single.Err.toStdString();
        const QJsonObject summary = QJsonDocument::fromJson(ReadAll(json)).object();
        // Not const: looking up a column with operator[] adds an empty cell when the name is not
        // there.
        std::map<std::string, std::string> cells = Cells(lines[0], lines[static_cast<qsizetype>(i) + 1]);
        EXPECT_EQ(cells["run"], std::to_string(i + 1));
        EXPECT_EQ(cells["end"], summary.value("end").toString().toStdString());
        // null in the summary: an empty cell (no coupler, the route's length not run).
        const auto same = [&](const char* column, const QJsonValue& expected) {
            if (expected.isNull() || expected.isUndefined()) {
                EXPECT_TRUE(cells[column].empty()) << column;
                return;
            }
            // An ASSERT inside a lambda leaves the lambda alone, not the test: the number is not
            // parsed for this column, and the columns after it are still compared.
            ASSERT_FALSE(cells[column].empty()) << column;
            // Compared without a tolerance, so the CSV and the JSON must both write enough digits
            // for the text to read back as the very same double. Rounding either of them for looks
            // would fail here.
            EXPECT_EQ(std::strtod(cells[column].c_str(), nullptr), expected.toDouble()) << column;
        };
        for (const auto& [column, key] : figures) same(column.c_str(), summary.value(key));
        const QJsonObject energy = summary.value("energy").toObject();
        same("energy_drawn_kwh", energy.value("drawn_kwh"));
        same("energy_traction_kwh", energy.value("traction_kwh"));
        same("energy_starting_resistors_kwh", energy.value("starting_resistors_kwh"));
        same("energy_copper_kwh", energy.value("copper_kwh"));
        same("energy_other_motor_losses_kwh", energy.value("other_motor_losses_kwh"));
        for (const char* peak : {"max_coupler_tension", "max_coupler_compression"}) {
            const QJsonValue value = summary.value(peak);
            // The summary gives a peak as an object and the results as its force alone:
            // max_coupler_tension's force_n is compared with the column max_coupler_tension_n. A
            // null peak is passed on as it is and expects an empty cell.
            same((std::string(peak) + "_n").c_str(), value.isNull() ? value : value.toObject().value("force_n"));
        }
        // A run without stops expects the number 0 here, not an empty cell.
        same("stops_made", static_cast<double>(summary.value("stops").toArray().size()));
        // Driven to a plan, the stops reached within 0.5 s of their planned arrival.
        int onTime = 0;
        // Tells a run with no planned arrivals, whose cell must be empty, from a run with a plan
        // and no stop on time, whose cell must be 0.
        bool planned = false;
        for (const QJsonValue stop : summary.value("stops").toArray()) {
            const QJsonValue plan = stop.toObject().value("planned_arrival_s");
            if (plan.isUndefined() || plan.isNull()) continue;
            planned = true;
            // The limit itself counts as on time: with an arrival planned at 100 s, 100.5 s is
            // counted and 100.6 s is not.
            if (stop.toObject().value("arrival_s").toDouble() <= plan.toDouble() + 0.5) ++onTime;
        }
        same("stops_on_time", planned ? QJsonValue(onTime) : QJsonValue());
        same("route_time_s", summary.value("route_time_s"));
    }
}

// Three faults of different kinds, a bad value, a missing file and an unclosed quote, stand
// between two good rows, so the last row shows that the reading goes on after each of them.
TEST(StudyCli, AWrongRowIsToldAtItsPlaceAndTheOthersRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    const QByteArray loco = Loco();
    ASSERT_TRUE(WriteFile(study, "files,distance,target-speed\n" + loco + ",1000,\n" + loco + ",1000,fast\n" +
                                     dir.filePath("none.chk").toUtf8() + ",1000,\n" + loco + ",1000,\"40\n" + loco +
                                     ",1000,50\n"));
    const QString out = dir.filePath("results.csv");
    const ProcessRun run = RunCli({"study", study, "-o", out, "--jobs", "3"});
    ASSERT_FALSE(run.Crashed);
    // One row that could not run is enough for status 1, although two runs completed.
    EXPECT_EQ(run.Exit, 1);
    const std::string err = run.Err.toStdString();
    const std::string place = dir.filePath("study.csv").toStdString();
    // Columns count from 1. The files cell is followed by ",1000,", six characters, so the third
    // cell starts at the size of the files cell + 7. The open quote stands at that same column in
    // its own row.
    const int column = static_cast<int>(loco.size()) + 7;  // after the files and the distance
    for (const std::string& line :
         {place + ":3:" + std::to_string(column) + ": error: --target-speed needs a speed above 0 km/h, not 'fast'",
          place + ":4: " + dir.filePath("none.chk").toStdString() + ": error: cannot open",
          place + ":5:" + std::to_string(column) + ": error: the quote opened here is not closed on its line"}) {
        // Each message is looked for anywhere in the error output, so neither their order nor
        // other lines around them matter.
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    }
    EXPECT_EQ(run.Out, QStringLiteral("5 runs: 2 completed, 0 did not complete, 3 could not run\n"));
    const QList<QByteArray> lines = ReadAll(out).split('\n');
    ASSERT_EQ(lines.size(), 7);
    const std::vector<std::string> ends = {"reached_distance", "error", "error", "error", "reached_distance"};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        // With three jobs the runs may finish in any order; the rows must still stand in the
        // study's order, with "error" in the place of each run that could not start.
        EXPECT_EQ(Cells(lines[0], lines[static_cast<qsizetype>(i) + 1])["end"], ends[i]) << "row " << i + 1;
    }
}

// A run that does not complete is a result too: its row ends as run's
// summary says, and the exit status is run's for it.
TEST(StudyCli, ARunThatDoesNotCompleteGivesRunsStatus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString route = dir.filePath("short.csv");  // 100 m: too short to reach 100 km/h
    // Level, and with a limit of 160 km/h that lies above the wanted 100 km/h, so it is the length
    // of the route that ends the run too early.
    ASSERT_TRUE(WriteFile(route, "distance_m,gradient_permille,speed_limit_kmh\n0,0,160\n100,0,160\n"));
    const QString study = dir.filePath("study.csv");
    // The first row leaves both cells empty and is expected to end by distance, so a run that
    // completes stands beside the one that does not.
    ASSERT_TRUE(WriteFile(study, "files,route,until-speed\n" + Loco() + ",," + "\n" + Loco() + "," + route.toUtf8() +
                                     ",100\n"));
    const QString out = dir.filePath("results.csv");
    const ProcessRun run = RunCli({"study", study, "-o", out});
    ASSERT_FALSE(run.Crashed);
    // Differs from the 1 of a row that could not run and the 2 of a wrong command line, so a
    // script can tell the three apart.
    EXPECT_EQ(run.Exit, 3);
    EXPECT_EQ(run.Out, QStringLiteral("2 runs: 1 completed, 1 did not complete, 0 could not run\n"));
    EXPECT_TRUE(run.Err.startsWith(study + QStringLiteral(":3: the run did not complete: "))) << run.Err.toStdString();
    const QList<QByteArray> lines = ReadAll(out).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Cells(lines[0], lines[1])["end"], "reached_distance");
    EXPECT_EQ(Cells(lines[0], lines[2])["end"], "speed_not_reached");
}

// Each case is one call that must be refused with the right status and message. The two extra
// studies have a sound row under a header with one wrong column, so the message has to come from
// the header.
TEST(StudyCli, WrongCommandLinesAndStudiesAreTold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    ASSERT_TRUE(WriteFile(study, "files,distance\n" + Loco() + ",1000\n"));
    const QString unknown = dir.filePath("unknown.csv");
    ASSERT_TRUE(WriteFile(unknown, "files,distance,speed\n" + Loco() + ",1000,3\n"));
    const QString output = dir.filePath("output.csv");
    ASSERT_TRUE(WriteFile(output, "files,output\n" + Loco() + ",x.csv\n"));
    const QString out = dir.filePath("results.csv");
    struct Case {
        // What follows the program's name, study included.
        QStringList arguments;
        int exit;
        // A piece of the error output, not the whole of it, so the temporary folder's path need
        // not be spelled out.
        std::string message;
    };
    // Status 2 is for mistakes that show in the command line alone, 1 for those found on opening
    // or reading the files. The columns count from 1: in "files,distance,speed" the name speed
    // starts after 6 + 9 characters, at 16, and in "files,output" the name output starts at 7.
    const std::vector<Case> cases = {
        {{"study", study}, 2, "study needs -o <results.csv>"},
        {{"study", study, study, "-o", out}, 2, "study takes one study file, not 2"},
        {{"study", study, "-o", out, "--jobs", "0"}, 2, "--jobs needs a whole number from 1 to 1024, not '0'"},
        {{"study", study, "-o", out, "--jobs", "1.5"}, 2, "--jobs needs a whole number from 1 to 1024, not '1.5'"},
        {{"study", study, "-o", out, "--shard", "5/4"}, 2, "--shard needs K/N with 1 <= K <= N"},
        {{"study", study, "-o", out, "--shard", "1/4", "--format", "json"}, 2, "--shard writes CSV"},
        {{"study", study, "-o", out, "--vary", "distance"}, 2, "--vary needs NAME=V1,V2,..."},
        {{"study", study, "-o", out, "--vary", "speed=1,2"}, 2,
         "--vary: the column 'speed' is neither files nor an option of run"},
        {{"study", study, "-o", out, "--vary", "dt=0.01", "--vary", "dt=0.02"}, 2, "--vary names 'dt' twice"},
        {{"study", "--merge", "-o", out}, 2, "study --merge needs the parts' results"},
        {{"study", "--merge", study, "-o", out, "--jobs", "2"}, 2, "study --merge takes only the parts and -o"},
        {{"study", unknown, "-o", out}, 1, ":1:16: error: the column 'speed' is neither files nor an option of run"},
        {{"study", output, "-o", out}, 1, ":1:7: error: the column 'output' is an output of run"},
        {{"study", dir.path(), "-o", out}, 1, "cannot open"},
        {{"study", study, "-o", study}, 1, "study.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProcessRun run = RunCli(c.arguments);
        ASSERT_FALSE(run.Crashed);
        EXPECT_EQ(run.Exit, c.exit);
        EXPECT_NE(run.Err.toStdString().find(c.message), std::string::npos) << run.Err.toStdString();
    }
    // The last case names the study as its own results file; besides the refusal, the user's input
    // must still hold its bytes.
    EXPECT_EQ(ReadAll(study), "files,distance\n" + Loco() + ",1000\n");  // never written over
}

// A grid of the study's one row: every value of each vary, the first the slowest.
TEST(StudyCli, VaryRunsTheGridOfTheRow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    // The row's own time of 20 gives way to the values of --vary time, while target-speed is no
    // column of the study at all, so both replacing and adding a column are tried.
    ASSERT_TRUE(WriteFile(study, "files,time\n" + Loco() + ",20\n"));
    const ProcessRun run =
        RunCli({"study", study, "-o", "-", "--vary", "time=10,20", "--vary", "target-speed=30,40,50"});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    const QList<QByteArray> lines = run.RawOut.split('\n');
    // Two times by three speeds give six runs; with the header and the empty piece after the last
    // line end that makes eight.
    ASSERT_EQ(lines.size(), 8);
    std::vector<std::string> grid;
    for (qsizetype i = 1; i < 7; ++i) {
        std::map<std::string, std::string> cells = Cells(lines[0], lines[i]);
        // Run number, the two varied inputs, then the time the run took. The last must equal the
        // time asked for, which shows that the varied value reached the run and not just the input
        // column.
        grid.push_back(cells["run"] + ":" + cells["time"] + "/" + cells["target-speed"] + "/" + cells["time_s"]);
    }
    EXPECT_EQ(grid, (std::vector<std::string>{"1:10/30/10", "2:10/40/10", "3:10/50/10", "4:20/30/20", "5:20/40/20",
                                              "6:20/50/20"}));
    // With "-o -" the results fill standard output, so the closing count goes to the error output,
    // where it cannot mix with the CSV.
    EXPECT_EQ(run.Err, QStringLiteral("6 runs: 6 completed, 0 did not complete, 0 could not run\n"));
}

// Four parts merged give the whole study's file byte for byte, run one after
// the other and, as the README shows, with GNU parallel.
TEST(StudyCli, FourShardsMergedAreTheWholeStudy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    ASSERT_TRUE(WriteFile(study, SampleStudy()));
    const QString whole = dir.filePath("whole.csv");
    ASSERT_EQ(RunCli({"study", study, "-o", whole}).Exit, 0);
    QStringList parts;
    // Counted down so that merge is given the parts in the order 4, 3, 2, 1. The merged file must
    // match all the same, so the order of the rows cannot come from the order of the arguments.
    // Six runs in four parts also make the parts unequal.
    for (int k = 4; k >= 1; --k) {
        const QString part = dir.filePath(QStringLiteral("part%1.csv").arg(k));
        const ProcessRun run = RunCli({"study", study, "--shard", QStringLiteral("%1/4").arg(k), "-o", part});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        parts << part;
    }
    const QString merged = dir.filePath("merged.csv");
    const ProcessRun merge = RunCli(QStringList{"study", "--merge"} + parts + QStringList{"-o", merged});
    ASSERT_EQ(merge.Exit, 0) << merge.Err.toStdString();
    EXPECT_EQ(ReadAll(merged), ReadAll(whole));
    // Two empty files would pass the comparison above.
    EXPECT_FALSE(ReadAll(whole).isEmpty());
}

TEST(StudyCli, FourShardsRunByGnuParallelMergedAreTheWholeStudy) {
    // Looks through PATH and gives an empty string when the program is not found; the test is then
    // skipped, not failed.
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty()) GTEST_SKIP() << "GNU parallel is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    ASSERT_TRUE(WriteFile(study, SampleStudy()));
    const QString whole = dir.filePath("whole.csv");
    ASSERT_EQ(RunCli({"study", study, "-o", whole, "--jobs", "1"}).Exit, 0);
    // For each value after ":::" parallel puts that value in place of every {}, so 2 gives
    // "--shard 2/4" and part2.csv. Each shard works with one job, as the processes are what runs
    // side by side. The halt option stops the rest at the first failure and hands on a failing
    // status, which the check of Exit below relies on.
    const ProcessRun shards =
        RunProgram(parallel, {"--will-cite", "--halt", "now,fail=1", QStringLiteral(ROLVEGA_CLI), "study", study,
                              "--jobs", "1", "--shard", "{}/4", "-o", dir.filePath("part{}.csv"), ":::", "1", "2", "3",
                              "4"});
    ASSERT_FALSE(shards.Crashed);
    ASSERT_EQ(shards.Exit, 0) << shards.Err.toStdString();
    const QString merged = dir.filePath("merged.csv");
    const ProcessRun merge = RunCli({"study", "--merge", dir.filePath("part1.csv"), dir.filePath("part2.csv"),
                                     dir.filePath("part3.csv"), dir.filePath("part4.csv"), "-o", merged});
    ASSERT_EQ(merge.Exit, 0) << merge.Err.toStdString();
    EXPECT_EQ(ReadAll(merged), ReadAll(whole));
}

// The dynamic loader names every library a process loads (LD_DEBUG=files):
// a command that draws nothing loads none of the GUI toolkit's libraries, or,
// where it needs the chart library (curves, diff), no platform plugin, which
// comes only with the GUI application a chart needs.
TEST(StudyCli, CommandsThatDrawNothingStartWithoutTheGuiToolkit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString study = dir.filePath("study.csv");
    ASSERT_TRUE(WriteFile(study, "files,time\n" + Loco() + ",5\n"));
    const QString loco = Example("loco_ep3000.chk");
    // A stem without an ending. Several cases write the same out.csv or out.png, each over the one
    // before; their contents are not looked at.
    const QString out = dir.filePath("out");
    struct Case {
        QStringList arguments;
        bool toolkit;  // the GUI toolkit's libraries are loaded
        bool draws;    // the GUI application is started
    };
    // The two run cases differ in --chart alone, yet one must load the toolkit and the other not.
    // So the program itself cannot be linked against it, as such a library would be loaded at
    // every start; it has to be loaded when a command needs it.
    const std::vector<Case> cases = {
        {{"check", loco}, false, false},
        {{"dump", loco}, false, false},
        {{"run", loco, "--time", "5", "-o", out + ".csv"}, false, false},
        {{"study", study, "-o", out + "s.csv"}, false, false},
        {{"rating", loco, "--wagon", Example("wagon_freight.chk"), "--gradients", "40:40:1", "--length", "100"}, false,
         false},
        {{"--help"}, false, false},
        {{"curves", loco, "-o", out + ".csv"}, true, false},
        {{"diff", loco, loco}, true, false},
        {{"run", loco, "--time", "5", "-o", out + ".csv", "--chart", out + ".png"}, true, true},
        {{"plot", loco, "-o", out + ".png"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The variable is set for the child process alone. The loader writes its report to the
        // error output, which is why the library names are looked for there.
        const ProcessRun run =
            RunProgram(QStringLiteral(ROLVEGA_CLI), c.arguments, {}, {{QStringLiteral("LD_DEBUG"), QStringLiteral("files")}});
        ASSERT_FALSE(run.Crashed);
        // The loader's report is long, so a failure shows just its first 2000 characters.
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString().substr(0, 2000);
        EXPECT_EQ(run.Err.contains(QStringLiteral("libQt6Gui")), c.toolkit);
        // This is Qt's platform plugin for drawing without a screen, loaded when the GUI
        // application starts on that platform. The check holds as long as the child runs on it; on
        // another platform the plugin's name would differ.
        EXPECT_EQ(run.Err.contains(QStringLiteral("libqoffscreen")), c.draws);
    }
}

}  // namespace
