// JSON as every output of the programs writes it: the record dump, the load
// reports and the run summary. Strings are escaped one way (control
// characters as \u00XX, well-formed UTF-8 kept, any other byte written as
// the four characters \xNN that messages show for it, so the document is
// always valid UTF-8 and "caf\xE9" is told from "café"); numbers
// are the shortest text that reads back as the same double, null when they
// are not finite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// text as a JSON string with its quotes.
std::string JsonString(std::string_view text);
/// x as a JSON number: the shortest text that reads back as the same double; null when not finite.
std::string JsonNumber(double x);

/// Writes one JSON document. Each object and array is laid out either on
/// lines (a member or element per line, indented two spaces a level) or
/// inline ({"a": 1, "b": [2, 3]}); everything inside an inline container is
/// inline. Members of an object are written with their key, elements of an
/// array with none (a null key).
class JsonWriter {
public:
    enum class Layout { Lines, Inline };

    void BeginObject(const char* key = nullptr, Layout layout = Layout::Lines) { Open(key, '{', layout); }
    void EndObject() { Close('}'); }
    void BeginArray(const char* key = nullptr, Layout layout = Layout::Lines) { Open(key, '[', layout); }
    void EndArray() { Close(']'); }

    void Number(const char* key, double x) { Raw(key, JsonNumber(x)); }
    void Whole(const char* key, std::int64_t x) { Raw(key, std::to_string(x)); }
    void Flag(const char* key, bool x) { Raw(key, x ? "true" : "false"); }
    void Text(const char* key, std::string_view x) { Raw(key, JsonString(x)); }
    void Null(const char* key) { Raw(key, "null"); }
    /// A value already written as JSON.
    void Raw(const char* key, const std::string& json);

    /// The path of the value the next call with this key writes: the keys
    /// from the document's top down, joined by "." ("EngineSupply.MaxVoltage"),
    /// an array's element by its index ("RList[3].Resistance"), and a key that
    /// is a whole number as an index too ("BDelay[1]"). Empty for the document itself.
    std::string PathOf(const char* key) const;

    /// The document, ended by a line end.
    std::string Take();

private:
    struct Level {
        std::string Path;
        Layout Kind = Layout::Lines;
        std::size_t Elements = 0;  // written so far: the index of an array's next element
    };
    void Start(const char* key);
    void Open(const char* key, char bracket, Layout layout);
    void Close(char bracket);

    std::string out_;
    std::vector<Level> levels_;  // the open containers, outermost first
};
