// The language server without a process: bytes in, framed replies out.
// Framing faults and bad messages get their JSON-RPC errors and the server
// goes on; the lifecycle; diagnostics equal to check's lines on sample files
// with one misspelling each (line and column, also past characters outside
// ASCII); the quick fix of a did-you-mean that, applied, loads without that
// warning; hover, completion and the outline.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/check_report.h"
#include "cli/json_rpc.h"
#include "cli/lsp_server.h"
#include "cli/record_json.h"
#include "mover/chk_key_table.h"
#include "mover/vehicle_load.h"

namespace {

// Messages start as Qt JSON objects from Request or Notification, become bytes through Body and
// FramedMessage, and go into the LspServer a Session holds; Unframed takes the returned bytes
// apart for the checks. The server keeps its state between calls, so a test initializes the
// Session, opens a text under Uri and then asks about it. Expected diagnostics come from
// CheckLines, which loads the text without any server, while CheckLineOf writes each published
// diagnostic in the same form so the two compare as strings. The tests of the key table and of
// UriPath need no server.
const std::string Uri = "file:///work/sample%20files/loco.chk";
// Must stay the decoded form of Uri, with %20 as a blank: CheckLines and CheckLineOf both put it
// at the head of their lines.
const std::string Path = "/work/sample files/loco.chk";

// Binary mode keeps line ends as they are, so byte columns and text comparisons hold on every
// platform. A file that can't be opened gives an empty string, which then fails in Replaced
// because the text to replace isn't found.
std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length is passed along with the pointer, so the string holds exactly the bytes Qt wrote as
// UTF-8.
std::string Body(const QJsonObject& message) {
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    return std::string(json.constData(), static_cast<std::size_t>(json.size()));
}

// The params member is written even when empty, as an empty object, so a request without arguments
// such as shutdown still carries one.
QJsonObject Request(int id, const char* method, const QJsonObject& params = {}) {
    return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

QJsonObject Notification(const char* method, const QJsonObject& params = {}) {
    return QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

// Both numbers count from 0, as the protocol has them, while check's lines and columns count from
// 1.
QJsonObject At(int line, int character) { return QJsonObject{{"line", line}, {"character", character}}; }

QJsonObject DocumentAt(int line, int character) {
    return QJsonObject{{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)}}}, {"position", At(line, character)}};
}

// The replies of one feed, taken apart from their frames.
std::vector<QJsonObject> Unframed(const std::string& bytes) {
    std::vector<QJsonObject> messages;
    MessageFramer framer;
    framer.Feed(bytes);
    // The framer lives for one call only, so the bytes of one feed have to hold whole frames; a
    // reply cut off at the end would not be returned and would show up as a wrong count in the
    // caller.
    while (std::optional<Frame> frame = framer.Next()) {
        EXPECT_FALSE(frame->Fault) << frame->Body;
        // A body that doesn't parse to an object becomes an empty QJsonObject, so the caller's
        // checks on its members fail rather than this loop.
        messages.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(frame->Body)).object());
    }
    return messages;
}

// A server and what it said.
class Session {
public:
    std::vector<QJsonObject> Send(const QJsonObject& message) { return Raw(FramedMessage(Body(message))); }
    // Takes bytes as they are, for tests that send broken frames, several messages at once or
    // parts of one.
    std::vector<QJsonObject> Raw(const std::string& bytes) { return Unframed(server.Feed(bytes)); }
    void Initialize(const QJsonObject& capabilities = {}) {
        const std::vector<QJsonObject> replies = Send(Request(0, "initialize", {{"capabilities", capabilities}}));
        // ASSERT_EQ leaves only this helper, not the test that called it; the test runs on with
        // the failure recorded.
        ASSERT_EQ(replies.size(), 1u);
        Send(Notification("initialized"));
    }
    // The diagnostics published on opening text.
    QJsonArray Open(const std::string& text) {
        const std::vector<QJsonObject> replies = Send(Notification(
            "textDocument/didOpen", {{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)},
                                                                   {"languageId", "chk"},
                                                                   {"version", 1},
                                                                   {"text", QString::fromStdString(text)}}}}));
        // EXPECT with an early return stands in for ASSERT, which GoogleTest allows only in
        // functions returning void. The return also keeps replies[0] from being read when there is
        // none.
        EXPECT_EQ(replies.size(), 1u);
        if (replies.size() != 1) return {};
        EXPECT_EQ(replies[0]["method"].toString(), QStringLiteral("textDocument/publishDiagnostics"));
        return replies[0]["params"]["diagnostics"].toArray();
    }
    QJsonArray Change(const std::string& text) {
        const std::vector<QJsonObject> replies = Send(Notification(
            "textDocument/didChange",
            {{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)}, {"version", 2}}},
             {"contentChanges", QJsonArray{QJsonObject{{"text", QString::fromStdString(text)}}}}}));
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? QJsonArray{} : replies[0]["params"]["diagnostics"].toArray();
    }
    // Sends one request and expects one reply without an error. The id can be the same 7 every
    // time since each request is answered before the next is sent. A reply that lacks a result
    // yields an undefined value, for which isNull() is false, so callers testing isNull() really
    // demand a null written in the reply.
    QJsonValue Result(const char* method, const QJsonObject& params) {
        const std::vector<QJsonObject> replies = Send(Request(7, method, params));
        EXPECT_EQ(replies.size(), 1u);
        if (replies.size() != 1) return {};
        EXPECT_FALSE(replies[0].contains("error")) << Body(replies[0]);
        return replies[0]["result"];
    }
    LspServer server;
};

// check's lines for text as the file at Path, from the same load check runs.
std::vector<std::string> CheckLines(const std::string& text) {
    auto vehicle = std::make_unique<TMoverParameters>();
    const VehicleLoad load = LoadVehicleText(*vehicle, Path, text, "lokomotywa");
    const std::string report = CheckText(Path, load, *vehicle, CheckOptions{});
    std::vector<std::string> lines;
    // Counts on every line of the report ending in a newline, as at moves on to end + 1: "a\nb\n"
    // gives a and b, with no empty line after them.
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = report.find('\n', at);
        lines.push_back(report.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A diagnostic as check writes its line, from the reader's place the
// diagnostic carries; its range starts there (the range counts UTF-16 units).
std::string CheckLineOf(const std::string& text, const QJsonObject& diagnostic) {
    // These two are the reader's numbers: counted from 1, the column in bytes, and 0 where the
    // diagnostic has no such place.
    const int line = diagnostic["data"]["line"].toInt();
    const int column = diagnostic["data"]["column"].toInt();
    const QJsonObject start = diagnostic["range"]["start"].toObject();
    // The range is checked against the reader's place only when there is a line; a diagnostic on
    // the file as a whole has none to compare.
    if (line > 0) {
        EXPECT_EQ(start["line"].toInt(), line - 1);
        std::size_t at = 0;
        for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
        const QString lineText = QString::fromStdString(text.substr(at, text.find('\n', at) - at));
        // Cuts the line after as many UTF-16 units as the range says and measures that part in
        // UTF-8. Before PRW= in "Nämé=1 PRW=2600" stand 7 units but 9 bytes, so there the column
        // must be 10. This holds only for sessions that count UTF-16, which is what Initialize
        // gets by offering no encodings. A column of 0 goes with a range starting at the line's
        // first character.
        const int bytes = static_cast<int>(lineText.left(start["character"].toInt()).toStdString().size());
        EXPECT_EQ(bytes + 1, column > 0 ? column : 1);
    }
    // Severity 1 is the protocol's Error; anything else is written as a warning. The code in
    // brackets follows errors alone.
    const bool error = diagnostic["severity"].toInt() == 1;
    std::string out = Path;
    if (line > 0) out += ":" + std::to_string(line);
    if (line > 0 && column > 0) out += ":" + std::to_string(column);
    out += (error ? ": error: " : ": warning: ") + diagnostic["message"].toString().toStdString();
    if (error) out += " [code " + std::to_string(diagnostic["code"].toInt()) + "]";
    return out;
}

// Changes the first occurrence only. If from is missing, the test is marked failed and the text
// comes back unchanged, so a sample that no longer holds the expected words is noticed here.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// from is the sample's own text and to is what replaces it. to may hold more than the misspelt
// word: in "PRW=2600" only "PRW=" is wrong, and putting "PWR=" there gives "PWR=2600".
struct Misspelling {
    const char* file;
    const char* from;
    const char* to;
    const char* wrong;  // the part of to the quick fix replaces
    const char* fix;    // what it writes there; empty: none
};

// The sample files with one misspelling each.
const Misspelling Misspellings[] = {
    {"loco_ep3000.chk", "PWR=2600", "PRW=2600", "PRW=", "PWR="},
    {"loco_ep3000.chk", "BearingType=Roll", "BearingType=Rol", "Rol", "Roll"},
    {"loco_ep3000.chk", "Cntrl. BrakeSystem=", "Cntrl. BrakeSytem=", "BrakeSytem=", "BrakeSystem="},
    {"loco_ep3000.chk", "Dimensions:", "Dimension:", "Dimension:", "Dimensions:"},
    {"wagon_freight.chk", "OverLoadFactor=", "OverLodFactor=", "OverLodFactor=", "OverLoadFactor="},
    {"coach_passenger.chk", "HMaxCurrent=", "HMaxCurent=", "HMaxCurent=", "HMaxCurrent="},
    {"shunter_dumb.chk", "EngineType=Dumb", "EngineType=Dumbb", "", ""},
    // A line with characters outside ASCII before the misspelt key.
    {"loco_ep3000.chk", "PWR=2600", "N\xC3\xA4m\xC3\xA9=1 PRW=2600", "PRW=", "PWR="},
};

TEST(LspServer, DiagnosticsAreChecksLinesOnMisspeltSamples) {
    for (const Misspelling& m : Misspellings) {
        // Names the case in every failure below it. This matters as an ASSERT ends the whole test,
        // leaving the later cases of the table unrun.
        SCOPED_TRACE(std::string(m.file) + ": " + m.to);
        const std::string text = Replaced(ReadWhole(std::string(ROLVEGA_EXAMPLES) + m.file), m.from, m.to);
        Session session;
        session.Initialize();
        const QJsonArray diagnostics = session.Open(text);
        std::vector<std::string> lines = CheckLines(text);
        // check's first line is the outcome; a file that loads says "ok" there.
        if (lines.front().find(": ok (") != std::string::npos) lines.erase(lines.begin());
        std::vector<std::string> got;
        for (const QJsonValue d : diagnostics) got.push_back(CheckLineOf(text, d.toObject()));
        // Compares order, places, wording and codes at once, and a diagnostic too many or too few
        // fails as well.
        EXPECT_EQ(got, lines);
        // Without this a misspelling that neither side noticed would pass, as two empty lists are
        // equal.
        ASSERT_FALSE(diagnostics.isEmpty());
    }
}

TEST(LspServer, QuickFixOfADidYouMeanLoadsWithoutThatWarning) {
    for (const Misspelling& m : Misspellings) {
        // Samples with an empty fix get a diagnostic but no suggestion, so there is nothing to
        // apply.
        if (*m.fix == '\0') continue;
        SCOPED_TRACE(std::string(m.file) + ": " + m.to);
        const std::string text = Replaced(ReadWhole(std::string(ROLVEGA_EXAMPLES) + m.file), m.from, m.to);
        Session session;
        session.Initialize();
        const QJsonArray diagnostics = session.Open(text);
        QJsonObject warning;
        for (const QJsonValue d : diagnostics) {
            const QString message = d["message"].toString();
            // Asks for the suggested word as well as the phrase, so a suggestion about some other
            // word in the sample isn't taken for this one.
            if (message.contains(QStringLiteral("did you mean")) && message.contains(QString::fromUtf8(m.fix))) {
                warning = d.toObject();
            }
        }
        ASSERT_FALSE(warning.isEmpty());
        const QJsonObject range = warning["range"].toObject();
        const QJsonArray actions = session
                                       .Result("textDocument/codeAction",
                                               {{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)}}},
                                                {"range", range},
                                                {"context", QJsonObject{{"diagnostics", QJsonArray{warning}}}}})
                                       .toArray();
        QJsonObject action;
        for (const QJsonValue a : actions) {
            // Picks the action by the diagnostic it carries, so the server may offer other actions
            // for the same range.
            if (a["diagnostics"][0]["message"] == warning["message"]) action = a.toObject();
        }
        ASSERT_FALSE(action.isEmpty());
        EXPECT_EQ(action["kind"].toString(), QStringLiteral("quickfix"));
        EXPECT_EQ(action["title"].toString(), QStringLiteral("Replace with ") + QString::fromUtf8(m.fix));
        // as_const selects the reading operator[]; on a QJsonObject that isn't const, operator[]
        // inserts a missing key instead.
        const QJsonArray edits = std::as_const(action)["edit"]["changes"][QString::fromStdString(Uri)].toArray();
        ASSERT_EQ(edits.size(), 1);
        EXPECT_EQ(edits[0]["newText"].toString().toStdString(), m.fix);
        // The edit covers exactly the range of the warning, so that range has to span the misspelt
        // word and nothing beside it.
        EXPECT_EQ(edits[0]["range"].toObject(), range);

        // The edit applied as an editor applies it, through a ranged change.
        const std::vector<QJsonObject> replies = session.Send(Notification(
            "textDocument/didChange",
            {{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)}, {"version", 2}}},
             {"contentChanges", QJsonArray{QJsonObject{{"range", range}, {"text", edits[0]["newText"]}}}}}));
        ASSERT_EQ(replies.size(), 1u);
        const ChkDocument* document = session.server.Document(Uri);
        ASSERT_NE(document, nullptr);
        // The expected text is built from to, not taken from the sample, because the two can
        // differ: "Nämé=1 PRW=2600" becomes "Nämé=1 PWR=2600", while the sample has just
        // "PWR=2600".
        EXPECT_EQ(document->Text(), Replaced(text, m.to, Replaced(m.to, m.wrong, m.fix)));
        for (const QJsonValue d : replies[0]["params"]["diagnostics"].toArray()) {
            EXPECT_NE(d["message"].toString(), warning["message"].toString());
            // Stricter than the line above: no suggestion of any kind may be left. Other
            // diagnostics may remain.
            EXPECT_FALSE(d["message"].toString().contains(QStringLiteral("did you mean"))) << d["message"].toString().toStdString();
        }
    }
}

TEST(LspServer, ColumnsCountTheNegotiatedUnits) {
    // "Nämé=" is unread; "PRW=" stands after two characters of two bytes each.
    const std::string text = "Param. Category=train M=1000 Vmax=10 Nämé=1 \xF0\x9F\x9A\x82=1 PRW=5\nDimensions: L=1 H=1 W=1\n";
    struct Case {
        const char* encodings;  // offered by the client, comma-separated; empty: none
        const char* chosen;
        // Before PRW= stand 48 characters. The locomotive takes a second unit in UTF-16, giving
        // 49; in UTF-8 ä and é add one byte each and the locomotive three, giving 53. UTF-16 is
        // expected when nothing is offered and also when it is offered second, after utf-8.
        int character;  // of the PRW= warning
    };
    const Case cases[] = {
        {"", "utf-16", 49},  // 53 bytes: ä and é 1 unit each, the locomotive 2
        {"utf-8,utf-16", "utf-16", 49},
        {"utf-8", "utf-8", 53},
        {"utf-32", "utf-32", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encodings);
        QJsonArray offered;
        // Skipping empty parts turns "" into an empty array; without it the client would offer one
        // encoding with an empty name.
        for (const QString& e : QString::fromUtf8(c.encodings).split(u',', Qt::SkipEmptyParts)) offered.append(e);
        Session session;
        // Sent by hand, not through Initialize, because the reply itself is checked for the chosen
        // encoding.
        const std::vector<QJsonObject> replies = session.Send(Request(
            1, "initialize", {{"capabilities", QJsonObject{{"general", QJsonObject{{"positionEncodings", offered}}}}}}));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]["result"]["capabilities"]["positionEncoding"].toString(), QString::fromUtf8(c.chosen));
        const QJsonArray diagnostics = session.Open(text);
        // No case expects -1, so a missing PRW= warning fails the comparison instead of passing as
        // column 0.
        int found = -1;
        for (const QJsonValue d : diagnostics) {
            if (d["message"].toString().startsWith(QStringLiteral("PRW="))) found = d["range"]["start"]["character"].toInt();
        }
        EXPECT_EQ(found, c.character);
    }
}

TEST(LspServer, FramingFaultsAreAnsweredAndTheServerGoesOn) {
    // A shutdown request serves as the sign of life: it needs no document and its answer is a
    // plain null result.
    const std::string ping = FramedMessage(Body(Request(5, "shutdown")));
    struct Case {
        const char* name;
        std::string bytes;
        int faults;  // error replies with a null id before the answer to the ping
    };
    const Case cases[] = {
        {"no Content-Length", "Content-Type: text\r\n\r\n", 1},
        {"a length that is no number", "Content-Length: 12x\r\n\r\n", 1},
        {"a negative length", "Content-Length: -4\r\n\r\n", 1},
        {"a header without its end", std::string(MaxHeaderBytes + 10, 'h'), 1},
        {"a body that is no JSON", FramedMessage("{\"jsonrpc\": \"2.0\", \"id\": 1,"), 1},
        {"a body that is no UTF-8", FramedMessage("{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":\"\xC3\x28\"}"), 1},
        {"a batch", FramedMessage("[]"), 1},
        {"an id that is an object", FramedMessage(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"), 1},
        {"two good headers at once, lower case", "content-length: 2\r\n\r\n{}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.Initialize();
        // Fault and ping go in as one run of bytes, so the server has to find where the good frame
        // begins. After the overlong header the ping follows with no line break between them.
        const std::vector<QJsonObject> replies = session.Raw(c.bytes + ping);
        // The count is exact: one reply per fault and one for the ping. In the case with no faults
        // the body {} must therefore go unanswered.
        ASSERT_EQ(replies.size(), static_cast<std::size_t>(c.faults) + 1);
        for (int i = 0; i < c.faults; ++i) {
            // isNull() is true only for an id written as null; a reply without any id would give
            // an undefined value and fail.
            EXPECT_TRUE(replies[static_cast<std::size_t>(i)]["id"].isNull());
            const int code = replies[static_cast<std::size_t>(i)]["error"]["code"].toInt();
            // Either JSON-RPC code will do, parse error or invalid request; which fault gets which
            // is left open here.
            EXPECT_TRUE(code == -32700 || code == -32600) << code;
        }
        EXPECT_EQ(replies.back()["id"].toInt(), 5);
        EXPECT_TRUE(replies.back()["result"].isNull());
        // shutdown alone doesn't end the server; that waits for exit.
        EXPECT_FALSE(session.server.Ended());
    }
}

TEST(LspServer, AMessageTooLargeIsDroppedAsItArrives) {
    Session session;
    session.Initialize();
    const std::size_t size = MaxMessageBytes + 1;
    // Only the header is sent, announcing one byte more than the limit, and the error has to come
    // at once, before any of the body.
    std::vector<QJsonObject> replies = session.Raw("Content-Length: " + std::to_string(size) + "\r\n\r\n");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(std::as_const(replies)[0]["error"]["code"].toInt(), -32700);
    EXPECT_TRUE(std::as_const(replies)[0]["error"]["message"].toString().contains(QStringLiteral("MB")));
    const std::string chunk(1024 * 1024, 'x');
    // Sends size / chunk.size() whole chunks, none of which may be answered again; the remainder
    // follows below. With a limit of 8 MB, say, that is 8 chunks and then 1 byte. The server must
    // drop exactly size bytes: one more would eat into the next header, one fewer would leave an x
    // before it.
    for (std::size_t sent = 0; sent + chunk.size() <= size; sent += chunk.size()) EXPECT_TRUE(session.Raw(chunk).empty());
    // The rest of the large body, then a request in the same bytes.
    replies = session.Raw(std::string(size % chunk.size(), 'x') + FramedMessage(Body(Request(9, "shutdown"))));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["id"].toInt(), 9);
}

TEST(LspServer, MessagesArriveInAnyPieces) {
    Session session;
    session.Initialize();
    const std::string bytes = FramedMessage(Body(Request(3, "shutdown"))) + FramedMessage(Body(Notification("exit")));
    std::vector<QJsonObject> replies;
    // Every byte is a feed of its own, so the server has to keep an unfinished header or body
    // between calls. The reply must still come out whole from a single feed, as Raw uses a new
    // framer each time.
    for (const char c : bytes) {
        for (const QJsonObject& reply : session.Raw(std::string(1, c))) replies.push_back(reply);
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["id"].toInt(), 3);
    EXPECT_TRUE(session.server.Ended());
    EXPECT_EQ(session.server.ExitStatus(), 0);
}

TEST(LspServer, RequestsGetTheProtocolsErrors) {
    struct Case {
        const char* name;
        bool initialize;
        QJsonObject message;
        // Where a reply is due, 0 means it must carry a result. Where none is due, the field isn't
        // looked at.
        int code;  // 0: no error, no reply for a notification
        bool reply;
    };
    const Case cases[] = {
        {"before initialize", false, Request(1, "textDocument/hover", DocumentAt(0, 0)), -32002, true},
        {"an unknown method", true, Request(1, "textDocument/rename", DocumentAt(0, 0)), -32601, true},
        {"an unknown notification", true, Notification("workspace/didChangeConfiguration"), 0, false},
        {"a cancellation", true, Notification("$/cancelRequest", {{"id", 4}}), 0, false},
        {"hover without a position", true, Request(1, "textDocument/hover", {{"textDocument", QJsonObject{}}}), -32602,
         true},
        {"a method that is no string", true, QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", 3}}, -32600, true},
        {"a reply from the client", true, QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", 3}}, 0, false},
        {"hover on no open document", true, Request(1, "textDocument/hover", DocumentAt(0, 0)), 0, true},
        {"a string id", true, Request(1, "shutdown"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        if (c.initialize) session.Initialize();
        QJsonObject message = c.message;
        // Request takes only a number as id, so the string is put in here. The case is found by
        // its name; renaming it in the table alone would leave it testing a number.
        if (std::string(c.name) == "a string id") message["id"] = "abc";
        const std::vector<QJsonObject> replies = session.Send(message);
        ASSERT_EQ(replies.size(), c.reply ? 1u : 0u);
        if (!c.reply) continue;
        // The id has to come back with its type as well as its value: "abc" as a string, 1 as a
        // number.
        EXPECT_EQ(replies[0]["id"], message["id"]);
        EXPECT_EQ(replies[0]["error"]["code"].toInt(), c.code);
        // Reading the code of a missing error also gives 0, so the check above can't tell a result
        // from an empty reply. A null result counts, since contains asks only for the key.
        if (c.code == 0) {
            EXPECT_TRUE(replies[0].contains("result"));
        }
    }
}

TEST(LspServer, ShutdownThenExit) {
    struct Case {
        bool shutdown;
        int status;
    };
    // The exit status depends on whether shutdown came before exit: 0 if it did, 1 if not.
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.shutdown);
        Session session;
        session.Initialize();
        if (c.shutdown) {
            EXPECT_TRUE(session.Result("shutdown", {}).isNull());
            // After shutdown a request is refused, a notification dropped.
            const std::vector<QJsonObject> refused = session.Send(Request(2, "textDocument/hover", DocumentAt(0, 0)));
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0]["error"]["code"].toInt(), -32600);
            EXPECT_TRUE(session.Send(Notification("textDocument/didOpen", {})).empty());
        }
        EXPECT_TRUE(session.Send(Notification("exit")).empty());
        EXPECT_TRUE(session.server.Ended());
        EXPECT_EQ(session.server.ExitStatus(), c.status);
        // Once ended, the server gives no answer even to a well-formed request, not so much as an
        // error.
        EXPECT_TRUE(session.Raw(FramedMessage(Body(Request(3, "shutdown")))).empty());
    }
}

TEST(LspServer, HoverOnKeysAndMarkers) {
    const std::string text = ReadWhole(std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk");
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            all.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return all;
    }();
    // Gives the position into characters after the start of word, on the first line that holds it.
    // Lines with a slash anywhere are passed over. The offset is found in bytes but used as a
    // UTF-16 column, so the text before the word on its line has to be ASCII.
    const auto where = [&](const std::string& word, int into) {
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (lines[l].find('/') != std::string::npos) continue;
            // A plain search also matches inside longer keys: "LMaxVoltage=110" is part of
            // "AlterLMaxVoltage=110", so the sample has to have the shorter key first for its case
            // to reach it.
            const std::size_t at = lines[l].find(word);
            if (at != std::string::npos) return At(static_cast<int>(l), static_cast<int>(at) + into);
        }
        ADD_FAILURE() << word;
        return At(0, 0);
    };
    struct Case {
        const char* word;
        int into;  // characters into the word
        // Each part must occur somewhere in the hover, leaving the wording around it free. Several
        // show a value converted for the record: kC=5000 in kN/m appears as 5e+06 N/m, for both
        // couplers.
        std::vector<const char*> parts;  // empty: no hover
    };
    const Case cases[] = {
        {"Vmax=125", 1, {"**Vmax=**", "strict number, km/h", "here: `125` km/h", "read as Vmax = 125 km/h"}},
        {"Vmax=125", 6, {"**Vmax=**"}},  // on the value
        {"kC=5000", 0,
         {"**kC=**", "(`BuffCoupl.`)", "kN/m", "CouplerPair[0].kC = 5e+06 N/m, CouplerPair[1].kC = 5e+06 N/m"}},
        {"nmax=", 0, {"rev/min", "nmax = 40 rev/s"}},
        {"EngineType=ElectricSeriesMotor", 2, {"`ElectricSeriesMotor` (3)", "EngineType = \"ElectricSeriesMotor (3)\""}},
        {"LMaxVoltage=110", 3, {"**LMaxVoltage=**", "LightingSupply.MaxVoltage = 110 V"}},
        {"AlterLMaxVoltage=110", 0, {"**AlterLMaxVoltage=**", "AltLightingSupply.MaxVoltage = 110 V"}},
        {"Param.", 2, {"**Param.** section", "`Vmax=`"}},
        {"RList:", 0, {"the resistor list", "Resistance"}},
        {"1\t24\t525", 2, {}},  // a row of the traction-motor table holds no key
    };
    Session session;
    session.Initialize();
    session.Open(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " +" + std::to_string(c.into));
        QJsonObject params = DocumentAt(0, 0);
        params["position"] = where(c.word, c.into);
        const QJsonValue hover = session.Result("textDocument/hover", params);
        if (c.parts.empty()) {
            // A position without a key must give a null result, not a hover with empty contents.
            EXPECT_TRUE(hover.isNull()) << hover["contents"]["value"].toString().toStdString();
            continue;
        }
        const QString value = hover["contents"]["value"].toString();
        EXPECT_EQ(hover["contents"]["kind"].toString(), QStringLiteral("markdown"));
        for (const char* part : c.parts) EXPECT_TRUE(value.contains(QString::fromUtf8(part))) << part << "\n" << value.toStdString();
    }
}

TEST(LspServer, CompletionOffersTheLinesKeysAndAtItsStartTheMarkers) {
    // The blank after 0.5 is needed: it makes character 17 the end of the Brake: line, where a new
    // key would begin. "Pa" is a marker half typed.
    const std::string text = "Param. Category=train M=1000 Vmax=10\nDimensions: L=1 H=1 W=1\nBrake: MaxBP=0.5 \nPa\n";
    Session session;
    session.Initialize();
    session.Open(text);
    struct Case {
        int line;
        int character;
        std::vector<const char*> offered;
        std::vector<const char*> notOffered;
    };
    // The second case stands after "Pa" yet expects RList: too, so the server doesn't filter by
    // what is typed. In the third, character 29 is the V of Vmax=10, and the keys are those of
    // Param. A key already on the line, such as MaxBP=, is still offered.
    const Case cases[] = {
        {2, 17, {"BCN=", "HiPP=", "MaxBP="}, {"Vmax=", "Param."}},
        {3, 2, {"Param.", "RList:", "BuffCoupl2."}, {"Vmax="}},
        {0, 29, {"Vmax=", "SandCap="}, {"BCN="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
        QJsonObject params = DocumentAt(c.line, c.character);
        const QJsonArray items = session.Result("textDocument/completion", params)["items"].toArray();
        QStringList labels;
        for (const QJsonValue item : items) labels.append(item["label"].toString());
        for (const char* label : c.offered) EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
        for (const char* label : c.notOffered) EXPECT_FALSE(labels.contains(QString::fromUtf8(label))) << label;
    }
    // A key's item says what it is.
    const QJsonArray items = session.Result("textDocument/completion", DocumentAt(2, 17))["items"].toArray();
    for (const QJsonValue item : items) {
        if (item["label"].toString() != QStringLiteral("BCR=")) continue;
        EXPECT_EQ(item["detail"].toString(), QStringLiteral("strict number, m"));
        EXPECT_TRUE(item["documentation"].toString().contains(QStringLiteral("brake-cylinder radius")));
    }
}

TEST(LspServer, TheOutlineIsTheSectionsWithTheirKeys) {
    const std::string text = ReadWhole(std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk");
    Session session;
    session.Initialize();
    session.Open(text);
    const QJsonArray symbols = session.Result("textDocument/documentSymbol",
                                              {{"textDocument", QJsonObject{{"uri", QString::fromStdString(Uri)}}}})
                                   .toArray();
    QStringList names;
    for (const QJsonValue symbol : symbols) names.append(symbol["name"].toString());
    // Checks the order too: sections come as they stand in the sample, and so do the keys below.
    EXPECT_EQ(names, (QStringList{"Param.", "Dimensions:", "Wheels:", "Brake:", "BuffCoupl.", "Cntrl.", "Light:",
                                  "Security:", "Clima:", "Power:", "Engine:", "MotorParamTable:", "Circuit:", "RList:"}));
    const QJsonObject param = symbols[0].toObject();
    QStringList keys;
    for (const QJsonValue key : param["children"].toArray()) keys.append(key["name"].toString());
    EXPECT_EQ(keys, (QStringList{"Category=", "M=", "Vmax=", "PWR=", "HeatingP=", "LightP=", "SandCap="}));
    // Index 2 is Vmax=, as the list above shows; its detail is the value as written, without a
    // unit.
    EXPECT_EQ(param["children"].toArray().at(2)["detail"].toString(), QStringLiteral("125"));
    // "Cntrl." runs over its brake-pressure table to the line before "Light:".
    const QJsonObject cntrl = symbols[5].toObject();
    // A difference of 9 means the section covers ten lines. Comparing the two ends, not fixed line
    // numbers, lets the sample gain or lose lines above it.
    EXPECT_EQ(cntrl["range"]["end"]["line"].toInt() - cntrl["range"]["start"]["line"].toInt(), 9);
}

// Every member a key of the table fills is one the record's dump writes.
TEST(ChkKeyTableMembers, AreMembersOfTheRecord) {
    auto vehicle = std::make_unique<TMoverParameters>();
    std::vector<std::string> names;
    // The names are taken from a record that has had nothing loaded into it.
    for (const RecordMember& member : RecordMembers(*vehicle)) names.push_back(member.Name);
    for (const ChkKeyInfo& key : ChkKeys()) {
        // Members is a list parted by a comma and a blank. For "A, B" the first name ends at 1 and
        // at moves to 3; the second ends at the size, 4, and at becomes 6, which stops the loop. A
        // key with an empty list is passed over.
        for (std::size_t at = 0; at < key.Members.size();) {
            std::size_t end = key.Members.find(", ", at);
            if (end == std::string::npos) end = key.Members.size();
            const std::string member = key.Members.substr(at, end - at);
            EXPECT_NE(std::find(names.begin(), names.end(), member), names.end()) << key.Key << " fills " << member;
            at = end + 2;
        }
    }
}

// Escapes decode to bytes, so %C3%B3 becomes the two UTF-8 bytes of ó. A host is dropped, another
// scheme such as untitled: leaves what follows the colon, and a percent sign without two hex
// digits after it stays as it is.
TEST(LspServer, UriPaths) {
    struct Case {
        const char* uri;
        const char* path;
    };
    const Case cases[] = {
        {"file:///home/a/loco.chk", "/home/a/loco.chk"},
        {"file:///home/a/sample%20files/lok%C3%B3.chk", "/home/a/sample files/lok\xC3\xB3.chk"},
        {"file://host/share/loco.chk", "/share/loco.chk"},
        {"untitled:Untitled-1", "Untitled-1"},
        {"file:///a/100%.chk", "/a/100%.chk"},
    };
    for (const Case& c : cases) EXPECT_EQ(UriPath(c.uri), c.path) << c.uri;
}

}  // namespace
