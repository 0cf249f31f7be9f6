#!/usr/bin/env bash
# Start-up time of rolvega against an empty Qt 6 Widgets window, both from
# start to the first painted window, under one Xvfb server in the same run.
# Needs a built tree (build/) and hyperfine (apt-get install hyperfine).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target rolvega empty_window >/dev/null
runs=${1:-30}
xvfb-run -a -s "-screen 0 1280x1024x24" \
  hyperfine --warmup 3 --runs "$runs" -N \
    "build/bench/empty_window" \
    "build/window/rolvega --quit-after-first-paint"
