// A study: its table read, varied and cut into parts, its runs spread over
// threads and gathered in order, its results written and merged.
#include "run/study.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "run/results.h"
#include "run/timetable.h"
#include "text/json.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace {

// A field of a line and the 1-based column it starts at.
struct Field {
    std::string Text;
    // Counted in bytes of the line, blanks before the field left out.
    std::size_t Column = 0;
};

// AppendField quotes on the same test by which SplitLine trims, so a change to what counts as
// blank must serve both.
bool Blank(char c) { return c == ' ' || c == '\t'; }

// The fields of one line of CSV. False with the problem and its column when
// a quote is not closed or text follows a closing quote.
bool SplitLine(std::string_view line, std::vector<Field>& fields, std::string& problem, std::size_t& column) {
    // After a failure the fields split before the problem are still in here, so the caller clears
    // them if it goes on with the line.
    fields.clear();
    std::size_t at = 0;
    // One pass per field. "a," gives two: "a" at column 1, then an empty one at column 3.
    while (true) {
        while (at < line.size() && Blank(line[at])) ++at;
        Field field;
        field.Column = at + 1;
        // A quote opens a quoted field only as its first character after blanks; further in, as in
        // a"b, it is plain text.
        if (at < line.size() && line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                if (line[at] != '"') {
                    field.Text += line[at++];
                } else if (at + 1 < line.size() && line[at + 1] == '"') {
                    // A doubled quote stands for one: "a""b" in quotes reads as a"b. The test for
                    // it comes before the closing case, which would otherwise end the field there.
                    field.Text += '"';
                    at += 2;
                } else {
                    ++at;
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                problem = "the quote opened here is not closed on its line";
                column = field.Column;
                return false;
            }
            while (at < line.size() && Blank(line[at])) ++at;
            if (at < line.size() && line[at] != ',') {
                problem = "text after the closing quote of a field";
                column = at + 1;
                return false;
            }
        } else {
            // Without a further comma find gives npos, which min turns into the end of the line.
            const std::size_t end = std::min(line.find(',', at), line.size());
            std::size_t last = end;
            while (last > at && Blank(line[last - 1])) --last;
            field.Text = std::string(line.substr(at, last - at));
            at = end;
        }
        fields.push_back(std::move(field));
        // Tested before the comma is stepped over: a line that ends just after a comma still owes
        // one empty field, a line that ends without one does not.
        if (at >= line.size()) return true;
        ++at;  // the comma
    }
}

// The lines of a text: CR LF, a bare LF and a bare CR each end one.
std::vector<std::string_view> Lines(std::string_view text) {
    // Views into text, good only while the caller's text lives. As lines are cut before fields are
    // split, a quoted field cannot run over a line end.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        lines.push_back(text.substr(at, end - at));
        // CR LF is passed as one end, or each such line would be followed by an empty one and the
        // line numbers in messages would double. For "a\r\nb" end is 1 and the next line starts at
        // 3.
        at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return lines;
}

bool Skipped(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

std::string Place(const std::string& fileName, std::size_t line, std::size_t column) {
    return ShownText(fileName) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// A field of the results as CSV: as it is, or quoted where it would not read back so.
void AppendField(std::string& out, std::string_view text) {
    // Blanks at either end need quotes because SplitLine trims an unquoted field: " a" written
    // bare would come back as "a".
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (Blank(text.front()) || Blank(text.back())));
    if (!quoted) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The figures of a summary the results give, in their order; none where the
// run has none (no coupler, the route's length not run).
struct Figure {
    // Goes into the CSV header without AppendField, so it must hold no comma, quote or line break.
    const char* Name;
    // A plain function pointer, so the lambdas in the table can capture nothing and must return
    // exactly this optional type.
    std::optional<double> (*Of)(const RunSummary& s);
};

std::optional<double> Peak(const std::optional<CouplerPeak>& peak) {
    return peak ? std::optional<double>(peak->ForceN) : std::nullopt;
}

// Driven to a plan: the stops made that the train reached no later than
// PlanToleranceS after their planned arrival; none for a run without a plan.
std::optional<double> StopsOnTime(const RunSummary& s) {
    // None_of is true for an empty list too, so a run that made no stop gives no figure rather
    // than 0.
    if (std::none_of(s.Stops.begin(), s.Stops.end(), [](const StopRecord& stop) { return stop.PlannedArrivalS; })) {
        return std::nullopt;
    }
    return static_cast<double>(std::count_if(s.Stops.begin(), s.Stops.end(), [](const StopRecord& stop) {
        return stop.PlannedArrivalS && stop.ArrivalS <= *stop.PlannedArrivalS + PlanToleranceS;
    }));
}

// StudyCsvHeader, StudyCsvRow and StudyJson all walk this table, which keeps names and values in
// step. Adding or moving an entry changes the CSV header, and MergeStudyParts then refuses to join
// new parts with older ones.
const Figure Figures[] = {
    {"time_s", [](const RunSummary& s) -> std::optional<double> { return s.TimeS; }},
    {"distance_m", [](const RunSummary& s) -> std::optional<double> { return s.DistanceM; }},
    {"route_time_s", [](const RunSummary& s) { return s.RouteTimeS; }},
    {"top_speed_kmh", [](const RunSummary& s) -> std::optional<double> { return s.TopSpeedKmh; }},
    {"train_mass_kg", [](const RunSummary& s) -> std::optional<double> { return s.TrainMassKg; }},
    {"energy_drawn_kwh", [](const RunSummary& s) -> std::optional<double> { return s.Energy.DrawnKWh; }},
    {"energy_traction_kwh", [](const RunSummary& s) -> std::optional<double> { return s.Energy.TractionKWh; }},
    {"energy_starting_resistors_kwh",
     [](const RunSummary& s) -> std::optional<double> { return s.Energy.ResistorsKWh; }},
    {"energy_copper_kwh", [](const RunSummary& s) -> std::optional<double> { return s.Energy.CopperKWh; }},
    {"energy_other_motor_losses_kwh", [](const RunSummary& s) -> std::optional<double> { return s.Energy.RestKWh; }},
    {"max_coupler_tension_n", [](const RunSummary& s) { return Peak(s.MaxTension); }},
    {"max_coupler_compression_n", [](const RunSummary& s) { return Peak(s.MaxCompression); }},
    {"stops_made", [](const RunSummary& s) -> std::optional<double> { return static_cast<double>(s.Stops.size()); }},
    {"stops_on_time", [](const RunSummary& s) { return StopsOnTime(s); }},
};

// The word of a row that could not run.
constexpr const char* ErrorEnd = "error";

// Whole numbers of a shard and a run index: digits only.
std::optional<std::size_t> WholeNumber(std::string_view text) {
    std::size_t value = 0;
    if (text.empty() || text.front() == '+') return std::nullopt;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer rules out text after the digits, as in "3x"; the error code covers a number
    // too large for size_t. A minus sign fails as well, since from_chars takes none for an
    // unsigned type.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool ParseStudy(std::string_view text, const std::string& fileName, Study& study, std::string& error) {
    // Clears what an earlier parse left. Text and fileName must not refer to strings inside study,
    // as they are read after this.
    study = Study{};
    study.FileName = fileName;
    // Left in, the mark would become part of the first column's name and shift the columns on that
    // line by three.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::vector<std::string_view> lines = Lines(text);
    std::size_t n = 0;
    while (n < lines.size() && Skipped(lines[n])) ++n;
    if (n == lines.size()) {
        error = ShownText(fileName) + ": the study has no header (files, route and the options of run as columns)";
        return false;
    }
    std::vector<Field> fields;
    std::string problem;
    std::size_t column = 0;
    if (!SplitLine(lines[n], fields, problem, column)) {
        error = Place(fileName, n + 1, column) + problem;
        return false;
    }
    for (const Field& field : fields) {
        // A comma at the end of the header lands here too: "files,route," has an empty third name
        // at column 13.
        if (field.Text.empty()) {
            error = Place(fileName, n + 1, field.Column) + "a column without a name";
            return false;
        }
        // The comparison is exact, so names that differ in case are two columns. VaryStudy finds
        // its column by name and relies on there being one match.
        if (std::find(study.Names.begin(), study.Names.end(), field.Text) != study.Names.end()) {
            error = Place(fileName, n + 1, field.Column) + "the column '" + ShownText(field.Text) + "' is named twice";
            return false;
        }
        study.Names.push_back(field.Text);
        study.NameColumns.push_back(field.Column);
    }
    study.HeaderLine = n + 1;
    for (++n; n < lines.size(); ++n) {
        if (Skipped(lines[n])) continue;
        StudyRow row;
        // Counts the rows kept, not lines: comments and blank lines take no number, a row with a
        // Problem does.
        row.Index = study.Rows.size() + 1;
        row.Line = n + 1;
        if (!SplitLine(lines[n], fields, row.Problem, row.ProblemColumn)) {
            // Drops the fields split before the problem, so the row gets empty cells rather than a
            // part of its values.
            fields.clear();
        } else if (fields.size() != study.Names.size()) {
            row.Problem = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                          ", the header has " + std::to_string(study.Names.size());
            // Points at the first field too many, or just past the line's end when some are
            // missing: under a header of three names, "a,b" is reported at column 4.
            row.ProblemColumn =
                fields.size() > study.Names.size() ? fields[study.Names.size()].Column : lines[n].size() + 1;
        }
        for (Field& field : fields) {
            row.Cells.push_back(std::move(field.Text));
            row.Columns.push_back(field.Column);
        }
        // Gives the row one cell per column name whatever its line held, extra ones cut and
        // missing ones empty. VaryStudy and StudyJson index the cells by column without a check.
        row.Cells.resize(study.Names.size());
        row.Columns.resize(study.Names.size());
        study.Rows.push_back(std::move(row));
    }
    if (study.Rows.empty()) {
        error = ShownText(fileName) + ": the study has no row: give one run per row below the header";
        return false;
    }
    return true;
}

std::optional<StudyVary> ParseStudyVary(std::string_view text) {
    // The first '=' splits, so a value may contain others. The name is taken as it stands, while
    // blanks around the values are trimmed.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    StudyVary vary;
    vary.Name = std::string(text.substr(0, equals));
    std::string_view values = text.substr(equals + 1);
    while (true) {
        // For "80,100" comma is 2, then 3, the size of the rest, which marks the last value. There
        // is no quoting here, so a value cannot contain a comma.
        const std::size_t comma = std::min(values.find(','), values.size());
        std::string_view value = values.substr(0, comma);
        while (!value.empty() && Blank(value.front())) value.remove_prefix(1);
        while (!value.empty() && Blank(value.back())) value.remove_suffix(1);
        if (value.empty()) return std::nullopt;
        vary.Values.emplace_back(value);
        // Must come before the prefix is removed: there is no comma to step over after the last
        // value.
        if (comma == values.size()) break;
        values.remove_prefix(comma + 1);
    }
    return vary;
}

// Needs at least one value in each vary, as ParseStudyVary ensures: the first value is read before
// the count is looked at.
void VaryStudy(Study& study, const std::vector<StudyVary>& varies) {
    if (varies.empty()) return;
    std::vector<std::size_t> columns;
    for (const StudyVary& vary : varies) {
        const auto found = std::find(study.Names.begin(), study.Names.end(), vary.Name);
        // For a name not found this is the number of columns so far, which is the index the column
        // added below receives.
        columns.push_back(static_cast<std::size_t>(found - study.Names.begin()));
        if (found != study.Names.end()) continue;
        study.Names.push_back(vary.Name);
        study.NameColumns.push_back(0);
        for (StudyRow& row : study.Rows) {
            row.Cells.emplace_back();
            row.Columns.push_back(0);
        }
    }
    std::vector<StudyRow> grid;
    for (const StudyRow& base : study.Rows) {
        // The value each vary stands at, counted like an odometer. Two varies with 2 and 3 values
        // go 00, 01, 02, 10, 11, 12: six rows for each base row.
        std::vector<std::size_t> at(varies.size(), 0);
        while (true) {
            // The copy keeps the base row's Line and Problem, so a row wrong as CSV yields grid
            // rows that are marked wrong too.
            StudyRow row = base;
            for (std::size_t v = 0; v < varies.size(); ++v) {
                row.Cells[columns[v]] = varies[v].Values[at[v]];
                row.Columns[columns[v]] = 0;
            }
            row.Index = grid.size() + 1;
            grid.push_back(std::move(row));
            // The last vary the fastest, as nested loops.
            std::size_t v = varies.size();
            while (v > 0 && ++at[v - 1] == varies[v - 1].Values.size()) at[--v] = 0;
            // The carry ran past the first vary: the positions are back at zero and this base
            // row's combinations are complete.
            if (v == 0) break;
        }
    }
    study.Rows = std::move(grid);
}

void ShardStudy(Study& study, std::size_t k, std::size_t n) {
    // With k 2 and n 3, rows 2, 5, 8 ... stay. It goes by Index, so it belongs after VaryStudy,
    // which numbers the rows anew. N must not be 0; ParseShard sees to that. With more parts than
    // rows a part may end up with no row.
    std::erase_if(study.Rows, [k, n](const StudyRow& row) { return (row.Index - 1) % n != k - 1; });
}

std::optional<std::pair<std::size_t, std::size_t>> ParseShard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> k = WholeNumber(text.substr(0, slash));
    const std::optional<std::size_t> n = WholeNumber(text.substr(slash + 1));
    // 1 ≤ K ≤ N also keeps N from being 0, by which ShardStudy would divide.
    if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
    return std::pair{*k, *n};
}

// Depends on the column names and the table of figures, not on the rows, so shards of one study
// get the same line, as MergeStudyParts requires.
std::string StudyCsvHeader(const Study& study) {
    std::string header = "run";
    for (const std::string& name : study.Names) {
        header += ',';
        AppendField(header, name);
    }
    header += ",end,end_message";
    for (const Figure& figure : Figures) {
        header += ',';
        header += figure.Name;
    }
    return header + '\n';
}

std::string StudyCsvRow(const StudyRow& row, const StudyResult& result) {
    std::string line;
    AppendWhole(line, static_cast<long long>(row.Index));
    for (const std::string& cell : row.Cells) {
        line += ',';
        AppendField(line, cell);
    }
    line += ',';
    if (!result.Summary) {
        line += ErrorEnd;
        line += ',';
        AppendField(line, result.Error);
        // One comma per figure, each opening an empty field, so an error row has as many fields as
        // the header.
        line.append(std::size(Figures), ',');
        return line + '\n';
    }
    const RunSummary& s = *result.Summary;
    line += RunEndWord(s.End);
    line += ',';
    AppendField(line, s.EndMessage);
    for (const Figure& figure : Figures) {
        line += ',';
        // The comma is already written, so a figure the run lacks leaves an empty field and the
        // later ones stay in their columns.
        if (const std::optional<double> x = figure.Of(s)) AppendShortestReal(line, *x);
    }
    return line + '\n';
}

std::string StudyJson(const Study& study, const std::vector<StudyResult>& results) {
    JsonWriter w;
    w.BeginObject();
    w.BeginArray("runs");
    // Results are matched to rows by position, not by Index, which in a shard has gaps. The
    // shorter of the two lists ends the loop.
    for (std::size_t i = 0; i < study.Rows.size() && i < results.size(); ++i) {
        const StudyRow& row = study.Rows[i];
        const StudyResult& result = results[i];
        w.BeginObject();
        w.Whole("run", static_cast<std::int64_t>(row.Index));
        w.BeginObject("inputs", JsonWriter::Layout::Inline);
        for (std::size_t c = 0; c < study.Names.size(); ++c) w.Text(study.Names[c].c_str(), row.Cells[c]);
        w.EndObject();
        w.Text("end", result.Summary ? RunEndWord(result.Summary->End) : ErrorEnd);
        w.Text("end_message", result.Summary ? result.Summary->EndMessage : result.Error);
        for (const Figure& figure : Figures) {
            const std::optional<double> x = result.Summary ? figure.Of(*result.Summary) : std::nullopt;
            if (x) {
                w.Number(figure.Name, *x);
            } else {
                w.Null(figure.Name);
            }
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Take();
}

bool MergeStudyParts(const std::vector<std::string>& parts, const std::vector<std::string>& names,
                     std::string& merged, std::string& error) {
    std::string header;
    // The lines are views into parts, which must stay unchanged until merged is built. The map's
    // order by index is what sorts the rows.
    std::map<std::size_t, std::pair<std::string_view, std::size_t>> rows;  // index → line, part
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::string_view text = parts[p];
        const std::string name = ShownText(p < names.size() ? names[p] : std::string("part"));
        if (text.empty()) {
            error = name + ": empty: no header and no row (a part that did not run?)";
            return false;
        }
        // Besides showing a part cut short, this ensures that the search for a line end below
        // finds one.
        if (text.back() != '\n') {
            error = name + ": its last line is not whole (a part cut short?)";
            return false;
        }
        std::size_t at = 0;
        std::size_t lineNumber = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            ++lineNumber;
            // The first line of the first part sets the header that the others are held to.
            if (header.empty()) header = line;
            // Skipped wherever it stands, so a part made by joining several files passes with its
            // repeated headers.
            if (line == header) continue;
            if (lineNumber == 1) {
                error = name + ":1: not the header of the other parts' results";
                return false;
            }
            const std::optional<std::size_t> index = WholeNumber(line.substr(0, line.find(',')));
            if (!index || *index == 0) {
                error = name + ":" + std::to_string(lineNumber) + ": a row without its run's number";
                return false;
            }
            // Emplace leaves an existing entry alone, so on a repeated index the iterator leads to
            // the earlier row and the part it came from.
            const auto [it, added] = rows.emplace(*index, std::pair{line, p});
            if (!added) {
                error = "run " + std::to_string(*index) + " is in " + ShownText(names[it->second.second]) + " and " +
                        name + ": give each part once";
                return false;
            }
        }
    }
    if (rows.empty()) {
        error = "the parts have no row";
        return false;
    }
    std::size_t expected = 1;
    for (const auto& [index, row] : rows) {
        // The indices come in rising order from at least 1, so the first mismatch is a gap: with
        // 1, 2 and 4, run 3 is reported.
        if (index != expected) {
            error = "run " + std::to_string(expected) + " is in no part: give every part of the study";
            return false;
        }
        ++expected;
    }
    merged = header + '\n';
    for (const auto& [index, row] : rows) {
        // The lines are copied as they were written, not parsed and formatted again, so no figure
        // can change in the merge.
        merged += row.first;
        merged += '\n';
    }
    return true;
}

void RunInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& done, const std::function<void(std::size_t)>& finished) {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable changed;
    // This and the four variables below are shared with the threads and touched under the mutex
    // once those run.
    std::vector<char> ready(count, 0);
    std::vector<std::exception_ptr> failures(count);
    std::size_t next = 0;         // the next index a thread takes
    std::size_t takeBelow = count;  // no index from here on is taken: one before failed, or the caller stops
    std::size_t ended = 0;
    const auto worker = [&] {
        while (true) {
            std::size_t i = 0;
            {
                const std::lock_guard lock(mutex);
                if (next >= takeBelow) return;
                i = next++;
            }
            std::exception_ptr failure;
            try {
                // Runs without the lock, so items proceed side by side; work must itself be fit
                // for calls from several threads at once.
                work(i);
            } catch (...) {
                // Kept for the calling thread: an exception that left a thread's function would
                // end the program.
                failure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                failures[i] = failure;
                ready[i] = 1;
                ++ended;
                // Indices are taken in rising order, so those below i are already taken and will
                // still end, while none above is started. If 5 fails and then 3, the limit goes
                // from 6 to 4, and the caller, going in order, meets 3 first.
                if (failure) takeBelow = std::min(takeBelow, i + 1);
            }
            changed.notify_all();
        }
    };
    // With 0 or 1 jobs, or a single item, no thread is started and the loop further down does the
    // work.
    const std::size_t wanted = std::min<std::size_t>(jobs, count);
    if (wanted > 1) {
        try {
            for (std::size_t t = 0; t < wanted; ++t) threads.emplace_back(worker);
        } catch (const std::system_error&) {
            // Fewer threads than asked: those started do the work, or this one alone.
        }
    }
    // The threads stop taking work and are joined however this call ends.
    struct Joiner {
        // Declared after what the threads use and before the caller's lock. Destruction runs in
        // reverse: the lock is released first, or taking the mutex here would deadlock, and the
        // shared variables go last, after the join.
        std::vector<std::thread>& Threads;
        std::mutex& Mutex;
        std::size_t& TakeBelow;
        ~Joiner() {
            {
                const std::lock_guard lock(Mutex);
                // Next is then at or past the limit, so a thread ends after the item it is on. The
                // join still waits for that item.
                TakeBelow = 0;
            }
            for (std::thread& t : Threads) t.join();
        }
    } joiner{threads, mutex, takeBelow};
    if (threads.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            // Told before done, as in the threaded path.
            if (finished) finished(i + 1);
            done(i);
        }
        return;
    }
    std::size_t reported = 0;
    std::unique_lock lock(mutex);
    for (std::size_t k = 0; k < count;) {
        // Wakes when item k is ready or when the count of ended items has moved. The condition is
        // checked under the lock before sleeping, so an item that ended earlier is not missed.
        changed.wait(lock, [&] { return ready[k] != 0 || ended != reported; });
        if (ended != reported) {
            // Takes the latest count: if it went from 2 to 5 since the last look, finished is
            // called once, with 5.
            reported = ended;
            if (finished) {
                // The callbacks run with the lock released, so a slow one does not hold up the
                // threads.
                lock.unlock();
                finished(reported);
                lock.lock();
            }
        }
        while (k < count && ready[k] != 0) {
            if (failures[k]) {
                const std::exception_ptr failure = failures[k];
                lock.unlock();
                // Done has been called for the items before k, and not for k. Unwinding from here
                // runs the Joiner, so the threads have stopped by the time the caller sees the
                // exception.
                std::rethrow_exception(failure);
            }
            lock.unlock();
            done(k);
            lock.lock();
            ++k;
        }
    }
    // The last items may have ended while the ones before them were done:
    // their count is told too.
    if (finished && ended != reported) {
        // The loop above passed each item, so ended equals count here and the last number told is
        // the full one.
        reported = ended;
        lock.unlock();
        finished(reported);
    }
}
