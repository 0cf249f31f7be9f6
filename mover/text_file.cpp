#include "mover/text_file.h"

#include <cstdio>
#include <memory>

#include "mover/mover.h"

namespace {

constexpr char EndOfFileMark = 26;

bool IsTokenSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

InputError::InputError(const std::string& fileName, std::int32_t line, const std::string& what)
    : std::runtime_error(what), fileName_(fileName), line_(line) {}

bool TextFile::Open(const std::string& path) {
    Close();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::string data;
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        data.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) return false;  // a directory, or a failing device
    OpenText(data, path);
    return true;
}

void TextFile::OpenText(const std::string& text, const std::string& name) {
    data_ = text;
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
    while (!AtEnd() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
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
    std::string token;
    while (!AtEnd() && !IsTokenSeparator(data_[pos_])) {
        token += data_[pos_];
        Advance();
    }
    return token;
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
