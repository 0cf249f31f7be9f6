// rolvega-cli study: many runs from a table, on every core, in parts across
// machines and merged back.
#pragma once

#include <span>
#include <string>

/// True when the command line (the arguments after the program's name) asks
/// for "study", its first argument, which has options of its own.
bool IsStudyCommand(std::span<const std::string> arguments);

/// rolvega-cli study STUDY.csv -o results.csv [--vary NAME=V1,V2,...]...
///   [--jobs N] [--shard K/N] [--format csv|json]
/// rolvega-cli study --merge PART... -o results.csv
/// Runs every row of the study (each as rolvega-cli run runs it) in up to N
/// threads and writes one row of results per run in the study's order, or
/// merges the results of its parts. Returns the exit status: 0 every run
/// completed and the results were written, 1 a row could not run or the
/// results were not written, 2 a wrong command line, 3 a run did not
/// complete.
int RunStudyCommand(std::span<const std::string> arguments);
