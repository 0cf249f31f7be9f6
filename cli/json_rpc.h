// The framing of JSON-RPC messages on a byte stream as language servers and
// their clients write them: a header of "Name: value" lines, each ended by
// CR LF, one of them "Content-Length: N", an empty line, then N bytes of
// body. Qt-free and without I/O: bytes go in as they arrive, whole bodies
// come out, and what is wrong with the stream comes out as a fault in
// words, after which reading goes on at the next header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// Largest body taken (32 MB): an editor's file many times over. A larger
/// one is skipped as it arrives, never held.
inline constexpr std::size_t MaxMessageBytes = std::size_t{32} * 1024 * 1024;
/// Largest header taken: a few short lines in practice.
inline constexpr std::size_t MaxHeaderBytes = 8 * 1024;

/// One thing read from the stream: a body, or a fault of the framing.
struct Frame {
    bool Fault = false;
    std::string Body;  ///< the message's body; with Fault, what is wrong, in words
};

class MessageFramer {
public:
    /// Adds bytes as they were read.
    void Feed(std::string_view bytes);
    /// The next body or fault the bytes so far make up; nothing while more are needed.
    std::optional<Frame> Next();

private:
    std::optional<Frame> ReadHeader();

    std::string buffer_;
    std::size_t start_ = 0;           // of the unread bytes in buffer_
    std::optional<std::size_t> body_;  // length of the body being waited for
    std::size_t skip_ = 0;            // bytes of a body too large, still to be dropped
};

/// body with its header, as written to the stream.
std::string FramedMessage(std::string_view body);
