#include "mover/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "mover/mover.h"

namespace {

constexpr char EndOfFileMark = 26;

bool IsTokenSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

InputError::InputError(const std::string& fileName, std::int32_t line, const std::string& what)
    : std::runtime_error(what), fileName_(fileName), line_(line) {}

namespace {

// What a file that is not a regular one is, as the reason it is not read.
std::string NotAFile(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a regular file";
    return std::string("it is ") + kind + ", not a file";
}

std::string TooLarge(std::int64_t size) {
    constexpr std::int64_t MB = 1024 * 1024;
    return "it is " + std::to_string((size + MB - 1) / MB) + " MB, more than the " +
           std::to_string(MaxTextFileSize / MB) + " MB a characteristics file may have";
}

// The reason a file of this kind and size is not read; empty when it is read.
std::string Refusal(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return NotAFile(st.st_mode);
    if (st.st_size > MaxTextFileSize) return TooLarge(st.st_size);
    return std::string();
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// The kind and size are looked at before the file is opened, so a pipe or a
// device is never opened at all; they are looked at again on the opened file
// in case the name was replaced meanwhile. Opening does not wait (a pipe put
// there since would otherwise block until a writer comes).
bool TextFile::Open(const std::string& path) {
    Close();
    openFailure_.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        openFailure_ = std::strerror(errno);
        return false;
    }
    openFailure_ = Refusal(st);
    if (!openFailure_.empty()) return false;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0) {
        openFailure_ = std::strerror(errno);
        return false;
    }
    openFailure_ = Refusal(st);
    if (!openFailure_.empty()) return false;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);

    // Read straight into the one buffer; a file that grows while it is read
    // is still cut off at the limit.
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            openFailure_ = std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::int64_t>(data.size()) > MaxTextFileSize) {
            openFailure_ = TooLarge(static_cast<std::int64_t>(data.size()));
            return false;
        }
    }
    OpenText(std::move(data), path);
    return true;
}

void TextFile::OpenText(std::string text, const std::string& name) {
    data_ = std::move(text);
    name_ = name;
    pos_ = 0;
    line_ = 1;
    afterCR_ = false;
    open_ = true;
}

void TextFile::Close() {
    data_.clear();
    data_.shrink_to_fit();
    pos_ = 0;
    line_ = 1;
    afterCR_ = false;
    open_ = false;
}

bool TextFile::AtEnd() const {
    std::size_t p = pos_;
    if (afterCR_ && p < data_.size() && data_[p] == '\n') ++p;  // rest of a CR LF line end
    return p >= data_.size() || data_[p] == EndOfFileMark;
}

std::string_view TextFile::Unread() const {
    std::size_t p = pos_;
    if (afterCR_ && p < data_.size() && data_[p] == '\n') ++p;  // rest of a CR LF line end
    return std::string_view(data_).substr(p);
}

void TextFile::Advance() {
    const char c = data_[pos_++];
    if (c == '\r') {
        ++line_;
        afterCR_ = true;
        return;
    }
    if (c == '\n' && !afterCR_) ++line_;
    afterCR_ = false;
}

void TextFile::SkipPendingLineFeed() {
    if (afterCR_ && pos_ < data_.size() && data_[pos_] == '\n') Advance();
}

std::string TextFile::ReadLine() {
    SkipPendingLineFeed();
    const std::size_t start = pos_;
    // Up to the line end or the end of the file; no line end is passed, so
    // the line count stays.
    std::size_t end = data_.size();
    for (const char stop : {'\n', '\r', EndOfFileMark}) {
        const void* found = std::memchr(data_.data() + start, stop, end - start);
        if (found) end = static_cast<std::size_t>(static_cast<const char*>(found) - data_.data());
    }
    pos_ = end;
    std::string line = data_.substr(start, pos_ - start);
    afterCR_ = false;
    if (!AtEnd()) {
        Advance();  // the CR or LF
        SkipPendingLineFeed();
    }
    return line;
}

void TextFile::SkipLine() { (void)ReadLine(); }

char TextFile::ReadChar() {
    if (pos_ >= data_.size() || data_[pos_] == EndOfFileMark) return EndOfFileMark;
    const char c = data_[pos_];
    Advance();
    return c;
}

std::string TextFile::NextToken() {
    while (!AtEnd() && IsTokenSeparator(data_[pos_])) Advance();
    // A token holds no line end, so taking it leaves the line count as it is.
    const std::size_t start = pos_;
    const std::size_t size = data_.size();
    while (pos_ < size && data_[pos_] != EndOfFileMark && !IsTokenSeparator(data_[pos_])) ++pos_;
    if (pos_ > start) afterCR_ = false;
    return data_.substr(start, pos_ - start);
}

namespace {

// The token as shown in a message: at most 40 characters.
std::string Shown(const std::string& token) {
    return token.size() <= 40 ? token : token.substr(0, 40) + "...";
}

}  // namespace

// A token holds no line end, so after NextToken line_ is still the token's line.
std::int32_t TextFile::ReadWholeToken() {
    const std::string token = NextToken();
    if (token.empty()) return 0;  // end of the file
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(token, value, failPosition)) {
        throw InputError(name_, line_, "invalid whole number \"" + Shown(token) + "\" in a table");
    }
    return value;
}

double TextFile::ReadRealToken() {
    const std::string token = NextToken();
    if (token.empty()) return 0.0;  // end of the file
    double value = 0.0;
    std::int32_t failPosition = 0;
    if (!ParseReal(token, value, failPosition)) {
        throw InputError(name_, line_, "invalid number \"" + Shown(token) + "\" in a table");
    }
    return value;
}
