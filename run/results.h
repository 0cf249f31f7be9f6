// The outputs of a run (results.cpp): the time series as CSV, the summary
// in lines and as JSON, the progress in words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include "run/run.h"

/// CSV: time_s,distance_m,speed_kmh,acceleration_ms2,main_position,
/// secondary_position,motor_current_a,tractive_force_n,braking_force_n, then
/// coupler_N_force_n,coupler_N_gap_m per coupler, then wheel_slip. Numbers
/// are the shortest text that reads back as the same double; time_s is
/// rounded to the microsecond first, so steps of 0.01 s read 503.9, not
/// 503.90000000000003.
std::string SeriesCsvHeader(std::size_t couplers);
/// One row, with its line end, appended to out.
void AppendSeriesCsvRow(std::string& out, const RunSample& sample, std::size_t couplers);
/// The header and every row.
std::string SeriesCsv(const std::vector<RunSample>& samples, std::size_t couplers);
/// The summary in readable lines, one fact per line.
std::string SummaryText(const RunSummary& summary);
/// The summary as a JSON object.
std::string SummaryJson(const RunSummary& summary);
/// A run in progress in words: "0:12:05 simulated, 14.3 km, 23 % done, 1,350
/// simulated s per s" (the last part only when wallSeconds is above 0).
std::string ProgressText(const TrainRun& run, double wallSeconds);
/// The JSON's word for an end: "reached_speed", "cannot_start", ...
const char* RunEndWord(RunEnd end);
/// How a run ended in a user's words: "stalled", "ran the distance", ...
const char* RunEndWords(RunEnd end);
/// "careful", "fastest".
const char* DrivingStyleWord(DrivingStyle style);
