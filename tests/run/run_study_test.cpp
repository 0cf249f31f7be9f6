// A study's table, its grid and parts, the merge of its parts and the runs
// in order over threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/study.h"

namespace {

// Takes studies from text to results and back: ParseStudy makes the header and rows, VaryStudy and
// ShardStudy reshape the rows in place, StudyCsvHeader and StudyCsvRow write results, and
// MergeStudyParts joins the results of parts. A row's Index ties the steps together: a grid
// numbers its rows afresh, a part keeps the numbers of the whole, and the merge orders and checks
// by them. No train is run; results are written as errors, and RunInOrder gets functions that
// sleep or throw. Parsed reports a refused text without stopping its caller, so later checks may
// fail as well.
Study Parsed(const std::string& text) {
    Study study;
    std::string error;
    EXPECT_TRUE(ParseStudy(text, "s.csv", study, error)) << error;
    return study;
}

TEST(StudyTable, ReadsCellsAsWrittenWithQuotesBlanksAndComments) {
    // Blanks around a bare cell are dropped, blanks inside quotes stay, and a doubled quote stands
    // for one. The byte order mark must not cling to the name "files".
    const Study study = Parsed(
        "\xEF\xBB\xBF"
        "files , target-speed,stop\r\n"
        "# a comment line\r\n"
        "\r\n"
        "  a.chk b.chk ,\" 80 \",\"1000, \"\"x\"\"\"\r\n"
        "c.chk,,\n");
    ASSERT_EQ(study.Names, (std::vector<std::string>{"files", "target-speed", "stop"}));
    EXPECT_EQ(study.HeaderLine, 1u);
    ASSERT_EQ(study.Rows.size(), 2u);
    const StudyRow& first = study.Rows[0];
    EXPECT_EQ(first.Index, 1u);
    EXPECT_EQ(first.Line, 4u);
    EXPECT_EQ(first.Cells, (std::vector<std::string>{"a.chk b.chk", " 80 ", "1000, \"x\""}));
    // Columns count from 1 and point at a cell's first character, or at its opening quote: two
    // blanks put a.chk at 3, the comma at 15 puts the next quote at 16, and the one at 22 puts the
    // last at 23.
    EXPECT_EQ(first.Columns, (std::vector<std::size_t>{3, 16, 23}));
    EXPECT_TRUE(first.Problem.empty());
    EXPECT_EQ(study.Rows[1].Cells, (std::vector<std::string>{"c.chk", "", ""}));
    EXPECT_EQ(study.Rows[1].Index, 2u);
}

TEST(StudyTable, AWrongRowIsKeptWithItsColumnAndTheOthersStay) {
    struct Case {
        const char* row;
        const char* problem;
        std::size_t column;
    };
    // Each column points at the trouble: the first field too many (x at 10), the place just past a
    // row that is too short (6 after five characters), the opening quote (7), or the first
    // character after a closed quote that is not a blank (b at 9).
    const Case cases[] = {
        {"a.chk,80,x", "3 fields, the header has 2", 10},
        {"a.chk", "1 field, the header has 2", 6},
        {"a.chk,\"80", "the quote opened here is not closed on its line", 7},
        {"\"a.chk\" b,80", "text after the closing quote of a field", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A good row follows the wrong one, so an unclosed quote that swallowed the line end would
        // be caught by the row count.
        const Study study = Parsed(std::string("files,distance\n") + c.row + "\nb.chk,100\n");
        ASSERT_EQ(study.Rows.size(), 2u);
        EXPECT_EQ(study.Rows[0].Problem, c.problem);
        EXPECT_EQ(study.Rows[0].ProblemColumn, c.column);
        EXPECT_EQ(study.Rows[0].Line, 2u);
        ASSERT_EQ(study.Rows[0].Cells.size(), 2u);  // every column, whatever the row had
        EXPECT_TRUE(study.Rows[1].Problem.empty());
        EXPECT_EQ(study.Rows[1].Cells[1], "100");
    }
}

TEST(StudyTable, AWrongHeaderOrNoRowFailsTheStudyWithItsPlace) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Unlike a wrong row, a wrong header leaves nothing to run, so the parse itself fails. The
    // column is that of the second "files" (10) or of the comma where a name should stand (7). A
    // missing header or row has no place to point at, so only the file is named.
    const Case cases[] = {
        {"", "s.csv: the study has no header (files, route and the options of run as columns)"},
        {"# only a comment\n\n", "s.csv: the study has no header (files, route and the options of run as columns)"},
        {"files,,dt\na,b,c\n", "s.csv:1:7: a column without a name"},
        {"\nfiles,dt,files\n", "s.csv:2:10: the column 'files' is named twice"},
        {"files,\"dt\n", "s.csv:1:7: the quote opened here is not closed on its line"},
        {"files,dt\n# no row\n", "s.csv: the study has no row: give one run per row below the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Study study;
        std::string error;
        EXPECT_FALSE(ParseStudy(c.text, "s.csv", study, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(StudyVary, ReadsNameAndValues) {
    struct Case {
        const char* text;
        bool valid;
        const char* name;
        std::vector<std::string> values;
    };
    // Blanks around a value are dropped (" 100" gives 100), but an empty name or one empty value
    // refuses the whole text instead of being skipped.
    const Case cases[] = {
        {"target-speed=60,80, 100", true, "target-speed", {"60", "80", "100"}},
        {"dt=0.01", true, "dt", {"0.01"}},
        {"=60,80", false, "", {}},
        {"target-speed", false, "", {}},
        {"target-speed=", false, "", {}},
        {"target-speed=60,,80", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<StudyVary> vary = ParseStudyVary(c.text);
        ASSERT_EQ(vary.has_value(), c.valid);
        // Refused texts end here; the name and values in their cases are only fillers.
        if (!vary) continue;
        EXPECT_EQ(vary->Name, c.name);
        EXPECT_EQ(vary->Values, c.values);
    }
}

// Each row becomes its grid, the first vary the slowest; a column the study
// lacks is added; cells of a vary have no column on the line.
TEST(StudyVary, MakesTheGridOfEveryRowInNestedOrder) {
    Study study = Parsed("files,target-speed\na.chk,50\nb.chk,50\n");
    // 2 rows times 2 speeds times 3 steps make 12 runs. The 50 in the table is replaced, and dt
    // goes in as a new last column.
    VaryStudy(study, {{"target-speed", {"60", "80"}}, {"dt", {"0.01", "0.02", "0.05"}}});
    ASSERT_EQ(study.Names, (std::vector<std::string>{"files", "target-speed", "dt"}));
    ASSERT_EQ(study.Rows.size(), 12u);
    // Number and cells go into one string, so a single comparison checks both the order and the
    // renumbering: b.chk/80/0.02 is 6 + 3 + 1 + 1 = 11.
    std::vector<std::string> seen;
    for (const StudyRow& row : study.Rows) {
        seen.push_back(std::to_string(row.Index) + ":" + row.Cells[0] + "/" + row.Cells[1] + "/" + row.Cells[2]);
        EXPECT_EQ(row.Columns[1], 0u);
        EXPECT_EQ(row.Columns[2], 0u);
        // A grid row keeps the line of the row it came from, so a message about run 11 can still
        // point into the study's file.
        EXPECT_EQ(row.Line, row.Cells[0] == "a.chk" ? 2u : 3u);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1:a.chk/60/0.01", "2:a.chk/60/0.02", "3:a.chk/60/0.05",
                                              "4:a.chk/80/0.01", "5:a.chk/80/0.02", "6:a.chk/80/0.05",
                                              "7:b.chk/60/0.01", "8:b.chk/60/0.02", "9:b.chk/60/0.05",
                                              "10:b.chk/80/0.01", "11:b.chk/80/0.02", "12:b.chk/80/0.05"}));
}

TEST(StudyShard, PartsInterleaveAndTogetherHoldEveryRowOnce) {
    struct Case {
        const char* text;
        bool valid;
        std::size_t k;
        std::size_t n;
    };
    // The part counts from 1 up to and including the number of parts; signs are refused, even a
    // plus.
    const Case cases[] = {
        {"1/4", true, 1, 4}, {"4/4", true, 4, 4}, {"1/1", true, 1, 1}, {"0/4", false, 0, 0}, {"5/4", false, 0, 0},
        {"2", false, 0, 0},  {"a/4", false, 0, 0}, {"+1/4", false, 0, 0}, {"1/", false, 0, 0}, {"-1/4", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto shard = ParseShard(c.text);
        ASSERT_EQ(shard.has_value(), c.valid);
        if (shard) {
            EXPECT_EQ(*shard, std::pair(c.k, c.n));
        }
    }
    std::string text = "files\n";
    for (int i = 1; i <= 10; ++i) text += "v" + std::to_string(i) + ".chk\n";
    // Run i goes to part (i - 1) % 4 + 1, so run 6 goes to 5 % 4 + 1 = 2. Ten runs over four parts
    // leave the first two with one more.
    const std::vector<std::vector<std::size_t>> expected = {{1, 5, 9}, {2, 6, 10}, {3, 7}, {4, 8}};
    for (std::size_t k = 1; k <= 4; ++k) {
        // Parsed anew for each part, because ShardStudy drops the other rows from the study it is
        // given.
        Study study = Parsed(text);
        ShardStudy(study, k, 4);
        std::vector<std::size_t> indices;
        for (const StudyRow& row : study.Rows) {
            indices.push_back(row.Index);
            // Index must remain the number in the whole study, not the place within the part; the
            // merge relies on it.
            EXPECT_EQ(row.Cells[0], "v" + std::to_string(row.Index) + ".chk");
        }
        EXPECT_EQ(indices, expected[k - 1]) << "shard " << k;
    }
}

// Results rows of runs that could not run (no summary needed): a cell that
// needs quotes reads back as written.
std::string Results(const Study& study) {
    std::string csv = StudyCsvHeader(study);
    for (const StudyRow& row : study.Rows) {
        StudyResult result;
        // The message holds both quotes and a comma, the two characters that force a CSV cell to
        // be quoted.
        result.Error = "cannot open \"" + row.Cells[0] + "\", here";
        csv += StudyCsvRow(row, result);
    }
    return csv;
}

TEST(StudyResults, CellsReadBackAsWritten) {
    // The blank before 100 is the hard case: it survives reading back only if the results quote
    // the cell again.
    const Study study = Parsed("files,stop\n\"a,b.chk\",\" 100 200\"\n");
    const std::string csv = Results(study);
    // Results are themselves a table with a header, so the study parser can read them: the run's
    // number, the study's own columns, then the end and the error.
    const Study back = Parsed(csv);
    ASSERT_EQ(back.Rows.size(), 1u);
    EXPECT_EQ(back.Names[0], "run");
    EXPECT_EQ(back.Names[3], "end");
    EXPECT_EQ(back.Rows[0].Cells[0], "1");
    EXPECT_EQ(back.Rows[0].Cells[1], "a,b.chk");
    EXPECT_EQ(back.Rows[0].Cells[2], " 100 200");
    EXPECT_EQ(back.Rows[0].Cells[3], "error");
    EXPECT_EQ(back.Rows[0].Cells[4], "cannot open \"a,b.chk\", here");
    // An empty Problem also means that the field count matches the header, so a failed run must
    // still write a field for every column.
    EXPECT_TRUE(back.Rows[0].Problem.empty()) << back.Rows[0].Problem;
}

std::string StudyOfRows(int rows) {
    std::string text = "files,distance\n";
    for (int i = 1; i <= rows; ++i) text += "v" + std::to_string(i) + ".chk," + std::to_string(100 * i) + "\n";
    return text;
}

TEST(StudyMerge, PartsInAnyOrderGiveTheWholeStudysFile) {
    // Ten rows, so that sorting the numbers as text, which puts 10 before 2, would not give the
    // whole file.
    const std::string text = StudyOfRows(10);
    const std::string whole = Results(Parsed(text));
    std::vector<std::string> parts;
    for (std::size_t k = 1; k <= 4; ++k) {
        Study study = Parsed(text);
        ShardStudy(study, k, 4);
        parts.push_back(Results(study));
    }
    // Places in parts, from 0; the second order starts with part 4, so run 1 is not in the first
    // text read.
    const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2, 3}, {3, 1, 0, 2}};
    for (const auto& order : orders) {
        std::vector<std::string> given;
        std::vector<std::string> names;
        for (const std::size_t p : order) {
            given.push_back(parts[p]);
            names.push_back("part" + std::to_string(p + 1));
        }
        std::string merged;
        std::string error;
        ASSERT_TRUE(MergeStudyParts(given, names, merged, error)) << error;
        EXPECT_EQ(merged, whole);
    }
    // The parts one after the other in one file, each with its header.
    std::string merged;
    std::string error;
    // Joined as text, the headers of the later parts land between rows and must be taken as
    // headers, not as runs.
    ASSERT_TRUE(MergeStudyParts({parts[2] + parts[0] + parts[3] + parts[1]}, {"all"}, merged, error)) << error;
    EXPECT_EQ(merged, whole);
}

TEST(StudyMerge, RefusesPartsThatDoNotMakeTheWholeStudy) {
    // Six rows in three parts give runs 1 and 4, 2 and 5, 3 and 6. With the third part missing, or
    // the second given twice, the message names the lowest run concerned: 3 or 2.
    const std::string text = StudyOfRows(6);
    std::vector<std::string> parts;
    for (std::size_t k = 1; k <= 3; ++k) {
        Study study = Parsed(text);
        ShardStudy(study, k, 3);
        parts.push_back(Results(study));
    }
    std::string otherHeader = parts[2];
    otherHeader.replace(0, 3, "Run");
    // Only the final line end goes. The row still looks complete, but nothing tells a whole last
    // value from a shortened one, so it must be refused.
    std::string cut = parts[1];
    cut.pop_back();
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        const char* error;
    };
    // The added row is reported at c:4 because the header and runs 3 and 6 fill the first three
    // lines of that part.
    const std::vector<Case> cases = {
        {"a part missing", {parts[0], parts[1]}, "run 3 is in no part: give every part of the study"},
        {"a part twice", {parts[0], parts[1], parts[1]}, "run 2 is in b and c: give each part once"},
        {"another study's header", {parts[0], parts[1], otherHeader}, "c:1: not the header of the other parts' results"},
        {"a part cut short", {parts[0], cut, parts[2]}, "b: its last line is not whole (a part cut short?)"},
        {"an empty part", {parts[0], "", parts[2]}, "b: empty: no header and no row (a part that did not run?)"},
        {"a row without its number", {parts[0], parts[1], parts[2] + "x,1\n"}, "c:4: a row without its run's number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker text, to show that a refused merge writes nothing into its output.
        std::string merged = "untouched";
        std::string error;
        EXPECT_FALSE(MergeStudyParts(c.parts, {"a", "b", "c"}, merged, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(merged, "untouched");
    }
}

// Later items end first (each sleeps less than the one before): done still
// sees them in order, on the calling thread, each once.
TEST(StudyRunInOrder, DoneInOrderWhateverTheJobs) {
    constexpr std::size_t count = 24;
    // One thread, fewer threads than items, and more threads (64) than the 24 items.
    for (const unsigned jobs : {1u, 2u, 5u, 64u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        // Each item writes only its own element, so the threads need no lock.
        std::vector<int> made(count, 0);
        std::vector<std::size_t> order;
        std::size_t lastFinished = 0;
        const std::thread::id caller = std::this_thread::get_id();
        RunInOrder(
            count, jobs,
            [&](std::size_t i) {
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (count - i)));
                made[i] = static_cast<int>(i * i);
            },
            [&](std::size_t i) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                // The work must be finished before done sees the item. Item 0 cannot show this, as
                // its result equals the starting 0.
                EXPECT_EQ(made[i], static_cast<int>(i * i));
                order.push_back(i);
            },
            [&](std::size_t ended) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                // The count has to rise at each call, though it may jump when several items have
                // ended in between; the last call must report all 24.
                EXPECT_GT(ended, lastFinished);
                lastFinished = ended;
            });
        std::vector<std::size_t> expected(count);
        for (std::size_t i = 0; i < count; ++i) expected[i] = i;
        EXPECT_EQ(order, expected);
        EXPECT_EQ(lastFinished, count);
    }
}

// A failing item: every one before it is done, none after it, no more
// taken, and the failure reaches the caller once the threads have stopped.
TEST(StudyRunInOrder, AFailureEndsTheWorkAfterItsPredecessors) {
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        std::vector<std::size_t> order;
        // Atomic because the working threads raise it at the same time; order needs no such care,
        // as done is called on the caller's thread.
        std::atomic<std::size_t> started{0};
        EXPECT_THROW(RunInOrder(
                         100, jobs,
                         [&](std::size_t i) {
                             ++started;
                             if (i == 7) throw std::runtime_error("broken");
                             // Slows the items taken beside the failing one, so that other threads
                             // cannot race through the list before the failure is noticed. How
                             // many still start depends on timing, hence a bound of 20 and not an
                             // exact count.
                             if (i > 7) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         },
                         [&](std::size_t i) { order.push_back(i); }),
                     std::runtime_error);
        // Items 0 to 6 are done even if some were still at work when item 7 threw; item 7 itself
        // is not.
        EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_LT(started.load(), 20u);  // the items after it not taken
    }
}

}  // namespace
