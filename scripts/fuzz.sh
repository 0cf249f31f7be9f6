#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for the given number of
# seconds in all (default 60), shared by the four: the reader (with the load
# diagnostics), the reader followed by the plot run, train runs (a route and
# vehicles from the input, with the sample vehicles, run and summarised), and
# the route reader. Each target starts from its minimised seeds in
# fuzz/corpus/TARGET/ (the reader and plot targets also from examples/ and
# tests/fixtures/, the run target from the seeds made below; see
# fuzz/run_fuzz.cpp for their layout) and from what earlier runs found in
# fuzz-corpus-TARGET/, with a dictionary of the file format made from the
# reader's keyword tables (mover/chk_keywords.h) and one of the route's
# header made from run/route.cpp. Inputs of up to 16 KB are explored.
# Findings are written to fuzz-findings/ and make the script fail. Every
# process of a target writes its input files into a folder of its own inside
# one work folder, which is removed on every exit; so -jobs=N or -workers=N
# given after the seconds (passed on to every target) give no false findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
extra=("$@")  # further libFuzzer options for every target, e.g. -jobs=3 -workers=3
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DROLVEGA_FUZZ=ON -DROLVEGA_SANITIZE=ON -DROLVEGA_WITH_QT=OFF -DROLVEGA_TESTS=OFF \
  -DROLVEGA_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target reader_fuzz plot_fuzz run_fuzz route_fuzz >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/rolvega-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz-corpus-reader fuzz-corpus-plot fuzz-corpus-run fuzz-corpus-route fuzz-findings
for target in reader plot run route; do
  cp -n fuzz/corpus/"$target"/* fuzz-corpus-"$target"/ 2>/dev/null || true
done
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus-reader/ 2>/dev/null || true
cp -n examples/*.chk tests/fixtures/*.chk fuzz-corpus-plot/ 2>/dev/null || true
cp -n examples/*.csv fuzz-corpus-route/ 2>/dev/null || true

# The dictionary of the characteristics file: every section marker, key,
# prefix and keyword word of the reader's tables, each written once in
# mover/chk_keywords.h, so the dictionary never lags behind the reader.
{
  awk '
    /^namespace (chk_marker|chk_key|chk_prefix|keyword_words) \{/ { inside = 1; next }
    /^\}  \/\/ namespace/ { inside = 0 }
    inside && !/^ *\/\// {
      line = $0
      while (match(line, /"[^"]*"/)) {
        word = substr(line, RSTART, RLENGTH)
        if (!(word in seen)) { seen[word] = 1; print word }
        line = substr(line, RSTART + RLENGTH)
      }
    }' mover/chk_keywords.h
  # The frame of the file: line ends, the end-of-file mark, the comment mark,
  # blanks, and numbers at the edges of what a field takes.
  printf '%s\n' '"\x0a"' '"\x0d"' '"\x0d\x0a"' '"\x1a"' '"/"' '" "' '"\x09"' '"="' '"-1"' '"0"' '"1e308"' \
    '"2147483648"' '"255"' '"256"' '"65"' '"0.5"' '"1,5"' '"nan"' '"inf"'
} >"$work/chk.dict"
[ "$(wc -l <"$work/chk.dict")" -gt 150 ] || { echo "fuzz.sh: the keyword tables gave too few words" >&2; exit 1; }
# The route's columns as run/route.cpp names them, and what its rows are made of.
{
  grep -o '"[a-z_]*"' run/route.cpp | grep -E '_(m|permille|kmh|v|s)"$' | sort -u
  grep -o 'BaseHeader = "[^"]*"' run/route.cpp | sed 's/BaseHeader = //'
  printf '%s\n' '","' '"\x0a"' '"\x0d"' '"\x0d\x0a"' '"#"' '"\xef\xbb\xbf"' '"1e7"' '"100"' '"-100"' '"0.999"' \
    '"86400"' '"100000"' '"nan"' '"+"'
} >"$work/route.dict"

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

each=$(( seconds / 4 > 0 ? seconds / 4 : 1 ))
for target in reader plot run route; do
  dict=chk.dict
  [ "$target" = route ] && dict=route.dict
  ROLVEGA_FUZZ_DIR="$work" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "build-fuzz/fuzz/${target}_fuzz" "fuzz-corpus-$target" -dict="$work/$dict" -max_total_time="$each" \
    -max_len=16384 -timeout=10 -artifact_prefix="fuzz-findings/${target}-" -print_final_stats=1 ${extra[@]+"${extra[@]}"}
done
