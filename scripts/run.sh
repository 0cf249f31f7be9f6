#!/usr/bin/env bash
# Installs what is needed, builds Rolvega and starts the window. Any
# arguments are passed on (.chk files to load at start, --watch, -o, --help),
# with file names taken from the folder the script was started in. Without a
# display the program says so and renders the sample locomotive's plot to a
# PNG instead (in the starting folder, or the temporary folder when that is
# the source tree), never inside the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target rolvega
)
exec "$root/build/window/rolvega" "$@"
