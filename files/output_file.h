// The one way every output of the window and rolvega-cli reaches its file.
//
// An output is opened before the work that makes it, written piece by piece
// and committed at the end:
// - "-" is standard output; the process's own standard output or error by
//   any other name (/dev/stdout, /proc/self/fd/2, or the file or pipe the
//   stream is by device and inode) is written to that stream in place, from
//   where it stands;
// - a target that is the same file as one of the inputs (through links, hard
//   links included) is refused, and nothing is written;
// - an existing character or block device, named pipe or socket is written in
//   place as the bytes come, so "/dev/null" or "/dev/stdout" stay what they are;
// - a regular file, existing or not, is written to an unnamed temporary file
//   in its folder (the folder of the link's target for a link, also for a
//   link that points to nothing yet), which takes the file's place only when
//   every byte has reached the disk. A failure, an output never committed or
//   a program killed meanwhile leaves the old file as it was and nothing
//   beside it. Where the file system has no unnamed files the temporary file
//   is named ".rolvega-PID-N.tmp" and removed on failure and on every signal
//   that ends the program and can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
//   SIGPIPE, SIGALRM, SIGUSR1 ...).
// Every failure names the system's reason ("No space left on device").
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

/// The output name that means standard output.
inline constexpr const char* StandardOutputName = "-";

/// True for "-" and for an existing device, named pipe or socket (standard
/// output and error by any name among them): outputs whose name says nothing
/// about the format of what they take.
bool IsStreamOutput(const std::string& fileName);

/// True when the output is the process's own standard output, by any name:
/// whatever else the program would print there goes to standard error then.
bool IsStandardOutput(const std::string& fileName);

/// An output being written, as described above. Names are in the system's
/// encoding; control characters of names are shown as \xNN in messages.
class OutputFile {
public:
    OutputFile();
    /// Discards an output not committed: the temporary file goes, the old file stays.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Checks the name and prepares the output: the temporary file is made,
    /// a device or pipe opened, a socket connected. inputs are the files the
    /// output is made from (names as opened; names that no longer exist are
    /// passed over). False with a one-line message.
    bool Open(const std::string& fileName, std::span<const std::string> inputs, std::string& error);
    /// Adds bytes (kept in a buffer of a few hundred KiB between writes).
    /// False with a one-line message once a write failed; the output is
    /// then discarded.
    bool Write(std::string_view bytes, std::string& error);
    /// Writes what is left, makes it durable and puts the file in place.
    bool Commit(std::string& error);
    /// The name given to Open.
    const std::string& Name() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Opens, writes bytes and commits in one call.
bool WriteOutputFile(const std::string& fileName, std::string_view bytes, std::span<const std::string> inputs,
                     std::string& error);

/// True when two output names would write the same place: both "-", or the
/// same existing file (not a character device, which many outputs may share),
/// or the same new file (the same name in the same folder).
bool SameOutput(const std::string& a, const std::string& b);
