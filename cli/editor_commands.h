// rolvega-cli lsp and rolvega-cli keys: the commands for writing a
// characteristics file, which need no GUI and run before one would start.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// Runs "lsp" or "keys" when arguments (after the program's name) begin
/// with one and returns its exit status; nothing for any other command.
std::optional<int> RunEditorCommand(const std::vector<std::string>& arguments);
