#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for the given number of
# seconds in all (default 60), shared by the three: the reader (with the load
# diagnostics), the reader followed by the plot run, and train runs (a route
# and vehicles from the input, with the sample vehicles, run and
# summarised). The reader and plot targets are seeded from examples/ and
# tests/fixtures/; the run target from the routes in examples/ and a few
# inputs made here (see fuzz/run_fuzz.cpp for their layout). Findings are
# written to fuzz-findings/ and make the script fail. The folder the targets
# write their input files into is removed on every exit.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DROLVEGA_FUZZ=ON -DROLVEGA_SANITIZE=ON -DROLVEGA_WITH_QT=OFF -DROLVEGA_TESTS=OFF \
  -DROLVEGA_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target reader_fuzz plot_fuzz run_fuzz >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/rolvega-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz-corpus fuzz-corpus-plot fuzz-corpus-run fuzz-findings
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus/ 2>/dev/null || true
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus-plot/ 2>/dev/null || true

# Seeds of the run target: 21 settings bytes (given in hex), the route, then
# the vehicle texts, each after the marker line "@@". Vehicle sources 2 to 5
# are the sample vehicles that load, in file-name order: coach_passenger,
# loco_ep3000, shunter_dumb, wagon_freight. The target cuts a time limit to
# its step budget (30 s at the usual 0.01 s step).
run_seed() {  # NAME HEADER-HEX ROUTE-FILE-OR-EMPTY [VEHICLE-FILE...]
  local name=$1 header=$2 route=$3 vehicle
  shift 3
  {
    printf '%b' "$(printf '%s' "$header" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')"
    [ -z "$route" ] || cat "$route"
    for vehicle in "$@"; do
      printf '\n@@\n'
      cat "$vehicle"
    done
  } >"fuzz-corpus-run/seed-$name"
}
stop_route="$work/route_stop.csv"
printf '%s\n' 'distance_m,gradient_permille,speed_limit_kmh,line_voltage_v,stop_dwell_s' \
  '0,0,60,3000,' '300,5,40,3000,10' '600,0,60,3000,' >"$stop_route"
# Locomotive, coach and wagon along each sample route, a time limit of 60 s.
for route in examples/*.csv; do
  run_seed "$(basename "$route" .csv)" "02 23 05 00 00 04 00 00 f0 00 00 00 00 00 00 78 01 20 20 00 46" "$route"
done
# The input's locomotive and a sample wagon on the default route, until 40 km/h.
run_seed own-loco "01 50 00 00 3c 01 28 00 00 00 00 00 00 00 00 78 01 20 20 00 46" "" examples/loco_ep3000.chk
# The input's shunter and two of its wagons down the descent: 128 m or 50 s, a stop at 40 m.
run_seed own-shunter "02 10 01 00 00 06 00 20 c8 00 01 14 28 00 00 78 01 20 20 00 46" examples/route_descent.csv \
  examples/shunter_dumb.chk examples/wagon_freight.chk
# The locomotive alone at 0.1 s steps to the end of a 600 m route with a stop at 300 m.
run_seed stop-route "00 03 00 ff 00 00 00 00 00 00 00 00 00 00 00 78 01 20 20 00 46" "$stop_route"
# Locomotive and two wagons braking to a stand at 60 m.
run_seed brake-at "02 53 05 00 00 04 00 00 f0 1f 00 00 00 00 00 78 00 20 20 00 46" ""

each=$(( seconds / 3 > 0 ? seconds / 3 : 1 ))
for target in reader plot run; do
  corpus=fuzz-corpus
  [ "$target" = reader ] || corpus="fuzz-corpus-$target"
  ROLVEGA_FUZZ_DIR="$work" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "build-fuzz/fuzz/${target}_fuzz" "$corpus" -max_total_time="$each" -max_len=8192 -timeout=10 \
    -artifact_prefix="fuzz-findings/${target}-" -print_final_stats=1
done
