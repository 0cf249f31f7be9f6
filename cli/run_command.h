// rolvega-cli run: the train driven along a route while time runs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "run/run.h"

/// True when the command line (the arguments after the program's name) asks
/// for "run", its first argument, which has options of its own.
bool IsRunCommand(std::span<const std::string> arguments);

/// rolvega-cli run FILE... [--route R.csv] [--target-speed KMH]
///   [--until-speed KMH | --distance M | --time S] [--brake-at M] [--stop M[:S]]...
///   [--dt S] [--sample S] -o run.csv [--chart run.png|svg|pdf] [--summary-json S.json]
/// Runs inside rolvega-cli's application on the arguments after "run" (as
/// the bytes the system gave), prints the summary in readable lines on
/// standard output and returns the exit status (0 done, 1 a file did not
/// load, a vehicle cannot run or an output was not written, 2 a wrong
/// command line, 3 the run did not complete).
int RunRunCommand(std::span<const std::string> arguments);

/// True when run's arguments (those after "run") ask for a chart, which
/// needs the GUI toolkit's fonts; false for a wrong command line.
bool RunDrawsChart(std::span<const std::string> arguments);

/// What one of run's options is, by its long name: none of them, one with a
/// value, one given once per value (--stop), one without a value, or an
/// output of the run or --help.
enum class RunOptionKind : std::uint8_t { None, Value, Repeatable, Flag, Output };
RunOptionKind RunOptionOf(std::string_view name);

/// What is wrong with run's arguments (files and options, no outputs) as run
/// checks its command line before loading anything, or nothing.
std::string CheckRunArguments(std::span<const std::string> arguments);

/// What a run without outputs gave.
struct RunOutcome {
    /// As run's exit status: 0 done, 1 a file did not load or a vehicle
    /// cannot run, 2 the options are wrong (also for this train or route), 3
    /// the run did not complete.
    int Status = 0;
    /// 1 and 2: what run says on standard error, a line each, with line ends.
    std::string Error;
    std::optional<RunSummary> Summary;  ///< 0 and 3
};

/// The run that run's arguments (files and options, no outputs) describe,
/// loaded, run and summarised as `rolvega-cli run` does in a process of its
/// own: the same records, the same draws and the same summary to the last
/// bit, in whatever thread, while other threads run theirs.
RunOutcome RunWithoutOutputs(std::span<const std::string> arguments);
