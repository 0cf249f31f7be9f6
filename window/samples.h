// Where the sample vehicles are: installed beside the program, or in the
// source tree of a build that was not installed.
#pragma once

#include <QString>

/// The sample locomotive's file name.
inline constexpr const char* SampleLocomotive = "loco_ep3000.chk";

/// The folder of the sample vehicles, with a closing "/".
QString SamplesFolder();
