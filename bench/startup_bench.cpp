// The start-up of rolvega-cli, as processes: a one-file check against the
// bare program (bare_read) that reads the same file, whose ratio is the goal
// (at most 3); and 1,000 one-file check processes against one check of the
// same 1,000 files, which shows what a process costs beside a load. Every
// process is started as a shell starts it (posix_spawn), its output into
// /dev/null, and waited for.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string Sample = std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk";

// Runs the program to its end; false when it could not start or failed.
bool Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments, int processes = 1) {
    for (auto _ : state) {
        for (int i = 0; i < processes; ++i) {
            if (!Spawn(arguments)) {
                state.SkipWithError(("the process failed: " + arguments.front()).c_str());
                return;
            }
        }
    }
}

void BM_BareReadProcess(benchmark::State& state) { Measure(state, {ROLVEGA_BARE_READ, Sample}); }
BENCHMARK(BM_BareReadProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CheckProcess(benchmark::State& state) { Measure(state, {ROLVEGA_CLI, "check", Sample}); }
BENCHMARK(BM_CheckProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CheckThousandProcesses(benchmark::State& state) { Measure(state, {ROLVEGA_CLI, "check", Sample}, 1000); }
BENCHMARK(BM_CheckThousandProcesses)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckThousandFiles(benchmark::State& state) {
    std::vector<std::string> arguments{ROLVEGA_CLI, "check"};
    arguments.insert(arguments.end(), 1000, Sample);
    Measure(state, arguments);
}
BENCHMARK(BM_CheckThousandFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
