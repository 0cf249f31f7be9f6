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
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "mover/load_diagnostics.h"

namespace {

std::string Quoted(const std::string& name) { return "\"" + SanitizedText(name) + "\""; }

std::string CannotWrite(const std::string& name, const std::string& reason) {
    return "cannot write " + Quoted(name) + ": " + reason;
}

std::string SystemReason(int error) { return std::strerror(error); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The descriptor of the process's own standard output or error that name
// means, or -1. By name: "-" and the names the system gives the two streams
// (/dev/stdout, /dev/fd/2, /proc/self/fd/1, this process's /proc/PID/fd/1).
// By device and inode: any other name of the file or pipe a stream is, so a
// stream redirected to a file is written in place rather than replaced
// behind the shell's back. A character device (a terminal, /dev/null) is
// shared by every program and written in place anyway, so it is told only by name.
int StandardStreamOf(const std::string& name) {
    if (name == StandardOutputName) return STDOUT_FILENO;
    const std::string pid = std::to_string(::getpid());
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        const std::string number = std::to_string(fd);
        const std::string names[] = {fd == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr", "/dev/fd/" + number,
                                     "/proc/self/fd/" + number, "/proc/thread-self/fd/" + number,
                                     "/proc/" + pid + "/fd/" + number};
        for (const std::string& known : names) {
            if (name == known) return fd;
        }
    }
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || S_ISCHR(st.st_mode)) return -1;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (::fstat(fd, &stream) == 0 && SameFile(st, stream)) return fd;
    }
    return -1;
}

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
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now; 0 or the errno of close (a network file reports late write failures here).
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Named temporary files that exist right now, removed by the handler of
// every signal that ends the program and can be caught, before the signal
// ends it as it would have. A slot is claimed with one flag and shown to the
// handler with another once its name is whole.
constexpr std::size_t NamedSlots = 32;
struct NamedSlot {
    std::atomic<bool> Claimed{false};
    std::atomic<bool> Ready{false};
    char Path[PATH_MAX] = {};
};
NamedSlot namedSlots[NamedSlots];

extern "C" void RemoveNamedTemporaries(int signal) {
    for (NamedSlot& slot : namedSlots) {
        if (slot.Ready.load(std::memory_order_acquire)) ::unlink(slot.Path);
    }
    // SA_RESETHAND put the default back: raised again, the signal ends the program.
    ::raise(signal);
}

// The signals whose default action ends the program (with a core dump or
// without) and that can be caught: SIGKILL and SIGSTOP cannot, and those
// whose default is to be ignored or to stop leave the program running.
std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// The handler goes only where the program left the default action (a
// sanitizer's own handler of SIGSEGV, or a signal the caller ignores, stays).
void InstallRemoval() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : EndingSignals()) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction act {};
            act.sa_handler = RemoveNamedTemporaries;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(signal, &act, nullptr);
        }
    });
}

// A name in a slot while it lives; none when the name does not fit or every
// slot is taken (the file is then removed only by the code that made it).
class NamedTemporary {
public:
    explicit NamedTemporary(const std::string& path) {
        if (path.size() >= PATH_MAX) return;
        InstallRemoval();
        for (NamedSlot& s : namedSlots) {
            bool free = false;
            if (!s.Claimed.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
            std::memcpy(s.Path, path.c_str(), path.size() + 1);
            s.Ready.store(true, std::memory_order_release);
            slot_ = &s;
            return;
        }
    }
    ~NamedTemporary() {
        if (!slot_) return;
        slot_->Ready.store(false, std::memory_order_release);
        slot_->Claimed.store(false, std::memory_order_release);
    }
    NamedTemporary(const NamedTemporary&) = delete;
    NamedTemporary& operator=(const NamedTemporary&) = delete;

private:
    NamedSlot* slot_ = nullptr;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a regular output replaces: the final target of a link, so the
// link stays a link, also where that target does not exist yet (as cp
// does); the name itself otherwise. Empty with errno for a loop of links.
std::string ReplacedFile(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (path != name || ::stat(path.c_str(), &st) != 0) return path;
            std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
            return resolved ? std::string(resolved.get()) : path;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::string();
}

std::string TemporaryName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return folder + "/.rolvega-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

// A named temporary file in folder, created with the permissions a new file
// gets (0666 less the umask); -1 with errno when none can be made.
int MakeNamedTemporary(const std::string& folder, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(folder);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Bytes kept before they are written.
constexpr std::size_t BufferBytes = 256 * 1024;

}  // namespace

struct OutputFile::State {
    enum class Kind : std::uint8_t { StandardStream, InPlace, Replacing };
    std::string Name;
    Kind How = Kind::Replacing;
    int Stream = -1;  // StandardStream: STDOUT_FILENO or STDERR_FILENO
    Descriptor Out;
    std::string Buffer;
    bool Failed = false;
    // Replacing: the file replaced and the temporary file beside it.
    std::string Target;
    std::string Folder;
    bool Unnamed = false;  // made with O_TMPFILE: the file has no name until committed
    std::string Temporary;  // the name of a named temporary file
    std::optional<NamedTemporary> Registered;
    std::vector<std::string> Inputs;

    ~State() { Discard(); }

    void Discard() {
        if (How == Kind::Replacing && !Temporary.empty()) ::unlink(Temporary.c_str());
        Temporary.clear();
        Registered.reset();
    }

    bool Fail(const std::string& reason, std::string& error) {
        Failed = true;
        Discard();
        Out.Reset(-1);
        error = How == Kind::StandardStream ? "cannot write to " + StreamName() + ": " + reason : CannotWrite(Name, reason);
        return false;
    }

    bool Flush(std::string& error) {
        if (Buffer.empty()) return true;
        const int failed = WriteAll(Out.Get(), Buffer);
        Buffer.clear();
        return failed == 0 || Fail(SystemReason(failed), error);
    }

    std::string StreamName() const { return Stream == STDERR_FILENO ? "standard error" : "standard output"; }

    // The stream's own descriptor, shared with the shell that set it up: a
    // file it points to is written from where the stream stands (after what
    // the program printed before), never replaced.
    bool OpenStandardStream(int fd, std::string& error) {
        How = Kind::StandardStream;
        Stream = fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return Fail(SystemReason(errno), error);
        // Appending to an input (">> in.chk") would spoil it as surely as replacing it.
        if (S_ISREG(st.st_mode)) {
            if (const auto input = InputAt(st, Inputs)) {
                Failed = true;
                error = "will not write to " + StreamName() + ": it is the input file " + Quoted(*input);
                return false;
            }
        }
        Out.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (Out.Get() < 0) return Fail(SystemReason(errno), error);
        return true;
    }

    // A socket takes the bytes over a stream connection.
    bool OpenSocket(std::string& error) {
        How = Kind::InPlace;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (Name.size() >= sizeof address.sun_path) return Fail("the name of the socket is too long to connect to", error);
        std::memcpy(address.sun_path, Name.c_str(), Name.size() + 1);
        Out.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (Out.Get() < 0 || ::connect(Out.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return Fail(SystemReason(errno), error);
        }
        return true;
    }

    // A device or named pipe is opened as it is and written in place. Opening
    // never waits: a named pipe that nobody reads is reported, not waited on.
    // Nothing when the name turned out to be a regular file meanwhile.
    std::optional<bool> OpenInPlace(bool namedPipe, std::string& error) {
        How = Kind::InPlace;
        Out.Reset(::open(Name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (Out.Get() < 0) {
            const int failed = errno;
            const bool noReader = namedPipe && failed == ENXIO;
            return Fail(noReader ? "no program is reading from the named pipe" : SystemReason(failed), error);
        }
        struct stat st {};
        if (::fstat(Out.Get(), &st) != 0) return Fail(SystemReason(errno), error);
        if (S_ISREG(st.st_mode)) {  // replaced by a file since it was looked at
            Out.Reset(-1);
            return std::nullopt;
        }
        const int flags = ::fcntl(Out.Get(), F_GETFL);
        if (flags >= 0) ::fcntl(Out.Get(), F_SETFL, flags & ~O_NONBLOCK);  // from now on a slow reader is waited for
        return true;
    }

    bool OpenReplacing(const struct stat* existing, std::string& error) {
        How = Kind::Replacing;
        Target = ReplacedFile(Name);
        if (Target.empty()) return Fail(SystemReason(errno), error);
        Folder = FolderOf(Target);
        // An unnamed file in the target's folder: nothing is left if the program dies.
        Out.Reset(::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        Unnamed = Out.Get() >= 0;
        if (!Unnamed) {
            const int failed = errno;
            // Only a file system without unnamed files gets a named one; other reasons are the answer.
            if (failed != EOPNOTSUPP && failed != EISDIR && failed != EINVAL) return Fail(SystemReason(failed), error);
            Out.Reset(MakeNamedTemporary(Folder, Temporary));
            if (Out.Get() < 0) {
                Temporary.clear();
                return Fail(SystemReason(errno), error);
            }
            Registered.emplace(Temporary);
        }
        // The replacement keeps the permissions of the file it replaces.
        if (existing) (void)::fchmod(Out.Get(), existing->st_mode & 07777);
        return true;
    }

    // Gives the unnamed file a name in its folder, to be renamed onto the target.
    int NameUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(Out.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            Temporary = TemporaryName(Folder);
            Registered.emplace(Temporary);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
            const int failed = errno;
            Temporary.clear();
            Registered.reset();
            if (failed != EEXIST) return failed;
        }
        return EEXIST;
    }

    bool CommitReplacing(std::string& error) {
        // Delayed allocation and network files report a full disk only here.
        if (::fsync(Out.Get()) != 0) return Fail(SystemReason(errno), error);
        // The target may have become an input while the output was made.
        struct stat st {};
        if (::stat(Target.c_str(), &st) == 0) {
            if (const auto input = InputAt(st, Inputs)) {
                Failed = true;
                Discard();
                error = RefusedOverInput(Name, *input);
                return false;
            }
        }
        if (Unnamed) {
            if (const int failed = NameUnnamed()) return Fail(SystemReason(failed), error);
        }
        if (const int failed = Out.Close()) return Fail(SystemReason(failed), error);
        if (::rename(Temporary.c_str(), Target.c_str()) != 0) return Fail(SystemReason(errno), error);
        Temporary.clear();
        Registered.reset();
        return true;
    }
};

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

const std::string& OutputFile::Name() const {
    static const std::string none;
    return state_ ? state_->Name : none;
}

bool OutputFile::Open(const std::string& fileName, std::span<const std::string> inputs, std::string& error) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.Name = fileName;
    s.Inputs.assign(inputs.begin(), inputs.end());
    if (const int stream = StandardStreamOf(fileName); stream >= 0) return s.OpenStandardStream(stream, error);
    if (fileName.empty()) {
        s.Failed = true;
        error = "cannot write a file without a name";
        return false;
    }
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        const int failed = errno;
        if (failed != ENOENT) return s.Fail(SystemReason(failed), error);
        return s.OpenReplacing(nullptr, error);  // a new file, or a link to nothing yet
    }
    if (const auto input = InputAt(st, inputs)) {
        s.Failed = true;
        error = RefusedOverInput(fileName, *input);
        return false;
    }
    if (S_ISDIR(st.st_mode)) return s.Fail(SystemReason(EISDIR), error);
    if (S_ISSOCK(st.st_mode)) return s.OpenSocket(error);
    if (!S_ISREG(st.st_mode)) {
        const std::optional<bool> opened = s.OpenInPlace(S_ISFIFO(st.st_mode), error);
        if (opened) return *opened;
        if (::stat(fileName.c_str(), &st) != 0) return s.Fail(SystemReason(errno), error);
        if (const auto input = InputAt(st, inputs)) {
            s.Failed = true;
            error = RefusedOverInput(fileName, *input);
            return false;
        }
    }
    return s.OpenReplacing(&st, error);
}

bool OutputFile::Write(std::string_view bytes, std::string& error) {
    if (!state_ || state_->Failed || state_->Out.Get() < 0) {
        error = "cannot write " + (state_ ? Quoted(state_->Name) : std::string("an output")) + ": it is not open";
        return false;
    }
    State& s = *state_;
    if (s.Buffer.size() + bytes.size() < BufferBytes) {
        s.Buffer.append(bytes);
        return true;
    }
    if (!s.Flush(error)) return false;
    if (bytes.size() >= BufferBytes) {
        const int failed = WriteAll(s.Out.Get(), bytes);
        return failed == 0 || s.Fail(SystemReason(failed), error);
    }
    s.Buffer.assign(bytes);
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (!Write({}, error)) return false;
    State& s = *state_;
    if (!s.Flush(error)) return false;
    bool done = true;
    if (s.How == State::Kind::Replacing) {
        done = s.CommitReplacing(error);
    } else if (const int failed = s.Out.Close()) {
        done = s.Fail(SystemReason(failed), error);
    }
    s.Failed = true;  // nothing more goes in
    return done;
}

bool WriteOutputFile(const std::string& fileName, std::string_view bytes, std::span<const std::string> inputs,
                     std::string& error) {
    OutputFile out;
    return out.Open(fileName, inputs, error) && out.Write(bytes, error) && out.Commit(error);
}

bool SameOutput(const std::string& a, const std::string& b) {
    const int streamA = StandardStreamOf(a);
    if (streamA >= 0 && streamA == StandardStreamOf(b)) return true;
    auto place = [](const std::string& name, struct stat& st) {
        if (const int stream = StandardStreamOf(name); stream >= 0) return ::fstat(stream, &st) == 0;
        return ::stat(name.c_str(), &st) == 0;
    };
    struct stat sa {};
    struct stat sb {};
    const bool hasA = place(a, sa);
    const bool hasB = place(b, sb);
    if (hasA && hasB) return SameFile(sa, sb) && !S_ISCHR(sa.st_mode);
    if (hasA || hasB) return false;
    // Neither exists yet: the same name in the same folder (the folders compared as files).
    const std::string ta = ReplacedFile(a);
    const std::string tb = ReplacedFile(b);
    const std::size_t sla = ta.rfind('/');
    const std::size_t slb = tb.rfind('/');
    const std::string na = sla == std::string::npos ? ta : ta.substr(sla + 1);
    const std::string nb = slb == std::string::npos ? tb : tb.substr(slb + 1);
    if (na != nb) return false;
    struct stat fa {};
    struct stat fb {};
    return ::stat(FolderOf(ta).c_str(), &fa) == 0 && ::stat(FolderOf(tb).c_str(), &fb) == 0 && SameFile(fa, fb);
}

bool IsStandardOutput(const std::string& fileName) { return StandardStreamOf(fileName) == STDOUT_FILENO; }

bool IsStreamOutput(const std::string& fileName) {
    if (StandardStreamOf(fileName) >= 0) return true;
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

