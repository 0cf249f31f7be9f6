-- Neovim's own language client on rolvega-cli lsp: opens the file of
-- ROLVEGA_FILE, waits for its diagnostics and writes them to ROLVEGA_OUT as
-- check writes its lines (line and byte column as Neovim places them), then
-- asks for the quick fix of the first did-you-mean, applies it, writes the
-- file and quits. Exit status 0 when all of it happened.
local cli = os.getenv("ROLVEGA_CLI")
local file = os.getenv("ROLVEGA_FILE")
local out = os.getenv("ROLVEGA_OUT")

local function fail(message)
  io.stderr:write("nvim: " .. message .. "\n")
  vim.cmd("cquit 1")
end

vim.cmd("edit " .. vim.fn.fnameescape(file))
local buffer = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({ name = "rolvega", cmd = { cli, "lsp" }, root_dir = vim.fn.fnamemodify(file, ":h") })
if not client_id then fail("the server did not start") end
vim.lsp.buf_attach_client(buffer, client_id)

if not vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 20) then
  fail("no diagnostics came")
end
local diagnostics = vim.diagnostic.get(buffer)
table.sort(diagnostics, function(a, b)
  if a.lnum ~= b.lnum then return a.lnum < b.lnum end
  return a.col < b.col
end)
local lines = {}
local severities = { [vim.diagnostic.severity.ERROR] = "error", [vim.diagnostic.severity.WARN] = "warning" }
for _, d in ipairs(diagnostics) do
  local line = string.format("%s:%d:%d: %s: %s", file, d.lnum + 1, d.col + 1, severities[d.severity] or "note", d.message)
  if d.severity == vim.diagnostic.severity.ERROR then line = line .. " [code " .. tostring(d.code) .. "]" end
  table.insert(lines, line)
end
vim.fn.writefile(lines, out)

-- The quick fix of the first diagnostic that offers one.
local client = vim.lsp.get_client_by_id(client_id)
local applied = false
for _, d in ipairs(diagnostics) do
  if string.find(d.message, "did you mean", 1, true) then
    -- The line's diagnostics as the client sends them with its request.
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(buffer),
      range = { start = { line = d.lnum, character = 0 }, ["end"] = { line = d.end_lnum, character = 0 } },
      context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buffer, d.lnum, {}, client_id) },
    }
    local reply = client.request_sync("textDocument/codeAction", params, 5000, buffer)
    if not reply or reply.err then fail("the code action request failed: " .. vim.inspect(reply) .. " " .. vim.inspect(params)) end
    for _, action in ipairs(reply.result or {}) do
      if action.kind == "quickfix" and action.edit then
        vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
        applied = true
        break
      end
    end
    break
  end
end
if not applied then fail("no quick fix was applied") end
vim.cmd("write")
vim.lsp.stop_client(client_id)
vim.cmd("qall!")
