/*
 * Runs the two commands that serve editors and readers of the format, lsp and keys.
 * RunEditorCommand picks one by the first argument and hands it the rest; each parses them against
 * its own option table, answers --help first, then checks what is left before doing its work.
 * Wrong usage returns through UsageError and printed text through PrintInformation, so either
 * call's result is the command's status.
 */
#include "cli/editor_commands.h"

#include <unistd.h>

#include <cstdio>
#include <span>

#include "cli/format_reference.h"
#include "cli/lsp_server.h"
#include "options/options.h"

namespace {

const char* const Program = "rolvega-cli";

const std::vector<OptionSpec>& LspOptions() {
    // Built once, on the first call, and shared afterwards, so the returned reference stays valid
    // for the whole program.
    static const std::vector<OptionSpec> table = {HelpOption()};
    return table;
}

const std::vector<OptionSpec>& KeysOptions() {
    static const std::vector<OptionSpec> table = {
        HelpOption(),
        {.Long = "format",
         .ValueName = "text|markdown|man",
         .Default = "text",
         .Help = "text for a terminal, markdown (docs/file-format.md) or man (the manual page rolvega-chk(5))."},
    };
    return table;
}

int RunLsp(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    std::string error;
    if (!ParseOptions(LspOptions(), arguments, parsed, error)) return UsageError(Program, error);
    // Asked before the operands are checked, so lsp --help with a stray file name prints the help
    // and not a usage error.
    if (parsed.Has("help")) {
        return PrintInformation(HelpText(
            "rolvega-cli lsp",
            "A language server for characteristics files on standard input and output, for an editor to start:\n"
            "the load's error and every warning at the reader's line and column as `check` prints them, on\n"
            "opening and on every change of the text; hover on a key or a section marker; completion of keys\n"
            "and markers; a quick fix for every did-you-mean; the sections as the outline.",
            LspOptions(), {}));
    }
    if (!parsed.Operands.empty()) return UsageError(Program, "lsp takes no files: the editor sends them");
    // From here standard output belongs to the server's messages, so nothing else on this path may
    // print to it.
    return RunLspServer(STDIN_FILENO, STDOUT_FILENO);
}

int RunKeys(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    std::string error;
    if (!ParseOptions(KeysOptions(), arguments, parsed, error)) return UsageError(Program, error);
    const OperandHelp operands[] = {{"SECTION", "a section's marker (Param. or Param): only its keys."}};
    if (parsed.Has("help")) {
        return PrintInformation(HelpText("rolvega-cli keys [--format text|markdown|man] [SECTION]",
                                         "The reference of the characteristics file: its sections and keys with "
                                         "their kinds,\nunits, defaults and keywords, its tables and its outcome codes.",
                                         KeysOptions(), operands));
    }
    const std::string& word = parsed.Value("format");
    // Text is the starting value, so the word text needs no branch of its own and the last test
    // below only has to catch unknown words.
    ReferenceFormat format = ReferenceFormat::Text;
    if (word == "markdown") {
        format = ReferenceFormat::Markdown;
    } else if (word == "man") {
        format = ReferenceFormat::Man;
    } else if (word != "text") {
        return UsageError(Program, "--format is text, markdown or man, not '" + word + "'");
    }
    if (parsed.Operands.size() > 1) return UsageError(Program, "keys takes at most one section");
    std::string text;
    if (parsed.Operands.empty()) {
        text = FormatReference(format, ROLVEGA_VERSION);
    } else {
        // Tested before the section is looked up, so with --format man even an unknown marker gets
        // this message.
        if (format == ReferenceFormat::Man) return UsageError(Program, "the manual page is of the whole format");
        text = FormatSectionReference(format, parsed.Operands.front());
        // An empty result is how FormatSectionReference tells that no section matches, so the
        // error lists the markers that exist.
        if (text.empty()) {
            return UsageError(Program, "no section has the marker '" + parsed.Operands.front() + "' (" +
                                           SectionMarkerList() + ")");
        }
    }
    return PrintInformation(text);
}

}  // namespace

// An empty optional means that the arguments name neither command, which lets the caller tell this
// from a command that ran and returned 0.
std::optional<int> RunEditorCommand(const std::vector<std::string>& arguments) {
    // Has to come first: front() and subspan(1) below are both undefined on an empty list.
    if (arguments.empty()) return std::nullopt;
    // A view without the command's name: keys --format man leaves --format man. It copies nothing,
    // so it is valid only as long as the caller's vector.
    const std::span<const std::string> rest = std::span(arguments).subspan(1);
    if (arguments.front() == "lsp") return RunLsp(rest);
    if (arguments.front() == "keys") return RunKeys(rest);
    return std::nullopt;
}
