#include "mover/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mover/mover.h"
#include "text/utf8.h"

namespace {

constexpr char EndOfFileMark = TextFile::EndOfFileMark;

// What a byte is to the token reads: part of a token, a blank or tab, a
// line end, or the end-of-file mark; all but the first end a token.
enum ByteKind : std::uint8_t { TokenByte, BlankOrTab, CarriageReturn, LineFeed, EndMark };
constexpr std::array<ByteKind, 256> ByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    kinds[static_cast<unsigned char>(' ')] = BlankOrTab;
    kinds[static_cast<unsigned char>('\t')] = BlankOrTab;
    kinds[static_cast<unsigned char>('\r')] = CarriageReturn;
    kinds[static_cast<unsigned char>('\n')] = LineFeed;
    kinds[static_cast<unsigned char>(EndOfFileMark)] = EndMark;
    return kinds;
}();
ByteKind KindOf(char c) { return ByteKinds[static_cast<unsigned char>(c)]; }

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

std::string TooLarge(std::int64_t size, const char* kind) {
    constexpr std::int64_t MB = 1024 * 1024;
    return "it is " + std::to_string((size + MB - 1) / MB) + " MB, more than the " +
           std::to_string(MaxTextFileSize / MB) + " MB a " + kind + " may have";
}

// The reason a file of this kind and size is not read; empty when it is read.
std::string Refusal(const struct stat& st, const char* kind) {
    if (!S_ISREG(st.st_mode)) return NotAFile(st.st_mode);
    if (st.st_size > MaxTextFileSize) return TooLarge(st.st_size, kind);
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
bool ReadInputFile(const std::string& path, const char* kind, std::string& data, std::string& failure) {
    failure.clear();
    data.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    failure = Refusal(st, kind);
    if (!failure.empty()) return false;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    failure = Refusal(st, kind);
    if (!failure.empty()) return false;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);

    // Read straight into the one buffer; a file that grows while it is read
    // is still cut off at the limit.
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = std::strerror(errno);
            data.clear();
            return false;
        }
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::int64_t>(data.size()) > MaxTextFileSize) {
            failure = TooLarge(static_cast<std::int64_t>(data.size()), kind);
            data.clear();
            return false;
        }
    }
    return true;
}

bool TextFile::Open(const std::string& path) {
    Close();
    std::string data;
    if (!ReadInputFile(path, "characteristics file", data, openFailure_)) return false;
    OpenText(std::move(data), path);
    return true;
}

void TextFile::OpenText(std::string text, const std::string& name) {
    data_ = std::move(text);
    name_ = name;
    const void* mark = std::memchr(data_.data(), EndOfFileMark, data_.size());
    endMark_ = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - data_.data()) : data_.size();
    nextCR_ = 0;
    crSearched_ = false;  // looked for when first needed
    pos_ = 0;
    line_ = 1;
    afterCR_ = false;
    open_ = true;
}

void TextFile::Close() {
    data_.clear();
    data_.shrink_to_fit();
    pos_ = 0;
    endMark_ = 0;
    nextCR_ = 0;
    crSearched_ = false;
    line_ = 1;
    afterCR_ = false;
    open_ = false;
}

std::string_view TextFile::Unread() const {
    std::size_t p = pos_;
    if (afterCR_ && p < data_.size() && data_[p] == '\n') ++p;  // rest of a CR LF line end
    return std::string_view(data_).substr(p);
}

void TextFile::SkipPendingLineFeed() {
    if (afterCR_ && pos_ < data_.size() && data_[pos_] == '\n') Advance();
}

// The offset of the first CR, LF or character 26 from start on; the size of
// the contents when none follows. Reading never passes the first character
// 26, found once when the contents are set, and only moves forward, so the
// search for the next CR goes on from where the last one ended.
std::size_t TextFile::LineEnd(std::size_t start) {
    const char* const data = data_.data();
    if (!crSearched_ || nextCR_ < start) {
        crSearched_ = true;
        const void* cr = std::memchr(data + start, '\r', data_.size() - start);
        nextCR_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : data_.size();
    }
    const std::size_t limit = std::min(endMark_, nextCR_);
    if (start >= limit) return limit;
    if (data[start] == '\n') return start;  // an empty rest, as after a table row
    const void* lf = std::memchr(data + start, '\n', limit - start);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : limit;
}

std::string_view TextFile::ReadLineView() {
    SkipPendingLineFeed();
    const std::size_t start = pos_;
    // Up to the line end or the end of the file; no line end is passed, so
    // the line count stays.
    pos_ = LineEnd(start);
    const std::string_view line(data_.data() + start, pos_ - start);
    afterCR_ = false;
    if (!AtEnd()) {
        Advance();  // the CR or LF
        SkipPendingLineFeed();
    }
    return line;
}

std::string TextFile::ReadLine() { return std::string(ReadLineView()); }

void TextFile::SkipLine() { (void)ReadLineView(); }

// The word's characters stand together in the contents: reading them one by
// one changes nothing but the position, so the word is the run they span.
std::string_view TextFile::ReadWordView(std::int32_t* wordLine) {
    const char* const data = data_.data();
    if (wordLine) *wordLine = line_;
    // Separators before the word, each consumed as ReadChar consumes it.
    while (!AtEnd()) {
        if (wordLine) *wordLine = line_;
        const char c = data[pos_];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
        Advance();
    }
    if (AtEnd()) return std::string_view();
    // The word up to a separator, which is consumed too, or to the end.
    const std::size_t start = pos_;
    std::size_t p = pos_;
    const std::size_t size = data_.size();
    while (p < size && KindOf(data[p]) == TokenByte) ++p;
    pos_ = p;
    afterCR_ = false;
    const std::string_view word(data + start, p - start);
    if (!AtEnd()) Advance();  // the separator
    return word;
}

char TextFile::ReadChar() {
    if (pos_ >= data_.size() || data_[pos_] == EndOfFileMark) return EndOfFileMark;
    const char c = data_[pos_];
    Advance();
    return c;
}

std::string_view TextFile::NextToken() {
    const char* const data = data_.data();
    const std::size_t size = data_.size();
    std::size_t p = pos_;
    std::int32_t line = line_;
    bool afterCR = afterCR_;
    // Separators up to the token, with the line count of Advance; an LF that
    // only ends a CR LF at the end of the file stays unread, as AtEnd has it.
    for (; p < size; ++p) {
        const ByteKind kind = KindOf(data[p]);
        if (kind == BlankOrTab) {
            afterCR = false;
        } else if (kind == LineFeed) {
            if (afterCR && (p + 1 >= size || data[p + 1] == EndOfFileMark)) break;
            if (!afterCR) ++line;
            afterCR = false;
        } else if (kind == CarriageReturn) {
            ++line;
            afterCR = true;
        } else {
            break;
        }
    }
    // A token holds no line end, so taking it leaves the line count as it is.
    const std::size_t start = p;
    while (p < size && KindOf(data[p]) == TokenByte) ++p;
    pos_ = p;
    line_ = line;
    afterCR_ = p > start ? false : afterCR;
    return std::string_view(data + start, p - start);
}

namespace {

// Characters of a malformed token that its message shows.
constexpr std::size_t ShownTokenCharacters = 40;

// The token as a message shows it, escaped as every message escapes text of
// the file (a NUL among it included), at most ShownTokenCharacters, then "...".
std::string Shown(std::string_view token) { return ShownText(token, Invisibles::Kept, ShownTokenCharacters); }

// A malformed token ends the read; kept apart from the reads of the many
// well-formed ones.
[[noreturn, gnu::noinline]] void ThrowMalformed(const std::string& file, std::int32_t line, const char* what,
                                                std::string_view token) {
    throw InputError(file, line, std::string("invalid ") + what + " \"" + Shown(token) + "\" in a table");
}

}  // namespace

// A token holds no line end, so after NextToken line_ is still the token's line.
std::int32_t TextFile::ReadWholeToken() {
    const std::string_view token = NextToken();
    if (token.empty()) return 0;  // end of the file
    std::int32_t value = 0;
    std::int32_t failPosition = 0;
    if (!ParseWholeNumber(token, value, failPosition)) ThrowMalformed(name_, line_, "whole number", token);
    return value;
}

double TextFile::ReadRealToken() {
    const std::string_view token = NextToken();
    if (token.empty()) return 0.0;  // end of the file
    double value = 0.0;
    std::int32_t failPosition = 0;
    if (!ParseReal(token, value, failPosition)) ThrowMalformed(name_, line_, "number", token);
    return value;
}
