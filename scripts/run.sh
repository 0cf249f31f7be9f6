#!/usr/bin/env bash
# Installs what is needed, builds Rolvega and starts the window. Any
# arguments are .chk files to load at start. Without a display the program
# says so and renders the sample locomotive's plot to a PNG instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target rolvega
exec build/window/rolvega "$@"
