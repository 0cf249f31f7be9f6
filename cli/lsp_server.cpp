/*
 * Turns the client's bytes into messages, answers requests about open characteristics files and
 * sends their diagnostics. Feed cuts the input into frames and passes each body to Handle, which
 * checks the encoding and JSON before Dispatch parts requests, which get one reply, from
 * notifications, which get none. Both paths read and change the same state: the open documents by
 * uri, the position encoding and the flags for initialized, shut down and ended. The client must
 * send "initialize" first, since other requests are refused and notifications other than "exit"
 * are dropped until then. RunLspServer is the loop that joins this to the file descriptors.
 */
#include "cli/lsp_server.h"

#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include "text/utf8.h"

namespace {

// The error codes of JSON-RPC and the protocol.
constexpr int ParseError = -32700;
// Given for a body that is not an object, an id or method of the wrong type, and a request after
// "shutdown".
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int ServerNotInitialized = -32002;

// Thrown for a request whose parameters lack what the method needs.
struct BadParams {
    // Dispatch puts the method's name before it, as in "textDocument/hover: position is missing";
    // Notify discards it.
    std::string What;
};

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toStdString(); }

// The JSON alone, without a header: Feed adds the framing with FramedMessage, while callers of
// Handle get the bare body.
std::string Body(const QJsonObject& message) {
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    return std::string(json.constData(), static_cast<std::size_t>(json.size()));
}

QJsonObject Message() { return QJsonObject{{"jsonrpc", "2.0"}}; }

// An undefined id becomes null, so the reply has an id member in every case; callers pass null
// themselves when the request's id could not be read or is of a wrong type.
std::string Error(const QJsonValue& id, int code, const std::string& text) {
    QJsonObject message = Message();
    message["id"] = id.isUndefined() ? QJsonValue(QJsonValue::Null) : id;
    message["error"] = QJsonObject{{"code", code}, {"message", Q(text)}};
    return Body(message);
}

// Steps over ASCII bytes singly and over longer characters by the length Utf8Length gives; a
// length of 0 marks bytes that form no character. An empty text passes.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Throws BadParams when key is absent or holds something other than an object, so callers can read
// on without checks of their own. Dispatch turns the throw into an InvalidParams reply, Notify
// into silence.
QJsonObject Object(const QJsonObject& parent, const char* key) {
    const QJsonValue value = parent.value(QLatin1String(key));
    if (!value.isObject()) throw BadParams{std::string(key) + " is missing"};
    return value.toObject();
}

std::string UriOf(const QJsonObject& params) {
    const QJsonValue uri = Object(params, "textDocument").value(QLatin1String("uri"));
    if (!uri.isString()) throw BadParams{"textDocument.uri is missing"};
    return S(uri.toString());
}

TextPosition PositionOf(const QJsonObject& object) {
    const QJsonValue line = object.value(QLatin1String("line"));
    const QJsonValue character = object.value(QLatin1String("character"));
    if (!line.isDouble() || !character.isDouble()) throw BadParams{"a position needs a line and a character"};
    return TextPosition{static_cast<std::int64_t>(line.toInteger()), static_cast<std::int64_t>(character.toInteger())};
}

TextRange RangeOf(const QJsonObject& object) {
    return TextRange{PositionOf(Object(object, "start")), PositionOf(Object(object, "end"))};
}

QJsonObject Json(const TextPosition& position) {
    return QJsonObject{{"line", static_cast<qint64>(position.Line)}, {"character", static_cast<qint64>(position.Character)}};
}
QJsonObject Json(const TextRange& range) { return QJsonObject{{"start", Json(range.Start)}, {"end", Json(range.End)}}; }

QJsonObject Json(const Diagnostic& diagnostic) {
    QJsonObject json{{"range", Json(diagnostic.Range)},
                     {"severity", diagnostic.Error ? 1 : 2},
                     {"source", "rolvega"},
                     {"message", Q(diagnostic.Message)},
                     // The reader's own place: its line and byte column, as check prints them.
                     {"data", QJsonObject{{"line", diagnostic.Line}, {"column", diagnostic.Column}}}};
    if (!diagnostic.Code.empty()) {
        // A code that reads as a whole number goes out as a JSON number, others as a string: "-13"
        // becomes -13, "input error" stays text. For an empty code, as warnings have, the member
        // is left out.
        bool number = false;
        const int code = Q(diagnostic.Code).toInt(&number);
        json["code"] = number ? QJsonValue(code) : QJsonValue(Q(diagnostic.Code));
    }
    return json;
}

// Calls itself for the children, so a section carries its keys nested inside it; an entry without
// children gets no "children" member.
QJsonObject Json(const OutlineEntry& entry) {
    QJsonArray children;
    for (const OutlineEntry& child : entry.Children) children.append(Json(child));
    // Kinds of the protocol: 3 a namespace (a section), 7 a property (a key).
    QJsonObject json{{"name", Q(entry.Name)},
                     {"detail", Q(entry.Detail)},
                     {"kind", entry.Marker ? 3 : 7},
                     {"range", Json(entry.Range)},
                     {"selectionRange", Json(entry.Selection)}};
    if (!children.isEmpty()) json["children"] = children;
    return json;
}

// Sets name to the word the "initialize" reply reports, which must agree with the returned value,
// as both sides count characters by it. A missing level of params reads as an empty object, so a
// client that says nothing of encodings ends up with an empty list.
PositionEncoding ChosenEncoding(const QJsonObject& params, QString& name) {
    const QJsonArray offered = params.value(QLatin1String("capabilities"))
                                   .toObject()
                                   .value(QLatin1String("general"))
                                   .toObject()
                                   .value(QLatin1String("positionEncodings"))
                                   .toArray();
    // UTF-16 unless the client offers only others.
    name = QStringLiteral("utf-16");
    // The client's order of preference plays no part: for an offer of "utf-8", "utf-16" the answer
    // is still UTF-16.
    if (offered.isEmpty() || offered.contains(QStringLiteral("utf-16"))) return PositionEncoding::Utf16;
    if (offered.contains(QStringLiteral("utf-8"))) {
        name = QStringLiteral("utf-8");
        return PositionEncoding::Utf8;
    }
    if (offered.contains(QStringLiteral("utf-32"))) {
        name = QStringLiteral("utf-32");
        return PositionEncoding::Utf32;
    }
    // Reached when the offer holds none of the three known names; name still says "utf-16", so the
    // two agree.
    return PositionEncoding::Utf16;
}

// The value of one hexadecimal digit in either case, so 'f' and 'F' both give 15.
char Hex(char c) {
    if (c >= '0' && c <= '9') return static_cast<char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<char>(c - 'A' + 10);
    return -1;
}

}  // namespace

std::string UriPath(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    std::string_view rest = uri;
    if (rest.substr(0, scheme.size()) == scheme) {
        rest.remove_prefix(scheme.size());
        // "file://host/path": the path from the first "/".
        const std::size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    } else {
        // Another scheme loses the part up to its first colon: "untitled:New.chk" gives "New.chk".
        // A text with no colon is kept whole.
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) rest.remove_prefix(colon + 1);
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Decodes only when two hexadecimal digits follow: "%20" gives 2 * 16 + 0 = 32, a space.
        // Otherwise the percent sign is copied as it stands, so "a%4" and "%zz" come through
        // unchanged. The check on i + 2 keeps both reads inside the text.
        if (rest[i] == '%' && i + 2 < rest.size() && Hex(rest[i + 1]) >= 0 && Hex(rest[i + 2]) >= 0) {
            path += static_cast<char>(Hex(rest[i + 1]) * 16 + Hex(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

LspServer::LspServer() = default;
LspServer::~LspServer() = default;

// The pointer stays owned by documents_: it is good until the uri is closed or opened again, as
// either destroys the document.
const ChkDocument* LspServer::Document(const std::string& uri) const {
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : found->second.get();
}

std::string LspServer::Feed(std::string_view bytes) {
    std::string out;
    if (ended_) return out;
    framer_.Feed(bytes);
    // One call may bring several messages or only part of one, so frames are taken until the
    // framer has none ready. The flag is tested again each time because Handle may meet "exit",
    // after which the remaining frames are not answered.
    while (!ended_) {
        std::optional<Frame> frame = framer_.Next();
        if (!frame) break;
        const std::vector<std::string> bodies =
            frame->Fault ? std::vector<std::string>{Error(QJsonValue::Null, ParseError, frame->Body)} : Handle(frame->Body);
        for (const std::string& body : bodies) out += FramedMessage(body);
    }
    return out;
}

std::vector<std::string> LspServer::Handle(std::string_view body) {
    std::vector<std::string> out;
    if (!IsUtf8(body)) {
        out.push_back(Error(QJsonValue::Null, ParseError, "the message is not UTF-8 text"));
        return out;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(body.data(), static_cast<qsizetype>(body.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        out.push_back(Error(QJsonValue::Null, ParseError,
                            "the message is no JSON: " + S(error.errorString()) + " at byte " + std::to_string(error.offset)));
        return out;
    }
    // A JSON array is refused here too, so a batch of requests gets one error with a null id.
    if (!document.isObject()) {
        out.push_back(Error(QJsonValue::Null, InvalidRequest, "a message is one JSON object"));
        return out;
    }
    Dispatch(document.object(), out);
    return out;
}

void LspServer::Dispatch(const QJsonObject& message, std::vector<std::string>& out) {
    const QJsonValue id = message.value(QLatin1String("id"));
    const QJsonValue method = message.value(QLatin1String("method"));
    const bool hasId = !id.isUndefined();
    // An explicit null id counts as present and is refused here; only a message with no id member
    // at all is treated as a notification.
    if (hasId && !id.isString() && !id.isDouble()) {
        out.push_back(Error(QJsonValue::Null, InvalidRequest, "a request's id is a number or a string"));
        return;
    }
    if (method.isUndefined()) return;  // a reply to the server, which asks nothing
    if (!method.isString()) {
        if (hasId) out.push_back(Error(id, InvalidRequest, "a request's method is a string"));
        return;
    }
    if (!hasId) return Notify(message, out);

    const std::string name = S(method.toString());
    // The order of the checks matters: before "initialize" an unknown method gets
    // ServerNotInitialized, not MethodNotFound, and so does "shutdown".
    if (!initialized_ && name != "initialize") {
        out.push_back(Error(id, ServerNotInitialized, "the server is not initialized"));
        return;
    }
    if (shutDown_) {
        out.push_back(Error(id, InvalidRequest, "the server is shut down: only exit is taken"));
        return;
    }
    const QJsonValue params = message.value(QLatin1String("params"));
    bool found = true;
    QJsonValue result;
    try {
        // Params that are missing or no object arrive as an empty object, so a method that needs
        // some fails in its own checks with BadParams.
        result = Request(name, params.toObject(), found);
    } catch (const BadParams& bad) {
        out.push_back(Error(id, InvalidParams, name + ": " + bad.What));
        return;
    }
    if (!found) {
        out.push_back(Error(id, MethodNotFound, "unknown method " + name));
        return;
    }
    QJsonObject reply = Message();
    reply["id"] = id;
    reply["result"] = result;
    out.push_back(Body(reply));
}

void LspServer::Notify(const QJsonObject& message, std::vector<std::string>& out) {
    const std::string name = S(message.value(QLatin1String("method")).toString());
    // Handled before the state check below, so "exit" ends the server even when it was never
    // initialized. Feed and RunLspServer stop on the flag, and ExitStatus then depends on whether
    // "shutdown" came first.
    if (name == "exit") {
        ended_ = true;
        return;
    }
    if (!initialized_ || shutDown_) return;  // dropped, as the protocol asks
    const QJsonObject params = message.value(QLatin1String("params")).toObject();
    try {
        if (name == "textDocument/didOpen") {
            const QJsonObject document = Object(params, "textDocument");
            const std::string uri = UriOf(params);
            // Opening a uri that is already open replaces its document. The encoding is fixed at
            // this point, which works because "initialize" must have chosen it before this line
            // can be reached.
            documents_[uri] = std::make_unique<ChkDocument>(UriPath(uri), S(document.value(QLatin1String("text")).toString()),
                                                            encoding_);
            Publish(uri, out);
        } else if (name == "textDocument/didChange") {
            const std::string uri = UriOf(params);
            const auto found = documents_.find(uri);
            if (found == documents_.end()) return;
            // Changes are applied in the order sent, each to the text the one before left; one
            // without a range replaces the whole text. Diagnostics go out once, after the last.
            for (const QJsonValue change : params.value(QLatin1String("contentChanges")).toArray()) {
                const QJsonObject edit = change.toObject();
                std::optional<TextRange> range;
                if (edit.value(QLatin1String("range")).isObject()) range = RangeOf(Object(edit, "range"));
                found->second->Change(range, S(edit.value(QLatin1String("text")).toString()));
            }
            Publish(uri, out);
        } else if (name == "textDocument/didClose") {
            const std::string uri = UriOf(params);
            // Erased before publishing, so that Publish finds no document and sends an empty list,
            // which clears the file's diagnostics in the editor.
            documents_.erase(uri);
            Publish(uri, out);
        }
    } catch (const BadParams&) {
        // A notification gets no reply, not even an error.
    }
}

// Returns the result for Dispatch to wrap; found is only ever set to false here, so the caller
// must pass it in as true. Bad parameters leave by a BadParams throw.
QJsonValue LspServer::Request(const std::string& method, const QJsonObject& params, bool& found) {
    if (method == "initialize") {
        QString encoding;
        encoding_ = ChosenEncoding(params, encoding);
        initialized_ = true;
        const QJsonObject capabilities{
            {"positionEncoding", encoding},
            {"textDocumentSync", QJsonObject{{"openClose", true}, {"change", 1}}},  // the whole text at every change
            {"hoverProvider", true},
            {"completionProvider", QJsonObject{{"triggerCharacters", QJsonArray{}}}},
            {"codeActionProvider", QJsonObject{{"codeActionKinds", QJsonArray{"quickfix"}}}},
            {"documentSymbolProvider", true},
        };
        return QJsonObject{{"capabilities", capabilities},
                           {"serverInfo", QJsonObject{{"name", "rolvega-cli lsp"}, {"version", ROLVEGA_VERSION}}}};
    }
    if (method == "shutdown") {
        // The documents are kept; the flag makes Dispatch refuse later requests and Notify drop
        // everything but "exit".
        shutDown_ = true;
        return QJsonValue(QJsonValue::Null);
    }
    const bool known = method == "textDocument/hover" || method == "textDocument/completion" ||
                       method == "textDocument/codeAction" || method == "textDocument/documentSymbol";
    // Decided before the uri is read, so an unknown method without a textDocument is reported as
    // unknown, not as lacking parameters.
    if (!known) {
        found = false;
        return QJsonValue();
    }
    const std::string uri = UriOf(params);
    // Null for a uri that is not open. That is no error: the methods below then answer with null
    // or an empty list, though hover, completion and codeAction still check their position or
    // range first.
    const ChkDocument* document = Document(uri);
    if (method == "textDocument/hover") {
        const TextPosition position = PositionOf(Object(params, "position"));
        const std::optional<HoverText> hover = document ? document->Hover(position) : std::nullopt;
        if (!hover) return QJsonValue(QJsonValue::Null);
        return QJsonObject{{"contents", QJsonObject{{"kind", "markdown"}, {"value", Q(hover->Markdown)}}},
                           {"range", Json(hover->Range)}};
    }
    if (method == "textDocument/completion") {
        const TextPosition position = PositionOf(Object(params, "position"));
        QJsonArray items;
        if (document) {
            for (const CompletionEntry& entry : document->Completion(position)) {
                // Kinds of the protocol: 9 a module (a section marker), 10 a property (a key).
                items.append(QJsonObject{{"label", Q(entry.Label)},
                                         {"kind", entry.Marker ? 9 : 10},
                                         {"detail", Q(entry.Detail)},
                                         {"documentation", Q(entry.Documentation)},
                                         {"insertText", Q(entry.Label)}});
            }
        }
        return QJsonObject{{"isIncomplete", false}, {"items", items}};
    }
    if (method == "textDocument/codeAction") {
        const TextRange range = RangeOf(Object(params, "range"));
        QJsonArray actions;
        if (!document) return actions;
        for (const Diagnostic& diagnostic : document->Diagnostics()) {
            if (diagnostic.Fix.empty()) continue;
            if (diagnostic.Range.End.Line < range.Start.Line || diagnostic.Range.Start.Line > range.End.Line) continue;
            // The edit covers the diagnostic's own range, not the one the client asked about.
            // Under "changes" it is keyed by the uri exactly as the client sent it.
            const QJsonObject edit{{"range", Json(diagnostic.Range)}, {"newText", Q(diagnostic.Fix)}};
            actions.append(QJsonObject{
                {"title", Q("Replace with " + diagnostic.Fix)},
                {"kind", "quickfix"},
                {"isPreferred", true},
                {"diagnostics", QJsonArray{Json(diagnostic)}},
                {"edit", QJsonObject{{"changes", QJsonObject{{Q(uri), QJsonArray{edit}}}}}},
            });
        }
        return actions;
    }
    QJsonArray symbols;
    if (document) {
        for (const OutlineEntry& entry : document->Outline()) symbols.append(Json(entry));
    }
    return symbols;
}

// Sends the full list each time, since the client replaces what it held for the uri with it; an
// empty list must therefore be sent too, or mended errors would stay on show.
void LspServer::Publish(const std::string& uri, std::vector<std::string>& out) {
    QJsonArray diagnostics;
    if (const ChkDocument* document = Document(uri)) {
        for (const Diagnostic& diagnostic : document->Diagnostics()) diagnostics.append(Json(diagnostic));
    }
    QJsonObject message = Message();
    message["method"] = "textDocument/publishDiagnostics";
    message["params"] = QJsonObject{{"uri", Q(uri)}, {"diagnostics", diagnostics}};
    out.push_back(Body(message));
}

int RunLspServer(int in, int out) {
    // A client that has gone away makes a write fail, not the process end.
    std::signal(SIGPIPE, SIG_IGN);
    LspServer server;
    std::string buffer(64 * 1024, '\0');
    while (!server.Ended()) {
        // Blocks until something arrives and may return any part of a message; the framer inside
        // server keeps what is incomplete for the next round.
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the client closed its end
        const std::string reply = server.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        // A write may take fewer bytes than asked, so it goes on from where the last one stopped:
        // of 100000 bytes with 65536 taken, the next call offers 34464. The whole reply is out
        // before more input is read.
        for (std::size_t written = 0; written < reply.size();) {
            const ssize_t w = write(out, reply.data() + written, reply.size() - written);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return 1;
            written += static_cast<std::size_t>(w);
        }
    }
    // Also reached when the input ends without "exit", so a client that closes its end without
    // "shutdown" gives status 1.
    return server.ExitStatus();
}
