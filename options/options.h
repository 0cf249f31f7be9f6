// The command lines of rolvega, rolvega-cli and rolvega-cli run, read one
// way. Arguments are the bytes the system gave: a file name is never decoded
// as text, so any name the system has reaches the file it names.
//
//   --name value, --name=value   an option with its value
//   -o value, -ovalue, -o=value  the same by its one-letter name
//   --flag, -h                   an option without a value
//   --                           the end of the options: every later argument is an operand
//   -                            an operand (standard input or output, where a name is asked for)
//
// An option that takes a value takes the next argument unless that one
// starts with "-" and is more than "-": then its value is missing, so that
// "-o --bare" is no file named "--bare". A negative number ("--distance -5")
// is a value all the same, so that its check can say what is wrong with it;
// any other value starting with "-" is written after "=" ("--output=-x.png").
// An option given again replaces its value; a repeatable one (run's --stop)
// keeps every value in order. No Qt.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The exit status of a wrong command line, for both programs.
inline constexpr int ExitUsage = 2;

/// One option of a program.
struct OptionSpec {
    std::string Long{};       ///< its name after "--" ("output"); the program asks for the option by it
    char Short = 0;           ///< its one-letter name after "-" ('o'); 0 for none
    std::string ValueName{};  ///< the value it takes, as the help shows it ("file"); empty for an option without one
    std::string Default{};    ///< its value when it is not given (the help shows it); empty for none
    std::string Help{};       ///< what it does, for the help
    bool Repeatable = false;  ///< every value is kept, in order; otherwise the last one given counts
    bool Hidden = false;      ///< left out of the help (options for tests and measurements)
};

/// -h, --help and -v, --version, which every program takes.
OptionSpec HelpOption();
OptionSpec VersionOption();

/// An option's value and whether it was given (when not, the value is its default).
struct OptionValue {
    bool Given = false;
    std::string Text;
};

/// What a command line gave, option by option, and its operands.
class ParsedOptions {
public:
    /// Whether the option (by its long name) was given.
    bool Has(std::string_view name) const;
    /// The last value given for the option, else its default.
    const std::string& Value(std::string_view name) const;
    /// Every value given for the option, in order (empty when it was not given).
    const std::vector<std::string>& Values(std::string_view name) const;
    /// Has and Value together.
    OptionValue Get(std::string_view name) const { return {Has(name), Value(name)}; }
    /// The arguments that are no options, in order.
    std::vector<std::string> Operands;

private:
    friend bool ParseOptions(std::span<const OptionSpec>, std::span<const std::string>, ParsedOptions&,
                             std::string&);
    struct Entry {
        std::string Default;
        bool Given = false;
        std::vector<std::string> Values;
    };
    const Entry& Find(std::string_view name) const;
    std::map<std::string, Entry, std::less<>> entries_;
};

/// argv[1] to argv[argc - 1], as the bytes the system gave.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

/// Reads arguments (without the program's name) against the options of
/// table. False with a message ("unknown option '--bogus'", "option '-o'
/// needs a value <file>", "option '--werror' takes no value") for the first
/// argument that does not fit; parsed then holds what came before.
bool ParseOptions(std::span<const OptionSpec> table, std::span<const std::string> arguments, ParsedOptions& parsed,
                  std::string& error);

/// An operand in the help: its name ("FILE...") and what it is.
struct OperandHelp {
    std::string Name;
    std::string Help;
};

/// The help of a program: "Usage: USAGE", the description, then every option
/// of table that is not hidden ("  -o, --output <file>  what it does.
/// Default: X.") and every operand, their texts wrapped to lines of at most
/// 100 columns. Ends with a line end.
std::string HelpText(std::string_view usage, std::string_view description, std::span<const OptionSpec> table,
                     std::span<const OperandHelp> operands);


/// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help' for the usage." on standard
/// error, the message shown as ShownText (text/utf8.h); returns ExitUsage.
int UsageError(std::string_view program, std::string_view message);

/// An option's number: a finite real in C syntax ("2.5", "-10", "1e3"),
/// blanks around it allowed; nothing for any other text.
std::optional<double> OptionNumber(std::string_view text);
/// The same, above 0 (at or above 0 when zeroAllowed).
std::optional<double> PositiveNumber(std::string_view text, bool zeroAllowed = false);

/// The help or the version on standard output: 0 when it was written, 1 when not.
int PrintInformation(std::string_view text);
