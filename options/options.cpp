/*
 * Turns a program's table of options into parsed command-line values and into help text, and
 * converts option values to numbers. CommandLineArguments drops the program name, and ParseOptions
 * sorts the rest into operands and per-option entries, which Has, Value and Values then look up by
 * long name. A failed parse leaves its reason in a string for UsageError to print. HelpText lays
 * out the same table through NamesOf and Wrapped, and PrintInformation writes the result to
 * stdout. Parsing itself prints nothing, so the caller decides what reaches the user.
 */
#include "options/options.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "text/utf8.h"

namespace {

// The help's lines are at most this wide; an option's text starts in a
// column of its own, at most this far in.
constexpr std::size_t HelpWidth = 100;
// Caps the measured names alone; HelpText adds four columns of spacing afterwards, so help text
// starts 34 columns in at the latest.
constexpr std::size_t MaxNameColumn = 30;

// Writes by length, since a string_view need not end in a null. The result is not checked here;
// PrintInformation asks the stream for errors later.
void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

const OptionSpec* FindLong(std::span<const OptionSpec> table, std::string_view name) {
    for (const OptionSpec& option : table) {
        if (option.Long == name) return &option;
    }
    return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> table, char name) {
    for (const OptionSpec& option : table) {
        // Short is 0 for an option without a short form, so 0 must not match even when the
        // argument holds a null character.
        if (option.Short != 0 && option.Short == name) return &option;
    }
    return nullptr;
}

// "-5", "-0.25", "-.5": a value, not an option.
bool IsNegativeNumber(std::string_view argument) {
    // Judges by the second character alone, so "-5x" passes too; turning the text into a number is
    // left to OptionNumber.
    return argument.size() > 1 && argument[0] == '-' &&
           ((argument[1] >= '0' && argument[1] <= '9') || argument[1] == '.');
}

// An argument that the parser reads as an option: "-" alone is an operand.
bool LooksLikeOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// "-o, --output <file>" or "    --watch", as the help's first column shows it.
std::string NamesOf(const OptionSpec& option) {
    // The four spaces are as wide as "-o, ", which keeps the long names aligned.
    std::string names = option.Short != 0 ? std::string("-") + option.Short + ", " : std::string("    ");
    names += "--" + option.Long;
    if (!option.ValueName.empty()) names += " <" + option.ValueName + ">";
    return names;
}

// text after a first column of width `indent` (head, padded), its words
// wrapped to HelpWidth; every line of text's own starts a new line. tail,
// when given, ends the last line, kept whole ("Default: 300.").
std::string Wrapped(std::string head, std::size_t indent, std::string_view text, std::string_view tail = {}) {
    // Without help text the tail becomes the text, so a lone default is wrapped like ordinary
    // words.
    if (text.empty()) std::swap(text, tail);
    std::string out;
    std::string line = std::move(head);
    if (line.size() < indent) {
        line.append(indent - line.size(), ' ');
    } else if (line.size() > indent) {
        // A name too long for the column: its text starts on the next line.
        out += line + "\n";
        line.assign(indent, ' ');
    }
    bool lineEmpty = true;  // no word on the line yet
    std::size_t start = 0;
    // The <= gives empty text one pass, which still writes the line holding the head.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::size_t position = 0;
        while (position < paragraph.size()) {
            const std::size_t wordStart = paragraph.find_first_not_of(' ', position);
            if (wordStart == std::string_view::npos) break;
            const std::size_t wordEnd = std::min(paragraph.find(' ', wordStart), paragraph.size());
            const bool last = paragraph.find_first_not_of(' ', wordEnd) == std::string_view::npos && end == text.size();
            std::string word(paragraph.substr(wordStart, wordEnd - wordStart));
            if (last && !tail.empty()) word += " " + std::string(tail);
            // With a width of 100, a line of 94 characters takes a 5-letter word (94 + 1 + 5) but
            // not a 6-letter one. A word too long for a fresh line is placed there whole and
            // overruns the width.
            if (!lineEmpty && line.size() + 1 + word.size() > HelpWidth) {
                out += line + "\n";
                line.assign(indent, ' ');
                lineEmpty = true;
            }
            if (!lineEmpty) line += ' ';
            line += word;
            lineEmpty = false;
            position = wordEnd;
        }
        out += line + "\n";
        line.assign(indent, ' ');
        lineEmpty = true;
        // Steps over the newline; after the last paragraph, start becomes size + 1 and ends the
        // loop.
        start = end + 1;
    }
    return out;
}

}  // namespace

OptionSpec HelpOption() { return {.Long = "help", .Short = 'h', .Help = "Show this help and end."}; }

OptionSpec VersionOption() { return {.Long = "version", .Short = 'v', .Help = "Show the version and end."}; }

const ParsedOptions::Entry& ParsedOptions::Find(std::string_view name) const {
    const auto found = entries_.find(name);
    // Asking for an option the program's table does not have is a slip of the program.
    assert(found != entries_.end());
    // With asserts compiled out, an unknown name reads as an option not given, with no values and
    // an empty default. It is static because a reference to it is returned.
    static const Entry none;
    return found == entries_.end() ? none : found->second;
}

bool ParsedOptions::Has(std::string_view name) const { return Find(name).Given; }

const std::string& ParsedOptions::Value(std::string_view name) const {
    const Entry& entry = Find(name);
    // The last value given wins. An explicitly empty value, as in "--output=", is still a value
    // and hides the default.
    return entry.Values.empty() ? entry.Default : entry.Values.back();
}

// Leaves the default out: the list is empty when the option was not given.
const std::vector<std::string>& ParsedOptions::Values(std::string_view name) const { return Find(name).Values; }

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

// Stops at the first mistake and returns false with error set; parsed then holds only what came
// before it. On success error is left untouched.
bool ParseOptions(std::span<const OptionSpec> table, std::span<const std::string> arguments, ParsedOptions& parsed,
                  std::string& error) {
    parsed = ParsedOptions();
    // Gives every table option an entry up front, so that Find succeeds for options the user
    // leaves out.
    for (const OptionSpec& option : table) parsed.entries_[option.Long].Default = option.Default;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            parsed.Operands.push_back(argument);
            continue;
        }
        // Must come before the long-option branch, which would look up an empty name and report an
        // unknown option.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The option, how it was written (for messages), and a value written into the same argument.
        const OptionSpec* option = nullptr;
        std::string written;
        bool attached = false;
        std::string value;
        if (argument[1] == '-') {
            // Only the first '=' splits: "--output=a=b" gives the name "--output" and the value
            // "a=b".
            const std::size_t equals = argument.find('=');
            written = argument.substr(0, equals);
            option = FindLong(table, std::string_view(written).substr(2));
            if (equals != std::string::npos) {
                attached = true;
                value = argument.substr(equals + 1);
            }
        } else {
            written = argument.substr(0, 2);
            option = FindShort(table, argument[1]);
            if (!option || (argument.size() > 2 && option->ValueName.empty())) {
                // "-hx" is no option either: short options are not run together.
                option = nullptr;
                written = argument;
            } else if (argument.size() > 2) {
                attached = true;
                // Both "-ofile" and "-o=file" give "file".
                value = argument.substr(argument[2] == '=' ? 3 : 2);
            }
        }
        if (!option) {
            error = "unknown option '" + written + "'";
            return false;
        }
        if (option->ValueName.empty()) {
            if (attached) {
                error = "option '" + written + "' takes no value";
                return false;
            }
        } else if (!attached) {
            const bool next = i + 1 < arguments.size();
            // "-5" and a lone "-" are accepted as the value, while "--" or "-x" is refused, so a
            // forgotten value does not swallow the next option.
            if (!next || (LooksLikeOption(arguments[i + 1]) && !IsNegativeNumber(arguments[i + 1]))) {
                error = "option '" + written + "' needs a value <" + option->ValueName + ">";
                if (next) error += "; a value that starts with '-' is written --" + option->Long + "=VALUE";
                return false;
            }
            // Advancing i consumes the value, which would otherwise be read again as an operand.
            value = arguments[++i];
        }
        ParsedOptions::Entry& entry = parsed.entries_[option->Long];
        entry.Given = true;
        if (!option->ValueName.empty()) {
            // For "-o a -o b" a plain option keeps only "b"; a repeatable one keeps both in order.
            if (!option->Repeatable) entry.Values.clear();
            entry.Values.push_back(std::move(value));
        }
    }
    return true;
}

std::string HelpText(std::string_view usage, std::string_view description, std::span<const OptionSpec> table,
                     std::span<const OperandHelp> operands) {
    std::size_t column = 0;
    for (const OptionSpec& option : table) {
        // A hidden option neither widens the column nor gets a line, yet ParseOptions accepts it.
        if (!option.Hidden) column = std::max(column, NamesOf(option).size());
    }
    for (const OperandHelp& operand : operands) column = std::max(column, operand.Name.size());
    column = std::min(column, MaxNameColumn) + 4;  // two spaces in front, two between

    std::string text = "Usage: " + std::string(usage) + "\n";
    // The description is laid out by the program, as it reads best.
    text += description;
    if (!description.empty() && description.back() != '\n') text += '\n';
    text += "\nOptions:\n";
    for (const OptionSpec& option : table) {
        if (option.Hidden) continue;
        const std::string tail = option.Default.empty() ? std::string() : "Default: " + option.Default + ".";
        text += Wrapped("  " + NamesOf(option), column, option.Help, tail);
    }
    if (!operands.empty()) {
        text += "\nArguments:\n";
        for (const OperandHelp& operand : operands) text += Wrapped("  " + operand.Name, column, operand.Help);
    }
    return text;
}

int UsageError(std::string_view program, std::string_view message) {
    // The message may quote arguments as the user typed them, so it passes through ShownText
    // before it is printed.
    Print(stderr, std::string(program) + ": " + ShownText(message) + "\nTry '" + std::string(program) +
                      " --help' for the usage.\n");
    return ExitUsage;
}

int PrintInformation(std::string_view text) {
    Print(stdout, text);
    // Buffered output may fail only when flushed, and ferror also catches an earlier failed write,
    // so a full disk yields exit code 1.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

std::optional<double> OptionNumber(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\n\v\f\r") + 1 - first);
    // from_chars accepts no leading '+', so "+5" is cut to "5"; "+-5" keeps its plus and is
    // refused.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses trailing characters as in "5x", values out of range such as "1e999", and "inf" and
    // "nan", which from_chars itself accepts.
    if (failure != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> PositiveNumber(std::string_view text, bool zeroAllowed) {
    const std::optional<double> value = OptionNumber(text);
    // "-0" compares equal to zero, so it passes exactly when zeroAllowed is set.
    if (!value || *value < 0.0 || (!zeroAllowed && *value == 0.0)) return std::nullopt;
    return value;
}
