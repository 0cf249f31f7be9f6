#!/bin/bash
# Neovim's built-in language client on rolvega-cli lsp, headless: on a copy
# of the sample locomotive with one key misspelt (on a line that holds
# characters outside ASCII before it), the diagnostics Neovim receives are
# the warnings rolvega-cli check prints, line and column; the quick fix
# applied and saved gives a file that loads without that warning.
# Usage: nvim_lsp_test.sh ROLVEGA_CLI EXAMPLES_DIR LUA_SCRIPT. Exit 77 (skipped) without nvim.
set -u
cli=$1 examples=$2 script=$3
command -v nvim >/dev/null || { echo "nvim is not installed: skipped"; exit 77; }
work=$(mktemp -d /tmp/rolvega-nvim.XXXXXX)
trap 'rm -rf "$work"' EXIT
file="$work/loco.chk"
# "PWR=" misspelt "PRW=", after a key of no section with two accented letters.
sed 's/ PWR=2600/ Nämé=1 PRW=2600/' "$examples/loco_ep3000.chk" >"$file"
grep -q 'PRW=2600' "$file" || { echo "the sample has no PWR=2600"; exit 1; }

expected="$work/expected.txt"
"$cli" check --no-show-source "$file" | grep -v ': ok (' >"$expected"
[ -s "$expected" ] || { echo "check gave no warning"; exit 1; }

got="$work/got.txt"
ROLVEGA_CLI="$cli" ROLVEGA_FILE="$file" ROLVEGA_OUT="$got" \
  timeout 60 nvim --headless -n -i NONE -u NONE --cmd 'set noswapfile' -c "luafile $script" </dev/null
status=$?
[ $status -eq 0 ] || { echo "nvim ended with $status"; exit 1; }
if ! diff -u "$expected" "$got"; then
  echo "the diagnostics Neovim received differ from check's lines"
  exit 1
fi

# The quick fix wrote PWR= back; the warning about PRW= is gone, that about Nämé= stays.
grep -q ' Nämé=1 PWR=2600' "$file" || { echo "the quick fix did not write PWR=: $(grep -n 'Param.' "$file")"; exit 1; }
after=$("$cli" check --no-show-source "$file")
if grep -q 'PRW=' <<<"$after"; then echo "the warning is still there: $after"; exit 1; fi
grep -q 'Nämé= is not read' <<<"$after" || { echo "the other warning went too: $after"; exit 1; }
echo "Neovim received check's $(wc -l <"$expected") warnings; the quick fix loads without its warning"
