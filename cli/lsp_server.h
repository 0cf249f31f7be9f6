// rolvega-cli lsp: a language server for characteristics files on standard
// input and output. The protocol's logic is LspServer, which takes the bytes
// the client writes and gives the bytes to write back, so it is tested
// without processes; RunLspServer only moves bytes between it and the streams.
//
// What it offers: diagnostics on open and on every change (the load's
// outcome and its warnings, at the reader's lines and columns, as `check`
// prints them), hover on keys and section markers, completion of keys and
// markers, a quick fix for every did-you-mean, and the sections as the
// document's outline. What a client does wrong (broken framing, an unknown
// method, a message too large, one that is no UTF-8 text) gets a JSON-RPC
// error or is passed over as the protocol asks; it never ends the server.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_rpc.h"
#include "cli/lsp_document.h"

class QJsonObject;
class QJsonValue;

class LspServer {
public:
    LspServer();
    ~LspServer();
    LspServer(const LspServer&) = delete;
    LspServer& operator=(const LspServer&) = delete;

    /// Takes bytes the client wrote; returns the bytes to write to it (framed
    /// messages, possibly none).
    std::string Feed(std::string_view bytes);
    /// One message's body; the bodies of the replies and notifications it gives.
    std::vector<std::string> Handle(std::string_view body);

    /// Whether the client has sent "exit".
    bool Ended() const { return ended_; }
    /// The exit status the protocol asks for: 0 after "shutdown", 1 without.
    int ExitStatus() const { return shutDown_ ? 0 : 1; }

    /// The open document of uri; null for none (tests).
    const ChkDocument* Document(const std::string& uri) const;

private:
    void Dispatch(const QJsonObject& message, std::vector<std::string>& out);
    void Notify(const QJsonObject& message, std::vector<std::string>& out);
    QJsonValue Request(const std::string& method, const QJsonObject& params, bool& found);
    void Publish(const std::string& uri, std::vector<std::string>& out);

    MessageFramer framer_;
    std::map<std::string, std::unique_ptr<ChkDocument>> documents_;
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    bool initialized_ = false;
    bool shutDown_ = false;
    bool ended_ = false;
};

/// The file a document's uri names ("file:///home/a/loco.chk" -> "/home/a/loco.chk",
/// %XX decoded); for another scheme the uri's last part.
std::string UriPath(std::string_view uri);

/// Serves the client on file descriptors in and out until it sends "exit"
/// or closes its end; returns the exit status.
int RunLspServer(int in, int out);
