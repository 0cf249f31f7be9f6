// Both programs' command lines as the system hands them over: arguments are
// bytes, and a file name in bytes that are no UTF-8 reaches the file it
// names, in and out. Every run is a separate process started with exactly
// those bytes (a QProcess would pass its arguments through text), and the
// folders are listed by their bytes too.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QXmlStreamReader>

// Checks the two programs from outside by exit code, captured output and the names left in a
// scratch folder. Each test sets up a Folder, walks a table of argument lists through RunBytes,
// and compares the Result with what the row expects. RunBytes forks, redirects the child's streams
// into a second Folder, waits with a deadline and reads the streams back once the child is gone.
// StrictJson and XmlProblem judge the produced documents; both answer with an empty string on
// success, so a failed comparison prints the complaint itself.
extern char** environ;

namespace {

// The child changes into the test's folder before execve, so a relative path here would be looked
// up inside that folder. The program paths and the example's path therefore have to hold from any
// working directory.
const std::string Cli = ROLVEGA_CLI;
const std::string Window = ROLVEGA_WINDOW;
// The file name is appended without a separator, so ROLVEGA_EXAMPLES has to end with one.
const std::string Loco = std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk";

// A folder of its own, removed with everything in it.
class Folder {
public:
    Folder() {
        // mkdtemp replaces the six X in place with a unique suffix, which is why it gets the
        // string's own writable buffer and why path_ is taken only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "rolvega-bytes-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder: " << std::strerror(errno);
        path_ = pattern;
    }
    ~Folder() {
        // The error_code overload reports a failed removal through its argument; the throwing one
        // could let an exception out of a destructor, which ends the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would hold the same path, and whichever object went first would delete the folder
    // under the other.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, byte for byte, read with readdir.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        DIR* folder = ::opendir(path_.c_str());
        if (folder == nullptr) return names;
        while (const dirent* entry = ::readdir(folder)) {
            // Copied at once, since the next readdir may reuse the entry's storage.
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(folder);
        return names;
    }

private:
    std::string path_;
};

// Reads the whole file unchanged: binary mode and stream buffer iterators neither convert nor skip
// a byte, so PNG data and white space survive. A file that cannot be opened gives an empty string,
// which then fails the caller's comparison with an expected beginning.
std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
    int Exit = -1;  ///< -1 when the program did not end by itself
    std::string Out;
    std::string Err;
};

// Runs program with exactly these argument bytes in folder, on the offscreen
// platform, its outputs caught in files of a folder of their own; killed
// after a minute, which no answer here needs.
Result RunBytes(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    // Apart from the folder the program works in, so the captured streams never show up in what
    // Names() reports there. It is removed on return, after both files have been copied into the
    // Result.
    const Folder streams;
    const std::string outFile = streams.File("out");
    const std::string errFile = streams.File("err");
    // argv and envp hold bare pointers into the strings, so program, arguments and variables must
    // stay alive and unchanged until the fork. Both lists are built before it, which leaves the
    // child only system calls to make. The const_cast serves execve's signature; the strings are
    // not written to.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // 16 is the length of "QT_QPA_PLATFORM=" with its equals sign. An inherited setting is
        // dropped so that the offscreen entry is the only one the child finds.
        if (std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0) variables.emplace_back(*variable);
    }
    std::vector<char*> envp;
    // A second loop on purpose: growing variables moves its strings, and pointers taken during the
    // first loop would dangle.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // The child reports trouble by exit code alone: 126 when its streams or working directory
        // cannot be set up, 127 when execve returns, which it does only on failure. No test
        // expects either code, so both show up as a failed comparison. _exit rather than exit
        // keeps the child from flushing output buffers copied from the test process and from
        // running its exit handlers.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(none, 0) < 0 ||
            ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Result result;
    // fork failed and there is nothing to wait for; the Result goes back with Exit still -1.
    if (child < 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    // A steady clock, so setting the system time during a run neither shortens nor stretches the
    // minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // With WNOHANG, waitpid answers 0 as long as the child runs. Once it has ended the call
    // collects it and fills status, and the loop stops; the pause below keeps the polling from
    // using up a processor.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The blocking waitpid after the kill collects the child, so no zombie stays behind.
            // The status then tells of a signal, WIFEXITED is false, and Exit remains -1 while the
            // output so far is still read.
            ADD_FAILURE() << program << " did not finish";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) result.Exit = WEXITSTATUS(status);
    result.Out = Contents(outFile);
    result.Err = Contents(errFile);
    return result;
}

// The lines of text that are not Qt's own notes (a missing XDG_RUNTIME_DIR).
std::string WithoutQtNotes(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the very start, which makes it a prefix test;
        // the tests below use it the same way. getline takes the line end off and it is put back
        // here, so a last line without one gains it: "a" becomes "a\n", while empty text stays
        // empty.
        if (line.rfind("QStandardPaths: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

TEST(CommandLineBytes, AFileNamedInBytesThatAreNoUtf8LoadsAndEveryOutputGetsExactlyItsName) {
    Folder folder;
    const std::string input = "loco\xE9.chk";
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence; followed by a full
    // stop it is malformed, so a detour through Unicode text could not give the name back. The
    // plain loco.chk serves the window's case.
    std::filesystem::copy_file(Loco, folder.File(input));
    std::filesystem::copy_file(Loco, folder.File("loco.chk"));
    struct Case {
        const char* Title;
        std::string Program;
        std::vector<std::string> Arguments;
        std::vector<std::string> Written;  // the new names in the folder
        // Null exactly in the row with no written files; the check below relies on that when it
        // takes Written.front().
        const char* Starts;                // what the first output file starts with
    };
    const Case cases[] = {
        {"check", Cli, {"check", input}, {}, nullptr},
        {"plot, the chart", Cli, {"plot", input, "-o", "chart\xE9.png"}, {"chart\xE9.png"}, "\x89PNG"},
        {"plot, the bare picture", Cli, {"plot", "--bare", input, "--output=bare\xE9\xFF.svg"}, {"bare\xE9\xFF.svg"},
         "<?xml"},
        {"curves", Cli, {"curves", input, "-o", "curves\xE9.csv"}, {"curves\xE9.csv"}, "curve,position,"},
        {"run and its three outputs", Cli,
         {"run", input, "--time", "20", "-o", "run\xE9.csv", "--chart", "run\xE9.pdf", "--summary-json",
          "run\xE9.json"},
         {"run\xE9.csv", "run\xE9.pdf", "run\xE9.json"}, "time_s,"},
        {"the window's picture without a display", Window, {"-o", "window\xE9.png", "loco.chk"},
         {"window\xE9.png"}, "\x89PNG"},
    };
    // Grows with each case and is compared as a whole, so a missing output, one under an altered
    // name and a stray extra file all fail. The check row adds no names and thereby proves that
    // checking writes nothing.
    std::set<std::string> names{input, "loco.chk"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const Result result = RunBytes(c.Program, c.Arguments, folder.Path());
        EXPECT_EQ(result.Exit, 0) << result.Err;
        EXPECT_EQ(WithoutQtNotes(result.Err), "") << result.Err;
        names.insert(c.Written.begin(), c.Written.end());
        EXPECT_EQ(folder.Names(), names);
        if (c.Starts) {
            EXPECT_EQ(Contents(folder.File(c.Written.front())).rfind(c.Starts, 0), 0u);
        }
        // Wrapping the literal in a std::string compares the text; two bare char pointers would
        // compare addresses.
        if (c.Title == std::string("check")) {
            // A message shows the byte that is no UTF-8 as every message does.
            EXPECT_EQ(result.Out, "loco\\xE9.chk: ok (train, ElectricSeriesMotor, 4 axles, 80 t)\n");
        }
    }
}

TEST(CommandLineBytes, AWrongCommandLineIsExit2AndShowsWhatWasTypedEscaped) {
    Folder folder;
    struct Case {
        std::string Program;
        std::vector<std::string> Arguments;
        std::string Err;  // all of standard error but Qt's notes
    };
    // The leading line break ends the message proper, so each expected error is two lines: the
    // complaint, then the hint. Errors of the run command name it in both lines, the other
    // commands share the general hint.
    const std::string cliHint = "\nTry 'rolvega-cli --help' for the usage.\n";
    const std::string runHint = "\nTry 'rolvega-cli run --help' for the usage.\n";
    const std::string windowHint = "\nTry 'rolvega --help' for the usage.\n";
    // Bytes that could steer a terminal or break the line must come back as a backslash, x and two
    // capital hex digits: "x", E9, line feed, ".jpg" is expected as x\xE9\x0A.jpg. The literals
    // double the backslash where they mean the printed escape and leave it single where they mean
    // the byte. Both run rows with --page and no PDF chart, one with an SVG chart and one with
    // none, expect the same message.
    const Case cases[] = {
        {Cli, {"--bogus"}, "rolvega-cli: unknown option '--bogus'" + cliHint},
        {Cli, {"check", Loco, "--bogus"}, "rolvega-cli: unknown option '--bogus'" + cliHint},
        {Cli, {"run", "--bogus", Loco}, "rolvega-cli run: unknown option '--bogus'" + runHint},
        {Window, {"--bogus"}, "rolvega: unknown option '--bogus'" + windowHint},
        {Window, {"--bo\x1bgus\xE9"}, "rolvega: unknown option '--bo\\x1Bgus\\xE9'" + windowHint},
        {Window, {"-o"}, "rolvega: option '-o' needs a value <file.png>" + windowHint},
        {Cli, {"plot", Loco, "-o", "--bare"},
         "rolvega-cli: option '-o' needs a value <file>; a value that starts with '-' is written --output=VALUE" +
             cliHint},
        {Cli, {"plot", Loco, "-o", "c.png", "--force-scale", "\x1b[31m3"},
         "rolvega-cli: --force-scale needs a whole number of kN other than 0, not '\\x1B[31m3'" + cliHint},
        {Cli, {"plot", Loco, "-o", "x\xE9\n.jpg"},
         "rolvega-cli: the plot is written as .png or .svg, the chart also as .pdf, not 'x\\xE9\\x0A.jpg'" + cliHint},
        {Cli, {"check", Loco, "--format", "\x1b]0;x\x07"},
         "rolvega-cli: --format is text or json, not '\\x1B]0;x\\x07'" + cliHint},
        {Cli, {"run", Loco, "--distance", "\x1b[2J5", "-o", "r.csv"},
         "rolvega-cli run: --distance needs a distance above 0 m, not '\\x1B[2J5'" + runHint},
        {Cli, {"run", Loco, "--stop", "1\r", "-o", "r.csv"},
         "rolvega-cli run: --stop needs a distance above 0 m with an optional dwell of 0 to 86400 s after a colon "
         "(e.g. 2500:45), not '1\\x0D'" + runHint},
        {Cli, {"run", Loco, "-o", "r.csv", "--chart", "c\xE9\x1b.jpg"},
         "rolvega-cli run: the chart is written as .png, .svg or .pdf, not 'c\\xE9\\x1B.jpg'" + runHint},
        {Cli, {"run", Loco, "-o", "r.csv", "--chart", "c.pdf", "--page", "a3"},
         "rolvega-cli run: --page is a4, letter or fit, not 'a3'" + runHint},
        {Cli, {"run", Loco, "-o", "r.csv", "--chart", "c.svg", "--page", "letter"},
         "rolvega-cli run: --page applies to a PDF chart (--chart FILE.pdf)" + runHint},
        {Cli, {"run", Loco, "-o", "r.csv", "--page", "fit"},
         "rolvega-cli run: --page applies to a PDF chart (--chart FILE.pdf)" + runHint},
        {Cli, {"keys", "Bra\x1bke"},
         "rolvega-cli: no section has the marker 'Bra\\x1Bke' (Param., Load:, Dimensions:, Wheels:, Brake:, "
         "BuffCoupl., BuffCoupl1., BuffCoupl2., Cntrl., Light:, Security:, Clima:, Power:, Engine:, "
         "MotorParamTable:, Circuit:, RList:)" + cliHint},
        {Cli, {"keys", "--format", "pdf"}, "rolvega-cli: --format is text, markdown or man, not 'pdf'" + cliHint},
        {Cli, {"keys", "Param.", "Brake:"}, "rolvega-cli: keys takes at most one section" + cliHint},
        {Cli, {"keys", "--format", "man", "Brake:"}, "rolvega-cli: the manual page is of the whole format" + cliHint},
        {Cli, {"lsp", Loco}, "rolvega-cli: lsp takes no files: the editor sends them" + cliHint},
        {Cli, {"lsp", "--stdio"}, "rolvega-cli: unknown option '--stdio'" + cliHint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.front());
        const Result result = RunBytes(c.Program, c.Arguments, folder.Path());
        EXPECT_EQ(result.Exit, 2);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(WithoutQtNotes(result.Err), c.Err);
    }
    // Several rows name an output such as r.csv or c.png; the folder staying empty shows that the
    // command line is refused before any file is created.
    EXPECT_TRUE(folder.Names().empty());
}

TEST(CommandLineBytes, HelpAndVersionGoToStandardOutputWithExit0) {
    Folder folder;
    struct Case {
        std::string Program;
        std::vector<std::string> Arguments;
        const char* Starts;
    };
    // Only beginnings are compared, so the version number and the body of a help text can change
    // without touching this table. The row "keys Brake" leaves off the colon and still expects the
    // section Brake:.
    const Case cases[] = {
        {Cli, {"--help"}, "Usage: rolvega-cli [options] COMMAND FILE...\n"},
        {Cli, {"check", "-h"}, "Usage: rolvega-cli [options] COMMAND FILE...\n"},
        {Cli, {"run", "--help"}, "Usage: rolvega-cli run [options] FILE... -o OUT.csv\n"},
        {Cli, {"rating", "--help"}, "Usage: rolvega-cli rating [options] LOCO.chk... --wagon WAGON.chk"},
        {Cli, {"keys", "--help"}, "Usage: rolvega-cli keys [--format text|markdown|man] [SECTION]\n"},
        {Cli, {"lsp", "--help"}, "Usage: rolvega-cli lsp\n"},
        {Cli, {"keys", "Brake"}, "Brake:\n  Brake rigging, cylinders"},
        {Window, {"--help"}, "Usage: rolvega [options] [FILE.chk...]\n"},
        {Cli, {"--version"}, "rolvega-cli "},
        {Window, {"-v"}, "rolvega "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.front());
        const Result result = RunBytes(c.Program, c.Arguments, folder.Path());
        EXPECT_EQ(result.Exit, 0);
        EXPECT_EQ(result.Out.rfind(c.Starts, 0), 0u) << result.Out;
        EXPECT_EQ(result.Out.back(), '\n');
        std::istringstream lines(result.Out);
        // The limit counts bytes, not characters, so a letter outside ASCII weighs more than one.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    }
}

// A strict check of one JSON value and nothing after it (RFC 8259): the
// text is well-formed UTF-8, strings hold no raw control characters and only
// the escapes JSON has, numbers follow its grammar. Empty when it is JSON,
// else what is wrong and where.
class StrictJson {
public:
    // Runs the grammar first and the encoding second. The grammar pass lets bytes from 0x80 up
    // through inside strings, so it alone would accept a raw E9; the second loop catches that over
    // the whole text.
    static std::string Check(const std::string& text) {
        StrictJson json(text);
        json.Blanks();
        if (!json.Value()) return json.error_;
        json.Blanks();
        if (json.at_ != text.size()) return json.Fail("text after the value");
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) {
                ++i;
                continue;
            }
            // The lead byte gives the sequence length. Continuation bytes and C0 or C1 fall below
            // 0xC2 and get 0, which is refused. The end is tested before the inner loop reads on.
            // For "caf\xE9.chk", E9 promises three bytes, but the full stop, 0x2E, masked with
            // 0xC0 gives 0 instead of 0x80, so the report names the position of E9.
            std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
            if (length == 0 || byte > 0xF4 || i + length > text.size()) return "not UTF-8 at byte " + std::to_string(i);
            for (std::size_t k = 1; k < length; ++k) {
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return "not UTF-8 at byte " + std::to_string(i);
            }
            i += length;
        }
        return {};
    }

private:
    explicit StrictJson(const std::string& text) : text_(text) {}
    // Keeps the first complaint, the one nearest the cause, and never returns an empty string. The
    // callers' "!Fail(...).empty() && false" is therefore always false: it records the error and
    // returns failure in one expression.
    std::string Fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at byte " + std::to_string(at_);
        return error_;
    }
    bool More() const { return at_ < text_.size(); }
    // NUL stands for the end of the text, so the parsing methods can look ahead without testing
    // for it; NUL matches none of the characters they accept.
    char Next() const { return More() ? text_[at_] : '\0'; }
    void Blanks() {
        while (More() && (Next() == ' ' || Next() == '\t' || Next() == '\n' || Next() == '\r')) ++at_;
    }
    bool Literal(const char* word) {
        const std::size_t n = std::strlen(word);
        if (text_.compare(at_, n, word) != 0) return !Fail("a value").empty() && false;
        at_ += n;
        return true;
    }
    // Expects at_ on the opening quote and leaves it just past the closing one. Container uses it
    // for keys as well as Value for values.
    bool String() {
        ++at_;  // the opening quote
        while (More() && Next() != '"') {
            const auto c = static_cast<unsigned char>(Next());
            if (c < 0x20) return !Fail("a raw control character in a string").empty() && false;
            if (c == '\\') {
                ++at_;
                const char e = Next();
                if (e == 'u') {
                    for (int k = 1; k <= 4; ++k) {
                        // Past the end of the text 'x' is substituted, which is no hex digit, so a
                        // cut-off escape fails here instead of reading outside the string.
                        if (!std::isxdigit(static_cast<unsigned char>(at_ + k < text_.size() ? text_[at_ + k] : 'x'))) {
                            return !Fail("a \\u escape without four hex digits").empty() && false;
                        }
                    }
                    // From the u to the last of the four digits; the common ++at_ below steps past
                    // it, as it does past a one-letter escape.
                    at_ += 4;
                } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                    return !Fail("an escape JSON does not have").empty() && false;
                }
            }
            ++at_;
        }
        if (!More()) return !Fail("a string without its end").empty() && false;
        ++at_;
        return true;
    }
    bool Number() {
        const std::size_t start = at_;
        if (Next() == '-') ++at_;
        // A leading zero stands alone. Of "01" only the 0 is taken, and the 1 left over is then
        // refused by the caller as text after the value or as a missing comma.
        if (Next() == '0') {
            ++at_;
        } else if (std::isdigit(static_cast<unsigned char>(Next()))) {
            while (std::isdigit(static_cast<unsigned char>(Next()))) ++at_;
        } else {
            return !Fail("a number").empty() && false;
        }
        if (Next() == '.') {
            ++at_;
            if (!std::isdigit(static_cast<unsigned char>(Next()))) return !Fail("digits after the point").empty() && false;
            while (std::isdigit(static_cast<unsigned char>(Next()))) ++at_;
        }
        if (Next() == 'e' || Next() == 'E') {
            ++at_;
            if (Next() == '+' || Next() == '-') ++at_;
            if (!std::isdigit(static_cast<unsigned char>(Next()))) return !Fail("digits of the exponent").empty() && false;
            while (std::isdigit(static_cast<unsigned char>(Next()))) ++at_;
        }
        return at_ > start;
    }
    bool Value() {
        // Bounds the recursion between Value and Container, so deeply nested text ends in a
        // message and not in an exhausted stack: 100 levels pass, the 101st fails. The count is
        // not taken back on this path, as a failure ends the whole check.
        if (++depth_ > 100) return !Fail("nesting too deep").empty() && false;
        bool ok = false;
        switch (Next()) {
            case '{': ok = Container('}', true); break;
            case '[': ok = Container(']', false); break;
            case '"': ok = String(); break;
            case 't': ok = Literal("true"); break;
            case 'f': ok = Literal("false"); break;
            case 'n': ok = Literal("null"); break;
            // Anything else, the end of the text included, goes to Number, so an absent value is
            // reported as "a number".
            default: ok = Number(); break;
        }
        --depth_;
        return ok;
    }
    bool Container(char close, bool object) {
        ++at_;
        Blanks();
        // The empty container is settled here, because the loop below demands an element each time
        // round. That is also what refuses a trailing comma: in "[1,]" Value meets the bracket, in
        // an object the key's quote is missing.
        if (Next() == close) {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            if (object) {
                if (Next() != '"') return !Fail("a key").empty() && false;
                if (!String()) return false;
                Blanks();
                if (Next() != ':') return !Fail("a colon").empty() && false;
                ++at_;
                Blanks();
            }
            if (!Value()) return false;
            Blanks();
            if (Next() == ',') {
                ++at_;
                continue;
            }
            if (Next() != close) return !Fail("a comma or the container's end").empty() && false;
            ++at_;
            return true;
        }
    }

    // A reference, not a copy; it holds because Check is the only way in and its parser does not
    // outlive the call.
    const std::string& text_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::string error_;
};

// Empty when bytes are a well-formed XML document, else the parser's complaint.
std::string XmlProblem(const std::string& bytes) {
    // atEnd also becomes true on an error, so the loop stops at the first one, and a document that
    // breaks off early is reported as an error too.
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    while (!xml.atEnd()) xml.readNext();
    if (!xml.hasError()) return {};
    return xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber());
}

// The names of outside text: every control character a file name can hold
// (all but NUL), the characters XML gives a meaning, and bytes that are no
// UTF-8, as a vehicle's and a route's file name. Every chart in SVG and every
// JSON output stays well-formed, and a name that is no UTF-8 is told from
// its UTF-8 look-alike in every JSON output alike.
TEST(CommandLineBytes, EveryChartAndJsonOutputIsWellFormedWhateverTheNames) {
    std::vector<std::string> odd;
    // The control character sits between two letters, so it is neither the first nor the last of
    // the inserted name. With the nine names below this makes 40, each taken through seven
    // outputs.
    for (int byte = 1; byte < 32; ++byte) odd.push_back(std::string("a") + static_cast<char>(byte) + "b");
    // Beside the markup characters there are bytes that are malformed UTF-8 (E9 at the end, FF FE,
    // a lone 80) and two well-formed sequences: C2 85 is the control character U+0085, and EF BF
    // BE is U+FFFE, which XML 1.0 does not allow even though its encoding is valid.
    for (const char* name : {"<", "&", "]]>", "\"'", "caf\xE9", "\xFF\xFE", "\x80", "\xC2\x85", "\xEF\xBF\xBE"}) {
        odd.emplace_back(name);
    }
    Folder folder;
    std::filesystem::copy_file(Loco, folder.File("loco.chk"));
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is copied below.
    std::ofstream(folder.File("route.csv")) << "distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n500,0,80\n";
    for (const std::string& name : odd) {
        // PrintToString escapes the name, so a failure's trace stays readable for control
        // characters.
        SCOPED_TRACE("name " + ::testing::PrintToString(name));
        const std::string vehicle = "loco" + name + ".chk";
        const std::string route = "route" + name + ".csv";
        std::filesystem::copy_file(Loco, folder.File(vehicle), std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(folder.File("route.csv"), folder.File(route),
                                   std::filesystem::copy_options::overwrite_existing);
        struct Output {
            std::vector<std::string> Arguments;
            const char* File;  // the output file, else standard output
            bool Xml;
        };
        const Output outputs[] = {
            {{"check", "--format", "json", vehicle}, nullptr, false},
            {{"dump", vehicle}, nullptr, false},
            {{"diff", "--format", "json", vehicle, "loco.chk"}, nullptr, false},
            {{"plot", vehicle, "-o", "chart.svg"}, "chart.svg", true},
            {{"plot", "--bare", vehicle, "-o", "bare.svg"}, "bare.svg", true},
            {{"run", vehicle, "--route", route, "--time", "2", "-o", "run.csv", "--chart", "run.svg"}, "run.svg", true},
            {{"run", vehicle, "--route", route, "--time", "2", "-o", "run.csv", "--summary-json", "run.json"},
             "run.json", false},
        };
        for (const Output& o : outputs) {
            SCOPED_TRACE(o.Arguments.front() + (o.File ? std::string(" ") + o.File : std::string()));
            const Result result = RunBytes(Cli, o.Arguments, folder.Path());
            // An ASSERT leaves the whole test at the first failing run, as there would be no
            // output worth parsing; the Folder is still removed on the way out.
            ASSERT_EQ(result.Exit, 0) << result.Err;
            const std::string bytes = o.File ? Contents(folder.File(o.File)) : result.Out;
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(o.Xml ? XmlProblem(bytes) : StrictJson::Check(bytes), "");
        }
        std::filesystem::remove(folder.File(vehicle));
        std::filesystem::remove(folder.File(route));
    }

    // caf\xE9 and café: two names, told apart in every JSON output that names the file.
    const std::string latin1 = "caf\xE9.chk";
    const std::string utf8 = "caf\xC3\xA9.chk";
    std::filesystem::copy_file(Loco, folder.File(latin1));
    std::filesystem::copy_file(Loco, folder.File(utf8));
    struct Named {
        std::vector<std::string> Arguments;
        const char* File;
    };
    for (const bool latin : {true, false}) {
        const std::string& name = latin ? latin1 : utf8;
        // The file's name, or the train's type name the run takes from it.
        const std::string quoted = latin ? "\"caf\\\\xE9" : "\"caf\xC3\xA9";
        const Named runs[] = {
            {{"check", "--format", "json", name}, nullptr},
            {{"diff", "--format", "json", name, "loco.chk"}, nullptr},
            {{"dump", name}, nullptr},
            {{"run", name, "--time", "1", "-o", "run.csv", "--summary-json", "named.json"}, "named.json"},
        };
        for (const Named& n : runs) {
            SCOPED_TRACE(n.Arguments.front() + (latin ? " of the Latin-1 name" : " of the UTF-8 name"));
            const Result result = RunBytes(Cli, n.Arguments, folder.Path());
            ASSERT_EQ(result.Exit, 0) << result.Err;
            const std::string json = n.File ? Contents(folder.File(n.File)) : result.Out;
            EXPECT_NE(json.find(quoted), std::string::npos) << json.substr(0, 400);
        }
    }
}

}  // namespace
