#include "files/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "mover/load_diagnostics.h"

namespace {

std::string Quoted(const std::string& name) { return "\"" + SanitizedText(name) + "\""; }

std::string CannotWrite(const std::string& name, const std::string& reason) {
    return "cannot write " + Quoted(name) + ": " + reason;
}

std::string SystemReason(int error) { return std::strerror(error); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The input that is the file st describes, if any.
std::optional<std::string> InputAt(const struct stat& st, std::span<const std::string> inputs) {
    for (const std::string& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && SameFile(in, st)) return input;
    }
    return std::nullopt;
}

std::string RefusedOverInput(const std::string& name, const std::string& input) {
    return "will not write " + Quoted(name) + ": it is the input file " + Quoted(input) +
           ", which the output would overwrite; choose another output name";
}

// Holds SIGPIPE back while it lives: a reader that goes away makes a write
// fail with EPIPE instead of ending the program (the window among them). A
// SIGPIPE raised meanwhile is taken off again before the mask is restored.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~PipeSignalHeld() {
        if (!held_) return;
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
    bool held_ = false;
};

// Writes every byte; 0, or the errno of the write that failed. A descriptor
// left non-blocking by someone else (a terminal, a pipe) is waited on.
int WriteAll(int fd, std::string_view bytes) {
    const PipeSignalHeld held;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
        } else {
            return n < 0 ? errno : EIO;  // a write of 0 bytes makes no progress
        }
    }
    return 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now; 0 or the errno of close (a network file reports late write failures here).
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

bool WriteStandardOutput(std::string_view bytes, std::span<const std::string> inputs, std::string& error) {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0) {
        error = "cannot write to standard output: " + SystemReason(errno);
        return false;
    }
    // Appending to an input (">> in.chk") would spoil it as surely as replacing it.
    if (S_ISREG(st.st_mode)) {
        if (const auto input = InputAt(st, inputs)) {
            error = "will not write to standard output: it is the input file " + Quoted(*input);
            return false;
        }
    }
    if (const int failed = WriteAll(STDOUT_FILENO, bytes)) {
        error = "cannot write to standard output: " + SystemReason(failed);
        return false;
    }
    return true;
}

// A socket takes the bytes over a stream connection.
bool WriteSocket(const std::string& name, std::string_view bytes, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) {
        error = CannotWrite(name, "the name of the socket is too long to connect to");
        return false;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0 ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = CannotWrite(name, SystemReason(errno));
        return false;
    }
    if (const int failed = WriteAll(socket.Get(), bytes)) {
        error = CannotWrite(name, SystemReason(failed));
        return false;
    }
    return true;
}

// A device or named pipe is opened as it is and written in place. Opening
// never waits: a named pipe that nobody reads is reported, not waited on.
// Returns nothing when the name turned out to be a regular file meanwhile.
std::optional<bool> WriteInPlace(const std::string& name, bool namedPipe, std::string_view bytes,
                                 std::string& error) {
    Descriptor out(::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (out.Get() < 0) {
        const int failed = errno;
        const bool noReader = namedPipe && failed == ENXIO;
        error = CannotWrite(name, noReader ? "no program is reading from the named pipe" : SystemReason(failed));
        return false;
    }
    struct stat st {};
    if (::fstat(out.Get(), &st) != 0) {
        error = CannotWrite(name, SystemReason(errno));
        return false;
    }
    if (S_ISREG(st.st_mode)) return std::nullopt;  // replaced by a file since it was looked at
    const int flags = ::fcntl(out.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(out.Get(), F_SETFL, flags & ~O_NONBLOCK);  // from now on a slow reader is waited for
    if (const int failed = WriteAll(out.Get(), bytes)) {
        error = CannotWrite(name, SystemReason(failed));
        return false;
    }
    if (const int failed = out.Close()) {
        error = CannotWrite(name, SystemReason(failed));
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a regular output replaces: the final target of a link, so the
// link stays a link; the name itself when it does not exist yet.
std::string ReplacedFile(const std::string& name) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : name;
}

// A temporary file beside target, created with the permissions a new file
// gets (0666 less the umask); -1 with errno when none can be made.
int MakeTemporary(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "/.rolvega-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteReplacing(const std::string& name, std::string_view bytes, const struct stat* existing,
                    std::string& error) {
    const std::string target = existing ? ReplacedFile(name) : name;
    std::string temporary;
    Descriptor out(MakeTemporary(target, temporary));
    if (out.Get() < 0) {
        error = CannotWrite(name, SystemReason(errno));
        return false;
    }
    // The replacement keeps the permissions of the file it replaces.
    if (existing) (void)::fchmod(out.Get(), existing->st_mode & 07777);
    int failed = WriteAll(out.Get(), bytes);
    // Delayed allocation and network files report a full disk only here.
    if (failed == 0 && ::fsync(out.Get()) != 0) failed = errno;
    if (failed == 0) failed = out.Close();
    if (failed == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failed = errno;
    if (failed != 0) {
        ::unlink(temporary.c_str());
        error = CannotWrite(name, SystemReason(failed));
        return false;
    }
    return true;
}

}  // namespace

bool IsStreamOutput(const std::string& fileName) {
    if (fileName == StandardOutputName) return true;
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool WriteOutputFile(const std::string& fileName, std::string_view bytes, std::span<const std::string> inputs,
                     std::string& error) {
    if (fileName == StandardOutputName) return WriteStandardOutput(bytes, inputs, error);
    if (fileName.empty()) {
        error = "cannot write a file without a name";
        return false;
    }
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        const int failed = errno;
        if (failed != ENOENT) {
            error = CannotWrite(fileName, SystemReason(failed));
            return false;
        }
        return WriteReplacing(fileName, bytes, nullptr, error);  // a new file (or a link to nothing yet)
    }
    if (const auto input = InputAt(st, inputs)) {
        error = RefusedOverInput(fileName, *input);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = CannotWrite(fileName, SystemReason(EISDIR));
        return false;
    }
    if (S_ISSOCK(st.st_mode)) return WriteSocket(fileName, bytes, error);
    if (!S_ISREG(st.st_mode)) {
        const std::optional<bool> written = WriteInPlace(fileName, S_ISFIFO(st.st_mode), bytes, error);
        if (written) return *written;
        if (::stat(fileName.c_str(), &st) != 0) {
            error = CannotWrite(fileName, SystemReason(errno));
            return false;
        }
        if (const auto input = InputAt(st, inputs)) {
            error = RefusedOverInput(fileName, *input);
            return false;
        }
    }
    return WriteReplacing(fileName, bytes, &st, error);
}
