#!/usr/bin/env bash
# Builds the reader's fuzz target with clang and runs it for the given number
# of seconds (default 60), seeded from examples/ and tests/fixtures/.
# Findings are written to fuzz-findings/ and make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DROLVEGA_FUZZ=ON -DROLVEGA_SANITIZE=ON -DROLVEGA_WITH_QT=OFF -DROLVEGA_TESTS=OFF \
  -DROLVEGA_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target reader_fuzz >/dev/null
mkdir -p fuzz-corpus fuzz-findings
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus/ 2>/dev/null || true
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  build-fuzz/fuzz/reader_fuzz fuzz-corpus -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -artifact_prefix=fuzz-findings/ -print_final_stats=1
