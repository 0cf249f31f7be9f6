#include "cli/json_rpc.h"

#include <algorithm>
#include <cstdint>

#include "text/utf8.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The decimal digits of a Content-Length, at most 18 of them (no overflow);
// nothing for anything else.
std::optional<std::size_t> Length(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return static_cast<std::size_t>(n);
}

Frame Fault(std::string text) { return Frame{true, std::move(text)}; }

// Where a header that may follow bytes of no message starts: the last
// "Content-Length" after the first byte; npos for none.
std::size_t NextHeader(std::string_view bytes) {
    const std::size_t at = bytes.rfind("Content-Length");
    return at == 0 ? std::string_view::npos : at;
}

}  // namespace

void MessageFramer::Feed(std::string_view bytes) {
    // A body too large is dropped as it arrives.
    const std::size_t dropped = std::min(skip_, bytes.size());
    skip_ -= dropped;
    bytes.remove_prefix(dropped);
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Frame> MessageFramer::Next() {
    if (skip_ > 0) return std::nullopt;
    if (!body_) {
        std::optional<Frame> fault = ReadHeader();
        if (fault || !body_) return fault;
    }
    if (buffer_.size() - start_ < *body_) return std::nullopt;
    Frame frame;
    frame.Body = buffer_.substr(start_, *body_);
    start_ += *body_;
    body_.reset();
    // Read bytes are let go of once they are half the buffer.
    if (start_ > buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return frame;
}

// Reads a header up to its empty line; sets body_ for a good one. A header
// without a length, or with one that is no number, is a fault, and reading
// goes on after it, or at a "Content-Length" inside it (a message after
// bytes that are none); so does a header that never ends within MaxHeaderBytes.
std::optional<Frame> MessageFramer::ReadHeader() {
    const std::string_view unread = std::string_view(buffer_).substr(start_);
    const std::size_t end = unread.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (unread.size() <= MaxHeaderBytes) return std::nullopt;
        const std::size_t next = NextHeader(unread);
        // Keep the last bytes, which may begin the next header's end.
        const std::size_t dropped = next != std::string_view::npos ? next : unread.size() - 3;
        start_ += dropped;
        return Fault(std::to_string(dropped) + " bytes that begin no message header within " +
                     std::to_string(MaxHeaderBytes) + " bytes were dropped");
    }
    const std::string_view header = unread.substr(0, end);
    std::optional<std::size_t> length;
    bool lengthGiven = false;
    for (std::size_t at = 0; at <= header.size();) {
        std::size_t lineEnd = header.find("\r\n", at);
        if (lineEnd == std::string_view::npos) lineEnd = header.size();
        const std::string_view line = header.substr(at, lineEnd - at);
        at = lineEnd + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (!SameIgnoringCase(Trimmed(line.substr(0, colon)), "Content-Length")) continue;
        lengthGiven = true;
        length = Length(Trimmed(line.substr(colon + 1)));
    }
    if (!lengthGiven || !length) {
        const std::size_t next = NextHeader(header);
        start_ += next != std::string_view::npos ? next : end + 4;
        return Fault(!lengthGiven ? "a message header without Content-Length was dropped"
                                  : "a message header whose Content-Length is no number was dropped");
    }
    start_ += end + 4;
    if (*length > MaxMessageBytes) {
        // Dropped as it arrives: what is here now, and the rest later.
        const std::size_t here = std::min(*length, buffer_.size() - start_);
        start_ += here;
        skip_ = *length - here;
        return Fault("a message of " + std::to_string(*length) + " bytes, more than the " +
                     std::to_string(MaxMessageBytes / (1024 * 1024)) + " MB a message may have, was dropped");
    }
    body_ = *length;
    return std::nullopt;
}

std::string FramedMessage(std::string_view body) {
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    return framed;
}
