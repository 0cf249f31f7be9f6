// rolvega-cli run: the train driven along a route while time runs.
#pragma once

#include <span>
#include <string>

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
