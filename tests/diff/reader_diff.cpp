// Reader comparison harness: loads each characteristics file named on
// standard input (one path a line, each ending in ".chk") as the window's
// Load does and prints everything the load leaves behind: the read result,
// LoadErrorCode, LinesRead, the post-load check's result, an input error and
// its line, and the whole vehicle record (after a failed read too).
//
// The same source is compiled against the mover library of two trees (see
// scripts/diff-reader.sh); their outputs must then be equal byte for byte.
// Each file is loaded in a child process, so every load starts from the
// globals of a fresh program and a crash or a hang is reported, not fatal.
// Built with -DDIFF_WITH_LOAD_VEHICLE_FILE it loads through LoadVehicleFile
// instead, to compare that one load function with the steps it replaces.
// Lines starting with "what:" carry the input error's message, which a
// comparison may leave out when only the wording changed.
// Built with -DDIFF_WITH_WARNINGS it prints instead what a person is told
// about the load: the outcome, the explanation of a failure with its line,
// and every warning with its line and column (LoadVehicleFile).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#ifndef DIFF_WITH_WARNINGS
#include "cli/record_json.h"
#endif
#include "mover/mover.h"
#include "mover/text_file.h"
#if defined(DIFF_WITH_LOAD_VEHICLE_FILE) || defined(DIFF_WITH_WARNINGS)
#include "mover/load_diagnostics.h"
#include "mover/vehicle_load.h"
#endif

namespace {

#ifdef DIFF_WITH_WARNINGS
std::string LoadOne(const std::string& path) {
    auto vehicle = std::make_unique<TMoverParameters>();
    const VehicleLoad load = LoadVehicleFile(*vehicle, path, "lokomotywa");
    std::string out = "outcome=" + std::to_string(static_cast<int>(load.Result)) + " code=" + std::to_string(load.Code) +
                      " lines=" + std::to_string(load.LinesRead) + "\n";
    if (load.Diagnosis) {
        out += "error " + std::to_string(load.Diagnosis->Line) + ": " + load.Diagnosis->Message + "\n";
    }
    for (const LoadWarning& warning : load.Warnings) {
        out += "warning " + std::to_string(warning.Line) + ":" + std::to_string(warning.Column) + ": " +
               warning.Message + "\n";
    }
    out += "not shown=" + std::to_string(load.WarningsNotShown) + "\n";
    return out;
}
#else
// As the window splits a chosen name: folder with its separator, and the
// type name before the first ".chk" of the file part.
void Split(const std::string& path, std::string& directory, std::string& typeName) {
    const std::size_t cut = path.find_last_of("/\\");
    const std::string filePart = cut == std::string::npos ? path : path.substr(cut + 1);
    directory = path.substr(0, path.size() - filePart.size());
    const std::size_t extension = filePart.find(".chk");
    typeName = extension == std::string::npos ? std::string() : filePart.substr(0, extension);
}

std::string LoadOne(const std::string& path) {
    std::string directory;
    std::string typeName;
    Split(path, directory, typeName);
    auto vehicle = std::make_unique<TMoverParameters>();
#ifdef DIFF_WITH_LOAD_VEHICLE_FILE
    // The one load function of trees that have it, in place of the steps below.
    const VehicleLoad load = LoadVehicleFile(*vehicle, path, "lokomotywa");
    const int read = load.Result == VehicleLoad::Outcome::ReadFailed ? 0
                     : load.Result == VehicleLoad::Outcome::InputError ? -1
                                                                       : 1;
    const int check = read != 1 ? -1 : load.Loaded() ? 1 : 0;
    std::string out;
    if (load.Error) {
        out += "inputerror=1 line=" + std::to_string(load.Error->Line()) + "\n";
        out += std::string("what: ") + load.Error->what() + "\n";
    } else {
        out += "inputerror=0\n";
    }
    (void)directory;
    (void)typeName;
#else
    RandomEventsDisabled = true;
    Create(*vehicle, Vector3{}, Vector3{}, 0.0, typeName, "lokomotywa", 0, std::string(), 1);
    std::string out;
    int read = -1;
    int check = -1;
    try {
        read = ReadCharacteristics(*vehicle, directory) ? 1 : 0;
        if (read == 1) check = CheckAfterLoad(*vehicle, 1) ? 1 : 0;
        out += "inputerror=0\n";
    } catch (const InputError& error) {
        out += "inputerror=1 line=" + std::to_string(error.Line()) + "\n";
        out += std::string("what: ") + error.what() + "\n";
    } catch (const std::exception& error) {
        out += std::string("exception: ") + error.what() + "\n";
    }
#endif
    out += "read=" + std::to_string(read) + " code=" + std::to_string(LoadErrorCode) +
           " lines=" + std::to_string(LinesRead) + " check=" + std::to_string(check) + "\n";
    out += RecordToJson(*vehicle);
    return out;
}
#endif

}  // namespace

int main() {
    std::string path;
    while (std::getline(std::cin, path)) {
        std::cout << "=== " << path << '\n' << std::flush;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return 2;
        const pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            close(pipeEnds[0]);
            alarm(20);  // a hang ends the child, and is reported below
            const std::string out = LoadOne(path);
            std::size_t done = 0;
            while (done < out.size()) {
                const ssize_t n = write(pipeEnds[1], out.data() + done, out.size() - done);
                if (n <= 0) _exit(3);
                done += static_cast<std::size_t>(n);
            }
            _exit(0);
        }
        close(pipeEnds[1]);
        char buffer[65536];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) std::cout.write(buffer, n);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) std::cout << "SIGNAL " << WTERMSIG(status) << '\n';
        else if (WEXITSTATUS(status) != 0) std::cout << "EXIT " << WEXITSTATUS(status) << '\n';
        std::cout << std::flush;
    }
    return 0;
}
