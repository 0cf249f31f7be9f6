/*
 * Turns a table of train runs into one row of results per run. The command line is checked into a
 * request, which leads either to joining the results of parts or to running a study. A study is
 * parsed, its header checked, then varied and sharded before its rows run in threads. Each row's
 * cells become run's own arguments, so run's rules decide what is valid. Workers fill a vector of
 * outcomes by row index, and a callback that takes the rows in order counts, reports and writes
 * them. The output is opened before the first run and committed only if writing succeeded.
 */
#include "cli/study_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/run_command.h"
#include "files/output_file.h"
#include "mover/mover.h"
#include "mover/text_file.h"
#include "options/options.h"
#include "run/study.h"
#include "text/utf8.h"

namespace {

const char* const Program = "rolvega-cli study";

const char* const StudyDescription =
    "Run every row of a study, each as rolvega-cli run runs it, in threads of one process, and write one\n"
    "row of results per run in the study's order, whatever the number of jobs.\n"
    "\n"
    "The study is CSV: a header of column names, then one run per row. The column files holds the\n"
    "train's characteristics files, front first, separated by blanks (N*FILE is N of that file: loco.chk\n"
    "30*wagon.chk); every other column is one of run's options by its name without the dashes (route,\n"
    "target-speed, distance, stop, driving, dt, ...), its cell the option's value. An empty cell leaves\n"
    "the option out; a cell of an option given once per value (stop, supplement) holds every value,\n"
    "separated by semicolons (3000:45; 7000); a cell of an option without a value (no-rotating-masses)\n"
    "is yes or no. Quote a cell that holds a comma (\"a,b\"); lines starting with # are skipped.\n"
    "--vary NAME=V1,V2,... runs each row once per value of that column (added when the study has none);\n"
    "several --vary make their grid, the first the slowest.\n"
    "\n"
    "The results have the columns run (the row's number in the study, or in the grid), the study's\n"
    "columns as written, end, end_message and the summary's figures: time_s, distance_m, route_time_s,\n"
    "top_speed_kmh, train_mass_kg, energy_drawn_kwh and its parts (traction, starting resistors, copper,\n"
    "other motor losses), max_coupler_tension_n, max_coupler_compression_n, stops_made and, driven to a\n"
    "plan (economical, linear), stops_on_time, each as rolvega-cli run --summary-json gives it. A row\n"
    "that cannot run (a wrong cell, a file that does not load) is reported on standard error with its\n"
    "line and column and has the end error; the other rows still run.\n"
    "\n"
    "--shard K/N runs the K-th of N interleaved parts (rows K, K+N, K+2N ...), each row with its number;\n"
    "study --merge PART... -o results.csv joins the parts into the file the whole study gives.\n"
    "\n"
    "Exit status: 0 when every run completed and the results were written, 1 when a row could not run or\n"
    "the results could not be written, 2 for a wrong command line, 3 when a run did not complete (as run's\n"
    "status 3); the results are written in every case.";

// Writes the bytes as they are, so a percent sign in a file name or message is not taken for a
// format. The result of fwrite is not looked at here.
void Print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The table is built at the first call and then shared. Parsing and the help text both read it, so
// an option added here appears in both.
const std::vector<OptionSpec>& StudyOptions() {
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        {.Long = "output", .Short = 'o', .ValueName = "file", .Help = "Write the results to <file> (- standard output)."},
        {.Long = "vary",
         .ValueName = "name=v1,v2,...",
         .Help = "Run each row once per value of the column; give it once per column.",
         .Repeatable = true},
        {.Long = "jobs",
         .ValueName = "n",
         .Help = "Runs at once, each in a thread of its own (default: one per core)."},
        {.Long = "shard", .ValueName = "k/n", .Help = "Run only the K-th of N interleaved parts of the study."},
        {.Long = "merge", .Help = "Join the results of a study's parts, the operands, into the whole study's."},
        {.Long = "format", .ValueName = "csv|json", .Default = "csv", .Help = "How the results are written."},
    };
    return table;
}

const OperandHelp StudyOperands[] = {{"STUDY.csv", "The study; with --merge, the parts' results."}};

// The one column that is not an option of run, and so has to be picked out before RunOptionOf is
// asked about a name.
constexpr const char* FilesColumn = "files";
constexpr unsigned MostJobs = 1024;

// Filled by CheckStudyLine. With Merge only Inputs and Output count; the other fields keep their
// defaults.
struct StudyRequest {
    std::vector<std::string> Inputs;  ///< the study, or the parts to merge
    std::string Output;
    std::vector<StudyVary> Varies;
    unsigned Jobs = 1;
    // K and N in that order, K counted from 1; empty runs the whole study.
    std::optional<std::pair<std::size_t, std::size_t>> Shard;
    bool Merge = false;
    bool Json = false;
};

// An empty result means the column is accepted. Header names and --vary names both pass through
// here, so a column added by --vary obeys the same rules as one in the file.
std::string CheckColumn(const std::string& name) {
    if (name == FilesColumn) return {};
    switch (RunOptionOf(name)) {
        case RunOptionKind::Value:
        case RunOptionKind::Repeatable:
        case RunOptionKind::Flag: return {};
        case RunOptionKind::Output:
            return "the column '" + ShownText(name) + "' is an output of run: a study writes its results alone";
        case RunOptionKind::None: break;
    }
    return "the column '" + ShownText(name) + "' is neither files nor an option of run (rolvega-cli run --help)";
}

// Returns what is wrong, or an empty string. After a problem the request is only partly filled and
// must not be used.
std::string CheckStudyLine(const ParsedOptions& parsed, StudyRequest& request) {
    request.Inputs = parsed.Operands;
    request.Merge = parsed.Has("merge");
    const OptionValue output = parsed.Get("output");
    if (!output.Given || output.Text.empty()) return "study needs -o <results.csv>";
    request.Output = output.Text;
    // The option table gives csv as the default, so the text can be compared whether or not the
    // option was given.
    const OptionValue format = parsed.Get("format");
    if (format.Text != "csv" && format.Text != "json") return "--format is csv or json, not '" + format.Text + "'";
    request.Json = format.Text == "json";
    if (request.Merge) {
        if (request.Inputs.empty()) return "study --merge needs the parts' results";
        // For the format it is Given that counts, not the value: even --format csv is refused with
        // --merge.
        if (parsed.Has("vary") || parsed.Has("jobs") || parsed.Has("shard") || format.Given) {
            return "study --merge takes only the parts and -o: they were run with their --vary and --shard";
        }
        return {};
    }
    if (request.Inputs.size() != 1) {
        return "study takes one study file, not " + std::to_string(request.Inputs.size()) +
               " (--merge joins several parts)";
    }
    for (const std::string& text : parsed.Values("vary")) {
        std::optional<StudyVary> vary = ParseStudyVary(text);
        if (!vary) return "--vary needs NAME=V1,V2,... with no empty value, not '" + text + "'";
        if (const std::string problem = CheckColumn(vary->Name); !problem.empty()) return "--vary: " + problem;
        // A name given twice would vary the same column twice over, so it is refused before the
        // request holds it.
        for (const StudyVary& earlier : request.Varies) {
            if (earlier.Name == vary->Name) return "--vary names '" + vary->Name + "' twice: give its values once";
        }
        request.Varies.push_back(std::move(*vary));
    }
    // hardware_concurrency may return 0 when the number of cores is not known; at least one job is
    // needed.
    request.Jobs = std::max(1u, std::thread::hardware_concurrency());
    if (const OptionValue jobs = parsed.Get("jobs"); jobs.Given) {
        const std::optional<double> n = PositiveNumber(jobs.Text);
        // The floor test refuses fractions: 2.5 differs from its floor 2. 1024 is accepted and
        // 1025 is not, so the number is known to be whole and small before it is converted to
        // unsigned.
        if (!n || *n != std::floor(*n) || *n > MostJobs) {
            return "--jobs needs a whole number from 1 to " + std::to_string(MostJobs) + ", not '" + jobs.Text + "'";
        }
        request.Jobs = TruncateToInt<unsigned>(*n);
    }
    if (const OptionValue shard = parsed.Get("shard"); shard.Given) {
        request.Shard = ParseShard(shard.Text);
        if (!request.Shard) return "--shard needs K/N with 1 <= K <= N (e.g. 2/4), not '" + shard.Text + "'";
        // Tested only after the shard has been parsed, so a malformed K/N is reported before the
        // clash of formats.
        if (request.Json) return "--shard writes CSV, which --merge joins: leave out --format json";
    }
    return {};
}

// Where a cell is, for a message: its line and column, or the --vary that gave it.
std::string CellPlace(const Study& study, const StudyRow& row, std::size_t c) {
    const std::string line = ShownText(study.FileName) + ":" + std::to_string(row.Line);
    // Column 0 marks a cell that has no place in the file because --vary gave it. Such a cell
    // reads "study.csv:5: --vary dt", while one from the file reads "study.csv:5:12".
    if (row.Columns[c] == 0) return line + ": --vary " + ShownText(study.Names[c]);
    return line + ":" + std::to_string(row.Columns[c]);
}

// The words of a cell, separated by blanks.
std::vector<std::string> Words(const std::string& cell) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        // Skipping the blanks first means that runs of blanks, and blanks at either end, give no
        // empty words. An empty or blank cell gives an empty list.
        at = cell.find_first_not_of(" \t", at);
        if (at == std::string::npos) return words;
        // For the last word the search finds no blank and returns npos, which min turns into the
        // cell's end.
        const std::size_t end = std::min(cell.find_first_of(" \t", at), cell.size());
        words.push_back(cell.substr(at, end - at));
        at = end;
    }
}

// The values of a cell of an option given once per value (stop, supplement),
// separated by semicolons, each trimmed.
std::vector<std::string> Values(const std::string& cell) {
    std::vector<std::string> values;
    std::size_t at = 0;
    // In "3000:45; 7000" the first round ends at 7 and takes "3000:45"; the second starts at 8,
    // skips the blank and takes "7000" from 9 to 12. The next start is 14, past the size of 13,
    // which ends the loop.
    while (at <= cell.size()) {
        const std::size_t end = std::min(cell.find(';', at), cell.size());
        const std::size_t first = cell.find_first_not_of(" \t", at);
        // The search for a first character does not stop at the semicolon, so for a blank value it
        // lands in a later one. Requiring it before end drops blank values, and also keeps end - 1
        // from wrapping below zero.
        if (first != std::string::npos && first < end) {
            const std::size_t last = cell.find_last_not_of(" \t", end - 1);
            values.push_back(cell.substr(first, last - first + 1));
        }
        at = end + 1;
    }
    return values;
}

// The train's files of a files cell, N*FILE repeated; false with the reason.
bool TrainFiles(const std::string& cell, std::vector<std::string>& files, std::string& problem) {
    for (const std::string& word : Words(cell)) {
        const std::size_t star = word.find('*');
        const std::string count = star == std::string::npos ? std::string() : word.substr(0, star);
        // The star is a repeat sign only after one or more digits. A word such as "a*b.chk" or
        // "*b.chk" is taken whole as a file name.
        const bool repeated = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos;
        if (!repeated) {
            files.push_back(word);
            continue;
        }
        const std::optional<double> n = PositiveNumber(count);
        // Checked before the copies are made, so a huge N cannot fill memory. The last test
        // refuses "30*", which names no file.
        if (!n || *n > static_cast<double>(MaxTrainLength) || star + 1 == word.size()) {
            problem = "N*FILE needs N from 1 to " + std::to_string(MaxTrainLength) + " and a file, not '" +
                      ShownText(word) + "'";
            return false;
        }
        // The copies go in where the word stands, which keeps the train's order: "loco.chk
        // 30*wagon.chk" gives the locomotive's file and then 30 times the wagon's.
        files.insert(files.end(), TruncateToInt<std::size_t>(*n), word.substr(star + 1));
    }
    if (files.empty()) problem = "no train: the files cell names no characteristics file";
    return !files.empty();
}

// run's arguments for a row, each cell checked where it is; false with the
// problem and its place when the row cannot run.
bool RowArguments(const Study& study, const StudyRow& row, std::vector<std::string>& arguments, std::string& place,
                  std::string& error) {
    // The row's line serves until a problem can be tied to a column. It stays so on success, when
    // RunRow uses it for the messages of the run itself.
    place = ShownText(study.FileName) + ":" + std::to_string(row.Line);
    // A row that already carries a problem ends here, before its cells are read.
    if (!row.Problem.empty()) {
        place += ":" + std::to_string(row.ProblemColumn);
        error = row.Problem;
        return false;
    }
    std::vector<std::string> files;
    // The number of columns, which is no valid index, means that no files column has been met.
    std::size_t filesColumn = study.Names.size();
    std::vector<std::pair<std::size_t, std::vector<std::string>>> cells;  // column → its arguments
    for (std::size_t c = 0; c < study.Names.size(); ++c) {
        const std::string& name = study.Names[c];
        const std::string& cell = row.Cells[c];
        if (name == FilesColumn) {
            filesColumn = c;
            std::string problem;
            if (!TrainFiles(cell, files, problem)) {
                place = CellPlace(study, row, c);
                error = problem;
                return false;
            }
            // The files are kept apart because they have to follow the options. This branch also
            // comes before the test for empty cells, so an empty files cell is an error, not an
            // omission.
            continue;
        }
        if (cell.empty()) continue;
        std::vector<std::string> given;
        switch (RunOptionOf(name)) {
            case RunOptionKind::Flag:
                if (cell != "yes" && cell != "no") {
                    place = CellPlace(study, row, c);
                    error = name + " is yes or no, not '" + ShownText(cell) + "'";
                    return false;
                }
                // A "no" adds no argument, the same as an empty cell.
                if (cell == "yes") given.push_back("--" + name);
                break;
            case RunOptionKind::Repeatable:
                for (const std::string& value : Values(cell)) given.push_back("--" + name + "=" + value);
                break;
            // Name and value form one argument joined by "=", so a value with blanks in it stays
            // whole.
            default: given.push_back("--" + name + "=" + cell); break;
        }
        // Standard input can be read through only once, while many rows, running at the same time,
        // could name it.
        if (name == "route" && cell == RouteFromStandardInput) {
            place = CellPlace(study, row, c);
            error = "a study's route is a file, not standard input";
            return false;
        }
        // Copied first and moved after: cells keeps each column's arguments for the search below
        // if the whole line is refused.
        arguments.insert(arguments.end(), given.begin(), given.end());
        cells.emplace_back(c, std::move(given));
    }
    if (filesColumn == study.Names.size()) {
        error = "the study has no files column";
        return false;
    }
    // Ends the options, so that a file name starting with a dash is still taken as a file.
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), files.begin(), files.end());
    // The cells together, as run checks its command line; what is wrong is
    // told at the first cell that run refuses on its own in the same words.
    error = CheckRunArguments(arguments);
    if (error.empty()) return true;
    // Tries each cell by itself. If none gives the same words, for instance when two cells are
    // each right but clash, the place stays the row's line.
    for (const auto& [c, given] : cells) {
        std::vector<std::string> alone = given;
        alone.emplace_back("--");
        // An operand is needed, or the lack of a file could be the complaint. The check comes
        // before loading, so no such file has to exist.
        alone.emplace_back("vehicle.chk");
        if (CheckRunArguments(alone) != error) continue;
        place = CellPlace(study, row, c);
        break;
    }
    return false;
}

// A line of run's messages without the program's name.
std::string_view WithoutProgram(std::string_view line) {
    constexpr std::string_view prefix = "rolvega-cli: ";
    if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    return line;
}

// run's messages as the row's: each line after the row's place, as an
// error unless it says its own (a file that did not load: "FILE:LINE: error: ...").
std::string RowMessages(const std::string& place, const std::string& messages) {
    std::string out;
    std::size_t at = 0;
    while (at < messages.size()) {
        // A last line without a line end is still taken, up to the end of the text.
        const std::size_t end = std::min(messages.find('\n', at), messages.size());
        const std::string_view line = WithoutProgram(std::string_view(messages).substr(at, end - at));
        // At place "study.csv:5", "rolvega-cli: no train" becomes "study.csv:5: error: no train",
        // while "loco.chk:3: error: bad" becomes "study.csv:5: loco.chk:3: error: bad", without a
        // second "error:".
        out += place + (line.find(": error: ") == std::string_view::npos ? ": error: " : ": ");
        out += line;
        out += '\n';
        at = end + 1;
    }
    return out;
}

// What became of one row.
struct RowOutcome {
    StudyResult Result;
    std::string Messages;  ///< for standard error, with line ends
    int Status = ExitOk;   ///< as run's
};

// Called from the worker threads: it reads the shared study and changes only its own locals. A row
// whose cells are wrong gives an ordinary outcome with ExitFailure, so the others go on.
RowOutcome RunRow(const Study& study, const StudyRow& row) {
    RowOutcome outcome;
    std::vector<std::string> arguments;
    std::string place;
    std::string error;
    if (!RowArguments(study, row, arguments, place, error)) {
        outcome.Status = ExitFailure;
        outcome.Messages = place + ": error: " + error + "\n";
        outcome.Result.Error = error;
        return outcome;
    }
    RunOutcome run = RunWithoutOutputs(arguments);
    outcome.Status = run.Status;
    outcome.Result.Summary = std::move(run.Summary);
    if (!run.Error.empty()) {
        outcome.Messages = RowMessages(place, run.Error);
        // The result row gets just the first line, while standard error gets them all. The view
        // points into the temporary made by substr, which lives until the assignment has copied
        // it.
        outcome.Result.Error = WithoutProgram(run.Error.substr(0, run.Error.find('\n')));
    } else if (outcome.Result.Summary && run.Status != ExitOk) {
        // A run that stopped short still keeps its summary for the results. The message leaves out
        // "error:" and Result.Error stays empty, which sets it apart from a row that could not
        // run.
        outcome.Messages = place + ": the run did not complete: " + outcome.Result.Summary->EndMessage + "\n";
    }
    return outcome;
}

// The progress of a study on a terminal, at most four times a second.
class StudyProgress {
public:
    explicit StudyProgress(std::size_t runs)
        : shown_(::isatty(STDERR_FILENO) == 1), runs_(runs), start_(std::chrono::steady_clock::now()),
          last_(start_) {}
    void Show(std::size_t ended, std::size_t failed) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        // The final count is drawn whatever the time. As last_ starts at the start time, a study
        // shows nothing in its first quarter of a second unless it ends there.
        if (ended < runs_ && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
        char clock[32];
        // Minutes and two-digit seconds: 125 seconds read 2:05. Minutes go on past 59.
        std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
        // The carriage return goes back to the line's start and the escape sequence erases what a
        // longer earlier line left behind.
        Print(stderr, "\rstudy: " + std::to_string(ended) + " of " + std::to_string(runs_) + " runs ended, " +
                          std::to_string(failed) + " failed, " + clock + "\033[K");
        std::fflush(stderr);
        drawn_ = true;
    }
    // Before a message: the line goes, and comes back with the next Show.
    void Clear() {
        // Tied to drawn_, so no escape sequence reaches standard error when it is a file or a
        // pipe.
        if (drawn_) Print(stderr, "\r\033[K");
        drawn_ = false;
    }
    // Takes the line away on every way out of the scope, an exception included.
    ~StudyProgress() { Clear(); }
    StudyProgress(const StudyProgress&) = delete;
    StudyProgress& operator=(const StudyProgress&) = delete;

private:
    bool shown_;
    bool drawn_ = false;
    std::size_t runs_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

// The files a study's runs read: no output may be written over them.
std::vector<std::string> StudyInputs(const Study& study) {
    std::vector<std::string> inputs{study.FileName};
    for (const StudyRow& row : study.Rows) {
        for (std::size_t c = 0; c < study.Names.size(); ++c) {
            if (study.Names[c] == "route" && !row.Cells[c].empty()) inputs.push_back(row.Cells[c]);
            if (study.Names[c] != FilesColumn) continue;
            std::vector<std::string> files;
            std::string problem;
            // A wrong files cell adds nothing here and is not reported; RunRow meets the same
            // problem again and reports it for its row.
            if (TrainFiles(row.Cells[c], files, problem)) inputs.insert(inputs.end(), files.begin(), files.end());
        }
    }
    // unique removes only neighbours, hence the sort. The 30 copies from "30*wagon.chk" shrink to
    // one name.
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    return inputs;
}

int PerformMerge(const StudyRequest& request) {
    std::vector<std::string> parts;
    for (const std::string& name : request.Inputs) {
        std::string text;
        std::string failure;
        // The parts are read whole before the output is written, and a part that cannot be read
        // ends the merge. Texts and names share their order, which MergeStudyParts is given side
        // by side.
        if (!ReadInputFile(name, "part of a study's results", text, failure)) {
            Print(stderr, "rolvega-cli: cannot open " + ShownText(name) + ": " + failure + "\n");
            return ExitFailure;
        }
        parts.push_back(std::move(text));
    }
    std::string merged;
    std::string error;
    if (!MergeStudyParts(parts, request.Inputs, merged, error)) {
        Print(stderr, "rolvega-cli: " + error + "\n");
        return ExitFailure;
    }
    if (!WriteOutputFile(request.Output, merged, request.Inputs, error)) {
        Print(stderr, "rolvega-cli: " + error + "\n");
        return ExitFailure;
    }
    return ExitOk;
}

int PerformStudy(const StudyRequest& request) {
    const std::string& file = request.Inputs.front();
    std::string text;
    std::string failure;
    if (!ReadInputFile(file, "study", text, failure)) {
        Print(stderr, "rolvega-cli: cannot open " + ShownText(file) + ": " + failure + "\n");
        return ExitFailure;
    }
    Study study;
    std::string error;
    if (!ParseStudy(text, file, study, error)) {
        Print(stderr, error + "\n");
        return ExitFailure;
    }
    // A wrong column would spoil each row, so it stops the study before the output is opened; a
    // wrong cell costs only its own row.
    for (std::size_t c = 0; c < study.Names.size(); ++c) {
        if (const std::string problem = CheckColumn(study.Names[c]); !problem.empty()) {
            Print(stderr, ShownText(file) + ":" + std::to_string(study.HeaderLine) + ":" +
                              std::to_string(study.NameColumns[c]) + ": error: " + problem + "\n");
            return ExitFailure;
        }
    }
    // Varied first, so that the shard picks from the grid. Three rows with two values make six,
    // and shard 2/4 runs rows 2 and 6. The other order would split the study before the grid
    // exists.
    VaryStudy(study, request.Varies);
    if (request.Shard) ShardStudy(study, request.Shard->first, request.Shard->second);

    OutputFile out;
    // Opened before the runs, so an output that cannot be written is found before time is spent on
    // them. The inputs are gathered after varying and sharding and so include routes and files
    // given by --vary.
    if (!out.Open(request.Output, StudyInputs(study), error)) {
        Print(stderr, "rolvega-cli: " + error + "\n");
        return ExitFailure;
    }
    bool written = request.Json || out.Write(StudyCsvHeader(study), error);
    // Sized once, so each worker can assign its own element while others do the same; growing the
    // vector during the runs would move the elements under them.
    std::vector<RowOutcome> outcomes(study.Rows.size());
    std::vector<StudyResult> kept;  // JSON: every result until the end
    std::size_t failed = 0;
    std::size_t incomplete = 0;
    // The count of ended runs as last told by the third callback, kept for the second one, which
    // redraws the progress line without being given it.
    std::size_t reported = 0;
    StudyProgress progress(study.Rows.size());
    // The second callback appends results and so depends on rising row numbers. It shares the
    // counters and the progress line with the third without a lock here, so the two must not run
    // at the same time.
    RunInOrder(
        study.Rows.size(), request.Jobs,
        [&](std::size_t i) {
            try {
                outcomes[i] = RunRow(study, study.Rows[i]);
            } catch (const std::exception& e) {
                // Out of memory, say: this row failed, the others still run.
                const StudyRow& row = study.Rows[i];
                outcomes[i].Status = ExitFailure;
                outcomes[i].Result.Error = std::string("the run failed: ") + e.what();
                outcomes[i].Messages = ShownText(study.FileName) + ":" + std::to_string(row.Line) +
                                       ": error: " + outcomes[i].Result.Error + "\n";
            }
        },
        [&](std::size_t i) {
            RowOutcome& row = outcomes[i];
            if (row.Status == ExitIncomplete) {
                ++incomplete;
            } else if (row.Status != ExitOk) {
                // Whatever is neither done nor incomplete counts as failed, so run's status 2,
                // wrong options for this train, lands here too.
                ++failed;
            }
            if (!row.Messages.empty()) {
                progress.Clear();
                Print(stderr, row.Messages);
            }
            if (request.Json) {
                kept.push_back(std::move(row.Result));
            } else if (written) {
                // After a failed write the later rows still run and report, but are not written.
                // That also leaves error holding the first reason until it is printed at the end.
                written = out.Write(StudyCsvRow(study.Rows[i], row.Result), error);
            }
            // Lets go of the row's texts and summary now, so a long CSV study does not hold them
            // all until its end.
            row = RowOutcome{};
            progress.Show(reported, failed);
        },
        [&](std::size_t ended) {
            reported = ended;
            progress.Show(ended, failed);
        });
    progress.Clear();
    if (written && request.Json) written = out.Write(StudyJson(study, kept), error);
    // Reached only if the header and all rows were written; after a failure the output is left
    // uncommitted.
    if (written) written = out.Commit(error);
    const std::size_t runs = study.Rows.size();
    // With the results on standard output, the count goes to standard error so that it does not
    // end up among them.
    std::FILE* report = IsStandardOutput(request.Output) ? stderr : stdout;
    // Of 10 runs with 2 failed and 1 incomplete, 7 are reported as completed.
    Print(report, std::to_string(runs) + (runs == 1 ? " run: " : " runs: ") +
                      std::to_string(runs - failed - incomplete) + " completed, " + std::to_string(incomplete) +
                      " did not complete, " + std::to_string(failed) + " could not run\n");
    if (!written) {
        Print(stderr, "rolvega-cli: " + error + "\n");
        return ExitFailure;
    }
    // Buffered output may fail only when it is flushed, so this is where a full disk or closed
    // pipe can still change the exit status.
    if (std::fflush(stdout) != 0) return ExitFailure;
    // A row that could not run outweighs one that did not complete: with both, the status is 1,
    // not 3.
    if (failed > 0) return ExitFailure;
    return incomplete > 0 ? ExitIncomplete : ExitOk;
}

}  // namespace

bool IsStudyCommand(std::span<const std::string> arguments) {
    return !arguments.empty() && arguments[0] == "study";
}

int RunStudyCommand(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    std::string error;
    if (!ParseOptions(StudyOptions(), arguments, parsed, error)) return UsageError(Program, error);
    // Answered before CheckStudyLine, which would otherwise refuse --help for lacking -o and a
    // study.
    if (parsed.Has("help")) {
        return PrintInformation(HelpText("rolvega-cli study [options] STUDY.csv -o results.csv", StudyDescription,
                                         StudyOptions(), StudyOperands));
    }
    StudyRequest request;
    if (const std::string problem = CheckStudyLine(parsed, request); !problem.empty()) {
        return UsageError(Program, problem);
    }
    return request.Merge ? PerformMerge(request) : PerformStudy(request);
}
