// The command-line layer on its own: every way of writing an option and its
// value, the errors, the help laid out from a table, and what was typed as a
// message shows it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "options/options.h"
#include "text/utf8.h"

namespace {

// A program's options of every kind.
const std::vector<OptionSpec>& Table() {
    // Built on the first call and kept, so the returned reference stays valid and each test parses
    // against the same table. An option without a ValueName is a plain switch that takes no value.
    // Summary and the help test walk this table, so a new entry changes what they cover.
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        VersionOption(),
        {.Long = "output", .Short = 'o', .ValueName = "file", .Help = "Write to <file>."},
        {.Long = "distance", .ValueName = "m", .Help = "End after this distance."},
        {.Long = "stop", .ValueName = "m[:s]", .Help = "Stop there; once per stop.", .Repeatable = true},
        {.Long = "format", .ValueName = "text|json", .Default = "text", .Help = "How to print."},
        {.Long = "werror", .Help = "Warnings fail."},
        {.Long = "secret", .Help = "For tests.", .Hidden = true},
    };
    return table;
}

// What a parse gave, in one line: each option given, in the table's order,
// with its values ("stop=1|2"), then ";" and the operands.
std::string Summary(const ParsedOptions& parsed) {
    std::string text;
    for (const OptionSpec& option : Table()) {
        // Has is true only for options that were typed, so the default of "format" does not appear
        // in a summary.
        if (!parsed.Has(option.Long)) continue;
        text += option.Long;
        // Switches show their name alone. An option with a value gets the '=' even when that value
        // is empty, so "--output=" reads "output=" and differs from an option left out.
        if (!option.ValueName.empty()) {
            text += '=';
            const std::vector<std::string>& values = parsed.Values(option.Long);
            for (std::size_t i = 0; i < values.size(); ++i) text += (i > 0 ? "|" : "") + values[i];
        }
        text += ' ';
    }
    // The semicolon is written even when no option was given, which keeps an operand that looks
    // like an option apart from a real one: after "--", "--output" shows up behind it.
    text += ';';
    for (const std::string& operand : parsed.Operands) text += ' ' + operand;
    return text;
}

TEST(Options, EveryWayOfWritingAnOptionReadsAsMeant) {
    struct Case {
        const char* Title;
        std::vector<std::string> Arguments;
        const char* Expected;  // Summary of the parse
    };
    // Expected texts follow the table's order and not the typed order: "--werror" typed before
    // "--format json" still gives "format=json werror". After an option that takes a value, a lone
    // "-" or a negative number such as "-.5" is accepted as that value, while other text starting
    // with '-' needs the "=" form. Only an option marked Repeatable collects its values; others
    // keep the last.
    const Case cases[] = {
        {"operands only", {"check", "a.chk"}, "; check a.chk"},
        {"--name value", {"plot", "--output", "a.png"}, "output=a.png ; plot"},
        {"--name=value", {"--output=a.png"}, "output=a.png ;"},
        {"a value holding =", {"--output=a=b.png"}, "output=a=b.png ;"},
        {"an empty value after =", {"--output="}, "output= ;"},
        {"-o value", {"-o", "a.png"}, "output=a.png ;"},
        {"-ovalue", {"-oa.png"}, "output=a.png ;"},
        {"-o=value", {"-o=a.png"}, "output=a.png ;"},
        {"- as a value: standard output", {"-o", "-"}, "output=- ;"},
        {"- as an operand", {"-", "x"}, "; - x"},
        {"a negative number is a value", {"--distance", "-5"}, "distance=-5 ;"},
        {"a negative fraction is a value", {"--distance", "-.5", "--stop", "-0.25"}, "distance=-.5 stop=-0.25 ;"},
        {"a value starting with - after =", {"--output=-x.png"}, "output=-x.png ;"},
        {"options among the operands", {"a", "--werror", "b", "--format", "json", "c"}, "format=json werror ; a b c"},
        {"-- ends the options", {"a", "--", "--output", "-x", "--"}, "; a --output -x --"},
        {"a repeatable option keeps every value in order", {"--stop", "100", "--stop=200:5", "--stop", "50"},
         "stop=100|200:5|50 ;"},
        {"another option given again: the last counts", {"-o", "a.png", "--output", "b.png"}, "output=b.png ;"},
        {"a hidden option is an option", {"--secret"}, "secret ;"},
        {"help and version by either name", {"-h", "--version"}, "help version ;"},
        {"bytes that are no UTF-8 stay as they are", {"x\xE9.chk", "-o", "\xE9\xFF\x01.png"},
         "output=\xE9\xFF\x01.png ; x\xE9.chk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        ParsedOptions parsed;
        std::string error;
        // A failed parse leaves nothing worth summarising, so the test stops here and prints the
        // parser's message.
        ASSERT_TRUE(ParseOptions(Table(), c.Arguments, parsed, error)) << error;
        EXPECT_EQ(Summary(parsed), c.Expected);
    }
}

TEST(Options, WhatDoesNotFitIsNamedInTheError) {
    struct Case {
        std::vector<std::string> Arguments;
        const char* Error;
    };
    // An argument starting with '-' is not swallowed as a value, so "--output --werror" reports a
    // missing value and adds the hint about "=". When the arguments simply end, the hint is left
    // out because nothing was refused. "--werror=yes" names the option, whereas "-h=1" is looked
    // up whole and is unknown, as "-hv" is.
    const Case cases[] = {
        {{"a", "--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--out", "a.png"}, "unknown option '--out'"},  // no abbreviations
        {{"-x"}, "unknown option '-x'"},
        {{"-hv"}, "unknown option '-hv'"},  // short options are not run together
        {{"-5"}, "unknown option '-5'"},    // a negative number is only a value
        {{"-o"}, "option '-o' needs a value <file>"},
        {{"a", "--output"}, "option '--output' needs a value <file>"},
        {{"--output", "--werror"},
         "option '--output' needs a value <file>; a value that starts with '-' is written --output=VALUE"},
        {{"--distance", "-x"},
         "option '--distance' needs a value <m>; a value that starts with '-' is written --distance=VALUE"},
        {{"--werror=yes"}, "option '--werror' takes no value"},
        {{"-h=1"}, "unknown option '-h=1'"},
    };
    for (const Case& c : cases) {
        // front() needs at least one argument in each case.
        SCOPED_TRACE(c.Arguments.front());
        ParsedOptions parsed;
        std::string error;
        EXPECT_FALSE(ParseOptions(Table(), c.Arguments, parsed, error));
        // The whole message is compared, so a change of wording in the parser has to be made here
        // too.
        EXPECT_EQ(error, c.Error);
    }
}

TEST(Options, AnOptionNotGivenHasItsDefault) {
    ParsedOptions parsed;
    std::string error;
    ASSERT_TRUE(ParseOptions(Table(), std::vector<std::string>{"a"}, parsed, error)) << error;
    // Has and Value answer different questions: the option was not typed, yet Value still supplies
    // the table's default. Without a default, Value gives an empty text.
    EXPECT_FALSE(parsed.Has("format"));
    EXPECT_EQ(parsed.Value("format"), "text");
    EXPECT_EQ(parsed.Value("output"), "");
    EXPECT_TRUE(parsed.Values("stop").empty());
    // Get returns both answers together. Given is what separates an option typed with an empty
    // value from one left out, since Text is empty in both cases when there is no default.
    const OptionValue format = parsed.Get("format");
    EXPECT_FALSE(format.Given);
    EXPECT_EQ(format.Text, "text");

    // Given, the value replaces the default; given empty, it is empty but given.
    ASSERT_TRUE(ParseOptions(Table(), std::vector<std::string>{"--format=json", "--output="}, parsed, error));
    EXPECT_EQ(parsed.Value("format"), "json");
    EXPECT_TRUE(parsed.Get("output").Given);
    EXPECT_EQ(parsed.Get("output").Text, "");
    EXPECT_TRUE(parsed.Operands.empty()) << "a second parse starts afresh";
}

TEST(Options, TheHelpListsTheTableInColumnsOfAtMost100) {
    const std::vector<OperandHelp> operands = {{"FILE...", "Characteristics files."}};
    const std::string description = "The test program.\n\nCommands:\n  go FILE    Go.";
    const std::string help = HelpText("prog [options] FILE...", description, Table(), operands);
    // Spaces inside these pieces are part of the check: an option without a short name is indented
    // to line up its long name, and the default is added after the option's own text.
    for (const char* shown : {"Usage: prog [options] FILE...\nThe test program.\n\nCommands:\n  go FILE    Go.\n",
                              "\nOptions:\n  -h, --help ", "  -o, --output <file> ", "      --werror ",
                              "      --stop <m[:s]> ", "How to print. Default: text.\n", "\nArguments:\n  FILE... "}) {
        EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
    }
    // The hidden option still parses, as the parsing test shows, but the help must not mention its
    // name.
    EXPECT_EQ(help.find("secret"), std::string::npos) << help;
    // Every line fits, and every option's text starts in one column.
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 100u) << line;
    // The column is the offset from the last line end before the text, less one to count from
    // zero. In "\nab" the b is at 2 and the line end at 0, which gives column 1.
    const std::size_t column = help.find("Show this help") - help.rfind('\n', help.find("Show this help")) - 1;
    for (const OptionSpec& option : Table()) {
        if (option.Hidden) continue;
        // This finds only text that stands unbroken on one line, so each Help in Table() has to be
        // short enough not to wrap and must not occur earlier in the output.
        const std::size_t at = help.find(option.Help);
        ASSERT_NE(at, std::string::npos) << option.Long;
        EXPECT_EQ(at - help.rfind('\n', at) - 1, column) << option.Long;
    }
    EXPECT_EQ(help.back(), '\n');
}

TEST(Options, ALongHelpWrapsUnderItsOwnColumn) {
    // Two words of 60 characters and a space make 121, more than a line of 100 holds even without
    // the indent, so the text has to break at its one space.
    const std::vector<OptionSpec> table = {
        {.Long = "route", .ValueName = "file", .Help = std::string(60, 'a') + " " + std::string(60, 'b')},
    };
    const std::string help = HelpText("prog", "", table, {});
    // Without a short name, four spaces keep the long names in line with those that have one.
    EXPECT_NE(help.find("\n      --route <file>  " + std::string(60, 'a') + "\n" + std::string(22, ' ') +
                        std::string(60, 'b') + "\n"),
              std::string::npos)
        << help;
}

TEST(Options, WhatWasTypedIsShownWithControlAndStrayBytesEscaped) {
    struct Case {
        const char* Title;
        std::string Typed;
        std::string Shown;
    };
    const Case cases[] = {
        {"plain text", "run.csv", "run.csv"},
        {"a line end", "a\nb", "a\\x0Ab"},
        {"a terminal escape", "\x1b[2J5", "\\x1B[2J5"},
        {"delete", "x\x7f", "x\\x7F"},
        {"UTF-8 of two, three and four bytes", "caf\xC3\xA9 \xC3\x97 \xE2\x82\xAC \xF0\x9F\x9A\x82",
         "caf\xC3\xA9 \xC3\x97 \xE2\x82\xAC \xF0\x9F\x9A\x82"},
        {"a Latin-1 byte", "x\xE9.chk", "x\\xE9.chk"},
        {"a character cut short", "a\xC3", "a\\xC3"},
        {"a stray continuation byte", "\x80z", "\\x80z"},
        {"an overlong form", "\xC0\xAF", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"a C1 control (CSI), which steers terminals", "a\xC2\x9B" "2J", "a\\u009B2J"},
        {"the noncharacters XML refuses", "\xEF\xBF\xBE\xEF\xBF\xBF", "\\uFFFE\\uFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(ShownText(c.Typed), c.Shown);
    }
}

TEST(Options, ShownTextStopsAtItsLimitBetweenCharacters) {
    struct Case {
        std::string Typed;
        std::size_t Limit;
        std::string Shown;
    };
    // The limit counts characters of the input, not bytes or the length of the output, and the
    // dots come on top of it. With limit 2, three two-byte letters keep four bytes plus "...".
    // Text of exactly the limit gets no dots, and an escape is not cut in the middle.
    const Case cases[] = {
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9..."},  // two characters of two bytes each
        {std::string("\0\0\0", 3), 2, "\\x00\\x00..."},              // an escaped byte is one character
        {"\xE9\xE9\xE9", 1, "\\xE9..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The limit is the third argument, so the setting for invisible characters before it has
        // to be spelled out.
        EXPECT_EQ(ShownText(c.Typed, Invisibles::Kept, c.Limit), c.Shown);
    }
}

}  // namespace
