/*
 * Turns a command line of locomotive files, one wagon file and a range of gradients into a tonnage
 * table, printed as text or JSON and optionally written as CSV or drawn as a chart.
 * RunRatingCommand parses the arguments, CheckRatingLine moves them into a RatingRequest or names
 * the first problem, and PerformRating loads the vehicles, has the cells computed and writes the
 * results. The option table is shared by parsing, help and RatingDrawsChart. Outputs are opened
 * before the rating is computed and written only after it.
 */
#include "cli/rating_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#if ROLVEGA_CLI_CHARTS
#include "chart/rating_chart.h"
#endif
#include "cli/commands.h"
#include "files/output_file.h"
#include "mover/mover.h"
#include "options/options.h"
#include "run/rating.h"
#include "run/run.h"
#include "text/json.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace {

const char* const Program = "rolvega-cli rating";

const char* const RatingDescription =
    "The tonnage rating of the locomotives (their files, front first) with one kind of wagon: for each\n"
    "gradient the heaviest train of that wagon that they start from rest on it and haul over the length\n"
    "without stalling (or, with --min-speed, without falling below that speed once reached), and what\n"
    "limits it there: adhesion, the relay current, the tractive force, the couplers' strength (FmaxC,\n"
    "where the files give it) or the minimum speed. Every cell is proven by two runs, driven as\n"
    "rolvega-cli run drives them: the rated train completes, one wagon more does not.\n"
    "\n"
    "Exit status: 0 when the table was made and written, 1 when a file did not load, a vehicle cannot\n"
    "run or the output could not be written, 2 for a wrong command line.";

// Writes by length and uses no format string, so a percent sign in a file name or message comes
// out as it is.
void Print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// long names must match the strings CheckRatingLine passes to Get. Options with a default are read
// there without asking whether they were given, so each default must itself pass the check made on
// it.
const std::vector<OptionSpec>& RatingOptions() {
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        {.Long = "wagon", .ValueName = "file", .Help = "The wagon the trains are made of (*.chk)."},
        {.Long = "wagon-load",
         .ValueName = "n",
         .Help = "Cargo of each wagon, a whole number in its file's load unit (LoadQ, e.g. tonnes)."},
        {.Long = "gradients",
         .ValueName = "from:to:step",
         .Help = "The gradients rated, per mille, from FROM up to TO in steps of STEP (e.g. 0:30:5)."},
        {.Long = "min-speed",
         .ValueName = "km/h",
         .Help = "The speed the train must reach and then hold, km/h (default 0: it must only not stall)."},
        {.Long = "length", .ValueName = "m", .Default = "2000", .Help = "The length the train is hauled from rest, m."},
        {.Long = "driving", .ValueName = "style", .Default = "careful", .Help = "careful or fastest, as in run."},
        {.Long = "output", .Short = 'o', .ValueName = "file", .Help = "Write the table as CSV to <file>."},
        {.Long = "chart",
         .ValueName = "file",
         .Help = "Draw the trailing load against the gradient to <file> (.png, .svg or .pdf)."},
        {.Long = "page",
         .ValueName = "a4|letter|fit",
         .Default = "a4",
         .Help = "The page of a PDF chart, the chart scaled to it (fit: a page of its own size)."},
        {.Long = "format", .ValueName = "text|json", .Default = "text", .Help = "How the table is printed."},
    };
    return table;
}

const OperandHelp RatingOperands[] = {{"LOCO.chk...", "The locomotives, front first."}};

// What CheckRatingLine fills and PerformRating reads. An empty Output or Chart means that output
// was not asked for.
struct RatingRequest {
    std::vector<std::string> Locomotives;
    std::string Wagon;
    // Absent is not the same as 0: absent leaves the cargo as the wagon's file set it, 0 empties
    // the wagon.
    std::optional<std::int32_t> WagonLoad;
    RatingSettings Settings;
    std::string Output;
    std::string Chart;
    // Has a meaning only while Chart is not empty.
    ChartFormat ChartAs = ChartFormat::Png;
    PdfPage Page = PdfPage::A4;
    bool Json = false;
};

// Returns an empty string for a good line, otherwise the message for the first problem found.
// After a problem the request is only partly filled and must not be used.
std::string CheckRatingLine(const ParsedOptions& parsed, RatingRequest& request) {
    request.Locomotives = parsed.Operands;
    if (request.Locomotives.empty()) return "rating needs the locomotives' characteristics files";
    // Keeps at least one place in the train free for a wagon.
    if (request.Locomotives.size() >= MaxTrainLength) {
        return "at most " + std::to_string(MaxTrainLength - 1) + " locomotives";
    }
    const OptionValue wagon = parsed.Get("wagon");
    if (!wagon.Given || wagon.Text.empty()) return "rating needs --wagon <file.chk>";
    request.Wagon = wagon.Text;
    if (const OptionValue load = parsed.Get("wagon-load"); load.Given) {
        const std::optional<double> n = PositiveNumber(load.Text, true);
        // The upper bound is tested before the conversion to a 32-bit integer, so the value always
        // fits. 2.5 is refused because its floor is 2.
        if (!n || *n != std::floor(*n) || *n > 1.0e6) {
            return "--wagon-load needs a whole number of 0 or more, not '" + load.Text + "'";
        }
        request.WagonLoad = TruncateToInt<std::int32_t>(*n);
    }
    RatingSettings& s = request.Settings;
    const OptionValue gradients = parsed.Get("gradients");
    if (!gradients.Given) return "rating needs --gradients FROM:TO:STEP";
    const std::string& g = gradients.Text;
    const std::size_t first = g.find(':');
    // For "0:30:5" first is 1 and second is 4, so the parts are "0", two characters from position
    // 2 ("30") and the rest from position 5 ("5"). A missing first colon makes second npos too,
    // which leaves all three numbers empty and ends in the one message below.
    const std::size_t second = first == std::string::npos ? first : g.find(':', first + 1);
    const std::optional<double> from = first == std::string::npos ? std::nullopt : OptionNumber(g.substr(0, first));
    const std::optional<double> to =
        second == std::string::npos ? std::nullopt : OptionNumber(g.substr(first + 1, second - first - 1));
    const std::optional<double> step = second == std::string::npos ? std::nullopt : OptionNumber(g.substr(second + 1));
    if (!from || !to || !step) return "--gradients needs FROM:TO:STEP in per mille (e.g. 0:30:5), not '" + g + "'";
    s.FromPermille = *from;
    s.ToPermille = *to;
    s.StepPermille = *step;
    if (const OptionValue v = parsed.Get("min-speed"); v.Given) {
        const std::optional<double> x = PositiveNumber(v.Text, true);
        if (!x) return "--min-speed needs a speed of 0 km/h or more, not '" + v.Text + "'";
        s.MinSpeedKmh = *x;
    }
    const OptionValue length = parsed.Get("length");
    const std::optional<double> metres = PositiveNumber(length.Text);
    if (!metres) return "--length needs a distance above 0 m, not '" + length.Text + "'";
    s.LengthM = *metres;
    const OptionValue driving = parsed.Get("driving");
    // With "careful" the style stays as RatingSettings initialises it.
    if (driving.Text == "fastest") {
        s.Style = DrivingStyle::Fastest;
    } else if (driving.Text != "careful") {
        return "--driving is careful or fastest, not '" + driving.Text + "'";
    }
    const OptionValue format = parsed.Get("format");
    if (format.Text != "text" && format.Text != "json") return "--format is text or json, not '" + format.Text + "'";
    request.Json = format.Text == "json";
    if (const OptionValue out = parsed.Get("output"); out.Given) {
        if (out.Text.empty()) return "the output file name is empty";
        request.Output = out.Text;
    }
    if (const OptionValue chart = parsed.Get("chart"); chart.Given) {
        const std::optional<ChartFormat> as = ChartFormatOfOutput(chart.Text);
        if (!as) return "the chart is written as .png, .svg or .pdf, not '" + chart.Text + "'";
        // Needs request.Output, so the --output block has to come first.
        if (!request.Output.empty() && SameOutput(chart.Text, request.Output)) {
            return "--output and --chart name the same file, '" + chart.Text + "': give each output its own";
        }
        request.Chart = chart.Text;
        request.ChartAs = *as;
    }
    const OptionValue page = parsed.Get("page");
    const std::optional<PdfPage> paper = PdfPageOfWord(page.Text);
    if (!paper) return "--page is a4, letter or fit, not '" + page.Text + "'";
    // Page always has a text because of its default, so Given is what tells a typed --page from
    // the default a4. Without it a PNG chart, or no chart, would be refused. The chart options
    // must already be in the request here.
    if (page.Given && (request.Chart.empty() || request.ChartAs != ChartFormat::Pdf)) {
        return "--page applies to a PDF chart (--chart FILE.pdf)";
    }
    request.Page = *paper;
    // Whether the numbers make sense together is decided by this call, and its message, or empty
    // string, becomes the result.
    return CheckRatingSettings(s);
}

std::string TableJson(const std::vector<RatingCell>& cells) {
    JsonWriter w;
    w.BeginObject();
    w.BeginArray("rating");
    for (const RatingCell& c : cells) {
        w.BeginObject();
        w.Number("gradient_permille", c.GradientPermille);
        w.Whole("wagons", c.Wagons);
        w.Number("trailing_t", c.TrailingTonnes);
        w.Text("limit", c.Limit);
        // Both runs are written by one loop, through pointers to the cell's members. A run the
        // cell lacks becomes null, so both keys appear in every cell.
        for (const auto& [key, run] : {std::pair{"rated_run", &c.Rated}, std::pair{"one_more_run", &c.OneMore}}) {
            if (!*run) {
                w.Null(key);
                continue;
            }
            w.BeginObject(key, JsonWriter::Layout::Inline);
            w.Whole("wagons", (*run)->Wagons);
            w.Flag("completed", (*run)->Completed);
            w.Text("how", (*run)->How);
            w.Number("time_s", (*run)->TimeS);
            w.Number("distance_m", (*run)->DistanceM);
            w.Number("max_coupler_tension_n", (*run)->MaxTensionN);
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Take();
}

// Returns the exit status. Each failure is reported on the spot and ends the work, so later
// outputs are not written.
int PerformRating(const RatingRequest& request) {
    std::vector<std::string> files = request.Locomotives;
    // The wagon goes last: below, the back of the loaded list is the wagon and everything before
    // it a locomotive.
    files.push_back(request.Wagon);
    std::vector<VehicleSlot> loaded;
    if (!LoadTrainFiles(files, loaded)) return ExitFailure;
    // A reference into loaded, as are the locomotive pointers, so loaded must stay unchanged until
    // the function ends.
    TMoverParameters& wagon = *loaded.back();
    if (request.WagonLoad) {
        // Its load with the overload its file allows, in whole units.
        const double most = std::floor(wagon.MaxLoad * std::max(wagon.OverLoadFactor, 1.0) + 1e-9);
        // A factor below 1 counts as 1. The small addition guards the floor against rounding: 100
        // times 1.15 comes out just under 115, yet 115 units must be accepted and 116 refused.
        if (*request.WagonLoad > most) {
            return UsageError(Program, "the wagon takes at most " + ShortestReal(most) + " (" + ShownText(wagon.LoadQ) +
                                           "), not " + std::to_string(*request.WagonLoad));
        }
        // Set before the trial train, the rating and the chart's laden mass, since all three read
        // this same wagon.
        wagon.CargoAmount = *request.WagonLoad;
    }
    std::vector<const TMoverParameters*> locomotives;
    for (std::size_t i = 0; i + 1 < loaded.size(); ++i) locomotives.push_back(loaded[i].get());
    // The train of one wagon must be one a run can take.
    std::vector<const TMoverParameters*> one = locomotives;
    one.push_back(&wagon);
    if (const std::string problem = TrainRunProblem(AssembleTrain(one)); !problem.empty()) {
        Print(stderr, "rolvega-cli: " + problem + "\n");
        return ExitFailure;
    }
    OutputFile out;
    OutputFile chart;
    std::string error;
    // Opening comes before the rating, so an output that cannot be opened ends the command before
    // any cell is computed.
    if ((!request.Output.empty() && !out.Open(request.Output, files, error)) ||
        (!request.Chart.empty() && !chart.Open(request.Chart, files, error))) {
        Print(stderr, "rolvega-cli: " + error + "\n");
        return ExitFailure;
    }
    const std::vector<RatingCell> cells = RateTonnage(locomotives, wagon, request.Settings);
    // An output on standard output ("-", /dev/stdout) keeps it to itself: the table goes to standard error then.
    const bool outputOnStdout = IsStandardOutput(request.Output) || IsStandardOutput(request.Chart);
    // Printed before the files are written, so the table is still seen if writing one of them
    // fails.
    Print(outputOnStdout ? stderr : stdout, request.Json ? TableJson(cells) : RatingTableText(request.Locomotives, request.Wagon, request.Settings, cells));
    std::fflush(stdout);
    // Commit is reached only after a successful Write, and both must succeed.
    if (!request.Output.empty() && (!out.Write(RatingTableCsv(cells), error) || !out.Commit(error))) {
        Print(stderr, "rolvega-cli: " + error + "\n");
        return ExitFailure;
    }
#if ROLVEGA_CLI_CHARTS
    if (!request.Chart.empty()) {
        const RatingChartData data =
            RatingChartDataOf(request.Locomotives, request.Wagon, LadenMass(wagon), request.Settings, cells);
        const QByteArray bytes = RatingChartBytes(request.ChartAs, data, request.Page);
        // No bytes means the encoding failed. Setting error here makes the next condition true at
        // once, so neither Write nor Commit runs on an empty chart.
        if (bytes.isEmpty()) error = "the rating's chart cannot be encoded";
        if (!error.empty() || !chart.Write(bytes.toStdString(), error) || !chart.Commit(error)) {
            Print(stderr, "rolvega-cli: " + error + "\n");
            return ExitFailure;
        }
    }
#endif
    return ExitOk;
}

}  // namespace

// The empty test must come first, as element 0 of an empty span may not be read.
bool IsRatingCommand(std::span<const std::string> arguments) {
    return !arguments.empty() && arguments[0] == "rating";
}

// Parses with the same table as the command itself but drops the error text: a line that does not
// parse gives false, and RunRatingCommand is what reports it. A request for help also gives false,
// since no chart is drawn then. The chart's name is not checked here.
bool RatingDrawsChart(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    std::string error;
    return ParseOptions(RatingOptions(), arguments, parsed, error) && !parsed.Has("help") && parsed.Has("chart");
}

int RunRatingCommand(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    std::string error;
    if (!ParseOptions(RatingOptions(), arguments, parsed, error)) return UsageError(Program, error);
    // Help is answered before CheckRatingLine, so it works without locomotives, a wagon or
    // gradients.
    if (parsed.Has("help")) {
        return PrintInformation(HelpText("rolvega-cli rating [options] LOCO.chk... --wagon WAGON.chk --gradients F:T:S",
                                         RatingDescription, RatingOptions(), RatingOperands));
    }
    RatingRequest request;
    if (const std::string problem = CheckRatingLine(parsed, request); !problem.empty()) {
        return UsageError(Program, problem);
    }
    return PerformRating(request);
}
