// A study (study.cpp): many runs described by a table, one run per row, run
// in the threads of one process and gathered in the study's order whatever
// the threads; its interleaved parts (shards) run apart, on other machines
// too, and merged back into the file one process would have written.
//
// The table is CSV: a header of column names, then one row per run; a field
// may be quoted ("a, b" with "" for a quote inside), the fields are trimmed
// of blanks outside quotes, blank lines and lines starting with '#' are
// skipped, a UTF-8 byte-order mark before the header is passed over. What
// the columns mean is the caller's (rolvega-cli study: the train's files and
// the options of run). No Qt.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"

/// One row of a study: a run.
struct StudyRow {
    std::size_t Index = 0;             ///< 1-based, its place in the study (and the grid)
    std::size_t Line = 0;              ///< 1-based line of the study file
    std::vector<std::string> Cells;    ///< per column, as written (unquoted, trimmed)
    /// Per column, the 1-based column of the line its cell starts at; 0 for
    /// a value of --vary, which the command line gave.
    std::vector<std::size_t> Columns;
    std::string Problem;               ///< what is wrong with the row as CSV; empty when nothing
    std::size_t ProblemColumn = 0;     ///< where on its line
};

struct Study {
    std::string FileName;
    std::vector<std::string> Names;    ///< the columns, in the header's order
    std::size_t HeaderLine = 0;        ///< 1-based line of the header
    std::vector<std::size_t> NameColumns;  ///< per column, where its name starts on the header's line; 0 for a vary
    std::vector<StudyRow> Rows;        ///< in the study's order
};

/// Parses a study's CSV. False with "FILE:LINE:COLUMN: message" in error
/// when the header is wrong (no header, an empty or repeated name, a quote
/// not closed) or there is no row. A row that is wrong as CSV (more or
/// fewer fields than the header, a quote not closed, text after a closing
/// quote) is kept with its Problem: the other rows still run.
bool ParseStudy(std::string_view text, const std::string& fileName, Study& study, std::string& error);

/// One --vary of a study: a column and the values it takes.
struct StudyVary {
    std::string Name;
    std::vector<std::string> Values;
};
/// "NAME=V1,V2,..." as --vary gives it; nothing when there is no name, no
/// '=' or an empty value.
std::optional<StudyVary> ParseStudyVary(std::string_view text);

/// Every row of the study becomes the grid of the varies over it: the
/// cartesian product, the first vary the slowest, each value replacing the
/// row's cell of that column (a column the study lacks is added at the
/// end). The rows are numbered anew in that order.
void VaryStudy(Study& study, const std::vector<StudyVary>& varies);

/// The K-th (1-based) of N interleaved parts: the rows whose index less one
/// leaves K − 1 divided by N, each keeping its index.
void ShardStudy(Study& study, std::size_t k, std::size_t n);

/// "K/N" with 1 ≤ K ≤ N; nothing otherwise.
std::optional<std::pair<std::size_t, std::size_t>> ParseShard(std::string_view text);

/// What one row gave: a summary, or the reason it could not run.
struct StudyResult {
    std::optional<RunSummary> Summary;
    std::string Error;  ///< its first line, when there is no summary
};

/// The results as CSV: run (the row's index), the study's columns as
/// written, then end, end_message, the figures of the summary (time_s,
/// distance_m, route_time_s, top_speed_kmh, the energy drawn and its parts,
/// the largest coupler tension and compression, stops_made and, driven to a
/// plan, stops_on_time), each the
/// shortest text that reads back as the same double, empty where the run
/// has none. A row that could not run has end "error" and its reason.
std::string StudyCsvHeader(const Study& study);
std::string StudyCsvRow(const StudyRow& row, const StudyResult& result);
/// The same as one JSON object {"runs": [...]}, each run an object with
/// run, inputs (column → text), end, end_message and the figures (null where
/// the run has none).
std::string StudyJson(const Study& study, const std::vector<StudyResult>& results);

/// Joins parts of a study's results (each with its header; a part may be
/// several parts one after the other, their headers repeated) into the file
/// the whole study gives: one header, the rows in the order of their run
/// index. False with a message when the headers differ, a row has no index,
/// an index is repeated or missing (every run from 1 to the last must be
/// there) or there is no row. names: the parts' names for messages.
bool MergeStudyParts(const std::vector<std::string>& parts, const std::vector<std::string>& names,
                     std::string& merged, std::string& error);

/// Calls work(i) for every i below count in up to jobs threads (the calling
/// thread alone for one job), and done(i) on the calling thread for i = 0,
/// 1, 2 ... in that order, each as soon as it and every one before it are
/// ready; finished(n) on the calling thread whenever n of them have ended,
/// in any order. An exception thrown by work(i) is thrown by this call in
/// done's place, once the threads have stopped.
void RunInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& done,
                const std::function<void(std::size_t)>& finished = {});
