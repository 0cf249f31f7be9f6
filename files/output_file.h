// The one way every output of the window and rolvega-cli reaches its file.
//
// The bytes are complete in memory before anything is touched, then:
// - "-" is standard output;
// - a target that is the same file as one of the inputs (through links, hard
//   links included) is refused, and nothing is written;
// - an existing character or block device, named pipe or socket is written in
//   place, so "/dev/null" or "/dev/stdout" stay what they are;
// - a regular file, existing or not, is written to a temporary file beside it
//   (beside the link's target for a link), which replaces it only when every
//   byte has reached the disk. A failure leaves the old file as it was.
// Every failure names the system's reason ("No space left on device").
#pragma once

#include <span>
#include <string>
#include <string_view>

/// The output name that means standard output.
inline constexpr const char* StandardOutputName = "-";

/// True for "-" and for an existing device, named pipe or socket: outputs
/// whose name says nothing about the format of what they take.
bool IsStreamOutput(const std::string& fileName);

/// Writes bytes to fileName (in the system's encoding) as described above.
/// inputs are the files the output was made from (names as opened; names that
/// no longer exist are passed over). False with a one-line message when the
/// bytes did not all arrive; control characters of names are shown as \xNN.
bool WriteOutputFile(const std::string& fileName, std::string_view bytes, std::span<const std::string> inputs,
                     std::string& error);
