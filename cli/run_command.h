// rolvega-cli run: the train driven along a route while time runs.
#pragma once

#include <QStringList>

/// True when the command line asks for "run" (its first argument after the
/// program name), which has options of its own.
bool IsRunCommand(int argc, char* argv[]);

/// rolvega-cli run FILE... [--route R.csv] [--target-speed KMH]
///   [--until-speed KMH | --distance M | --time S] [--brake-at M] [--dt S]
///   -o run.csv [--chart run.png|svg|pdf] [--summary-json S.json]
/// Runs inside rolvega-cli's application (arguments as it received them),
/// prints the summary in readable lines on standard output and returns the
/// exit status (0 done, 1 a file did not load, an output was not written or
/// the run did not complete, 2 a wrong command line).
int RunRunCommand(const QStringList& arguments);
