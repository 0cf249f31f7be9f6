#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for the given number of
# seconds in all (default 60), split between the reader (with the load
# diagnostics) and the reader followed by the plot run, each seeded from
# examples/ and tests/fixtures/. Findings are written to fuzz-findings/ and
# make the script fail. The folder the targets write their input file into
# is removed on every exit.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DROLVEGA_FUZZ=ON -DROLVEGA_SANITIZE=ON -DROLVEGA_WITH_QT=OFF -DROLVEGA_TESTS=OFF \
  -DROLVEGA_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target reader_fuzz plot_fuzz >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/rolvega-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz-corpus fuzz-corpus-plot fuzz-findings
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus/ 2>/dev/null || true
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus-plot/ 2>/dev/null || true
each=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
for target in reader plot; do
  corpus=fuzz-corpus
  [ "$target" = plot ] && corpus=fuzz-corpus-plot
  ROLVEGA_FUZZ_DIR="$work" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "build-fuzz/fuzz/${target}_fuzz" "$corpus" -max_total_time="$each" -max_len=8192 -timeout=10 \
    -artifact_prefix="fuzz-findings/${target}-" -print_final_stats=1
done
