/*
 * Builds JSON text front to back in one string, with a stack of the open containers deciding
 * commas, line breaks and indentation. Values go through Raw and containers through Open; both
 * call Start, which writes the separator and key and counts the element. Every Open needs its
 * Close, and Take comes last because it moves the text out.
 */
#include "text/json.h"

#include <cmath>
#include <cstdio>

#include "text/number_text.h"
#include "text/utf8.h"

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = Utf8Length(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // A byte that is no UTF-8 is no character JSON can hold: it is
            // written as messages show it, the text \xE9, so a name in another
            // encoding is told from its UTF-8 look-alike.
            out += "\\" + ShownByte(c);
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double x) { return std::isfinite(x) ? ShortestReal(x) : "null"; }

std::string JsonWriter::PathOf(const char* key) const {
    if (levels_.empty()) return {};
    const std::string& parent = levels_.back().Path;
    // Elements is the index only until Start counts the value, so the path has to be asked for
    // before writing it.
    if (!key) return parent + "[" + std::to_string(levels_.back().Elements) + "]";
    const std::string name = key;
    const bool index = !name.empty() && name.find_first_not_of("-0123456789") == std::string::npos;
    if (index) return parent + "[" + name + "]";
    return parent.empty() ? name : parent + "." + name;
}

void JsonWriter::Start(const char* key) {
    if (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.Elements > 0) out_ += ',';
        ++level.Elements;
        if (level.Kind == Layout::Lines) {
            out_ += '\n';
            // The level being written into is already on the stack, so members of the outermost
            // container get two spaces.
            out_.append(2 * levels_.size(), ' ');
        } else if (level.Elements > 1) {
            out_ += ' ';
        }
    }
    if (key) out_ += JsonString(key) + ": ";
}

void JsonWriter::Raw(const char* key, const std::string& json) {
    Start(key);
    out_ += json;
}

void JsonWriter::Open(const char* key, char bracket, Layout layout) {
    // Taken before Start raises the parent's count, or the first element of RList would be called
    // RList[1].
    std::string path = PathOf(key);
    Start(key);
    out_ += bracket;
    if (!levels_.empty() && levels_.back().Kind == Layout::Inline) layout = Layout::Inline;
    levels_.push_back({std::move(path), layout, 0});
}

void JsonWriter::Close(char bracket) {
    const Level level = levels_.back();
    levels_.pop_back();
    // An empty container stays closed up as {} or []. Otherwise the bracket lines up with the line
    // that opened it, since its level is already popped.
    if (level.Kind == Layout::Lines && level.Elements > 0) {
        out_ += '\n';
        out_.append(2 * levels_.size(), ' ');
    }
    out_ += bracket;
}

std::string JsonWriter::Take() { return std::move(out_) + "\n"; }
