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

extern char** environ;

namespace {

const std::string Cli = ROLVEGA_CLI;
const std::string Window = ROLVEGA_WINDOW;
const std::string Loco = std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk";

// A folder of its own, removed with everything in it.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rolvega-bytes-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder: " << std::strerror(errno);
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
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
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(folder);
        return names;
    }

private:
    std::string path_;
};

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
    const Folder streams;
    const std::string outFile = streams.File("out");
    const std::string errFile = streams.File("err");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0) variables.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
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
    if (child < 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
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
        if (line.rfind("QStandardPaths: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

TEST(CommandLineBytes, AFileNamedInBytesThatAreNoUtf8LoadsAndEveryOutputGetsExactlyItsName) {
    Folder folder;
    const std::string input = "loco\xE9.chk";
    std::filesystem::copy_file(Loco, folder.File(input));
    std::filesystem::copy_file(Loco, folder.File("loco.chk"));
    struct Case {
        const char* Title;
        std::string Program;
        std::vector<std::string> Arguments;
        std::vector<std::string> Written;  // the new names in the folder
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
        if (c.Title == std::string("check")) {
            EXPECT_EQ(result.Out, input + ": ok (train, ElectricSeriesMotor, 4 axles, 80 t)\n");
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
    const std::string cliHint = "\nTry 'rolvega-cli --help' for the usage.\n";
    const std::string runHint = "\nTry 'rolvega-cli run --help' for the usage.\n";
    const std::string windowHint = "\nTry 'rolvega --help' for the usage.\n";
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.front());
        const Result result = RunBytes(c.Program, c.Arguments, folder.Path());
        EXPECT_EQ(result.Exit, 2);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(WithoutQtNotes(result.Err), c.Err);
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST(CommandLineBytes, HelpAndVersionGoToStandardOutputWithExit0) {
    Folder folder;
    struct Case {
        std::string Program;
        std::vector<std::string> Arguments;
        const char* Starts;
    };
    const Case cases[] = {
        {Cli, {"--help"}, "Usage: rolvega-cli [options] COMMAND FILE...\n"},
        {Cli, {"check", "-h"}, "Usage: rolvega-cli [options] COMMAND FILE...\n"},
        {Cli, {"run", "--help"}, "Usage: rolvega-cli run [options] FILE... -o OUT.csv\n"},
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
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    }
}

}  // namespace
