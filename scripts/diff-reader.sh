#!/bin/bash
# Compares the characteristics-file reader and the plot of two trees of this
# project (an older commit and a newer one): a tool for checking that a
# change leaves every load outcome, record value and plotted pixel as it was.
# It is not part of the build or of the test suite.
#
# Usage: scripts/diff-reader.sh OLD_TREE NEW_TREE [COUNT [SEED [PLOTS]]]
#
# Each tree must have been built in its build/ folder (targets mover and
# rolvega-cli), or in the folders OLD_BUILD and NEW_BUILD name (relative to
# each tree, e.g. NEW_BUILD=build-reader). The script
#  1. compiles tests/diff/reader_diff.cpp of this tree against each tree's
#     mover library and cli/record_json.cpp;
#  2. writes the samples of examples/ and tests/fixtures/ of both trees and
#     COUNT variants of them (tests/diff/make_corpus.py, fixed SEED) to a
#     temporary folder;
#  3. loads every file with both harnesses and compares their outputs byte for
#     byte (read result, LoadErrorCode, LinesRead, check result, input error
#     and the whole record);
#  3b. does the same with the harness built with -DDIFF_WITH_WARNINGS, which
#     prints what LoadVehicleFile tells a person: the explanation of a failure
#     and every warning with its line and column;
#  4. draws PLOTS of the files that load (and a few trains of two and three)
#     with the old "rolvega-cli plot FILE... -o a.png" and the new
#     "rolvega-cli plot --bare FILE... -o b.png", and compares the PNGs and the
#     "curves" CSV of both; a PNG that differs is split into pixels and
#     metadata (tests/diff/png_pixels.py).
# NEW_FLAGS=-DDIFF_WITH_LOAD_VEHICLE_FILE loads the new tree's files through
# its LoadVehicleFile instead of the window's steps. OLD_PLOT_FLAGS=--bare
# draws the old tree's plots with "plot --bare" too, for an old tree that has
# the option (its plain "plot" draws the labelled chart).
# Differences are listed in WORK/report.txt; the temporary folder is removed
# unless KEEP=1. Exit status 0 when nothing differs.
set -u
old=$(realpath "$1") new=$(realpath "$2") count=${3:-20000} seed=${4:-20261215} plots=${5:-300}
oldBuild=${OLD_BUILD:-build} newBuild=${NEW_BUILD:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/diff-reader.XXXXXX)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
status=0

for side in old new; do
    tree=${!side} flags= build=$oldBuild
    [ $side = new ] && flags=${NEW_FLAGS:-} build=$newBuild
    # The text layer the record's JSON and the reader's numbers are written with, in trees that have one.
    text_sources=$(find "$tree/text" -name '*.cpp' 2>/dev/null | sort)
    # shellcheck disable=SC2086  # the sources are words
    g++ -std=c++20 -O2 -Wall -Wextra -Werror $flags -I"$tree" "$here/tests/diff/reader_diff.cpp" "$tree/cli/record_json.cpp" \
        $text_sources "$tree/$build/mover/libmover.a" -o "$work/harness_$side" || exit 2
    # shellcheck disable=SC2086
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -DDIFF_WITH_WARNINGS -I"$tree" "$here/tests/diff/reader_diff.cpp" \
        $text_sources "$tree/$build/mover/libmover.a" -o "$work/warnings_$side" || exit 2
done

python3 "$here/tests/diff/make_corpus.py" "$work/corpus" "$count" "$seed" \
    "$old"/examples/*.chk "$old"/tests/fixtures/*.chk "$new"/examples/*.chk "$new"/tests/fixtures/*.chk || exit 2
ls -d "$work"/corpus/*.chk > "$work/list.txt"
"$work/harness_old" < "$work/list.txt" > "$work/out_old.txt" &
oldRun=$!
"$work/harness_new" < "$work/list.txt" > "$work/out_new.txt" || exit 2
wait "$oldRun" || exit 2
"$work/warnings_old" < "$work/list.txt" > "$work/warnings_old.txt" &
oldRun=$!
"$work/warnings_new" < "$work/list.txt" > "$work/warnings_new.txt" || exit 2
wait "$oldRun" || exit 2
files=$(wc -l < "$work/list.txt")
# Lists the files whose blocks differ between two outputs of a harness.
differing() {
    python3 - "$1" "$2" <<'PY'
import sys
def blocks(path):
    out, name = {}, None
    for line in open(path, "rb"):
        if line.startswith(b"=== "):
            name = line[4:].strip().decode("latin-1"); out[name] = b""
        else:
            out[name] += line
    return out
a, b = blocks(sys.argv[1]), blocks(sys.argv[2])
for name in a:
    if a[name] != b.get(name):
        print("  ", name)
PY
}
{
    echo "reader: $files files"
    if cmp -s "$work/out_old.txt" "$work/out_new.txt"; then
        echo "reader: identical"
    else
        status=1
        echo "reader: files that differ:"
        differing "$work/out_old.txt" "$work/out_new.txt"
    fi
    if cmp -s "$work/warnings_old.txt" "$work/warnings_new.txt"; then
        echo "warnings: identical"
    else
        status=1
        echo "warnings: files whose messages differ:"
        differing "$work/warnings_old.txt" "$work/warnings_new.txt"
    fi
} > "$work/report.txt"

if [ "$plots" -le 0 ]; then
    cat "$work/report.txt"
    exit $status
fi

# Plots: every n-th file that loads, and trains made of them.
awk '/^=== /{f=$2} /^read=1 .*check=1/{print f}' "$work/out_old.txt" > "$work/loaded.txt"
loaded=$(wc -l < "$work/loaded.txt")
step=$(( loaded / plots > 0 ? loaded / plots : 1 ))
awk -v s="$step" 'NR % s == 0' "$work/loaded.txt" | head -n "$plots" > "$work/plots.txt"
awk 'NR % 97 == 1' "$work/loaded.txt" | paste -d' ' - - | head -n 10 >> "$work/plots.txt"
awk 'NR % 89 == 2' "$work/loaded.txt" | paste -d' ' - - - | head -n 10 >> "$work/plots.txt"
same=0 refused=0 pixelsOnly=0 differ=0 csvSame=0 csvDiffer=0 oldFailed=0 n=0
while read -r -a train; do
    n=$((n + 1))
    rm -f "$work/a.png" "$work/b.png"
    # shellcheck disable=SC2086  # the flags are words
    "$old/$oldBuild/cli/rolvega-cli" plot ${OLD_PLOT_FLAGS:-} "${train[@]}" -o "$work/a.png" > /dev/null 2>&1; ra=$?
    "$new/$newBuild/cli/rolvega-cli" plot --bare "${train[@]}" -o "$work/b.png" > /dev/null 2>&1; rb=$?
    if [ $ra != 0 ] && [ $rb != 0 ] && [ ! -e "$work/a.png" ] && [ ! -e "$work/b.png" ]; then
        refused=$((refused + 1))
    elif [ $ra = 0 ] && [ $rb = 0 ] && cmp -s "$work/a.png" "$work/b.png"; then
        same=$((same + 1))
    elif [ $ra = 0 ] && [ $rb = 0 ] && [ "$(python3 "$here/tests/diff/png_pixels.py" "$work/a.png" | grep '^pixels')" = \
            "$(python3 "$here/tests/diff/png_pixels.py" "$work/b.png" | grep '^pixels')" ]; then
        pixelsOnly=$((pixelsOnly + 1))
        [ $pixelsOnly = 1 ] && diff <(python3 "$here/tests/diff/png_pixels.py" "$work/a.png") \
            <(python3 "$here/tests/diff/png_pixels.py" "$work/b.png") | sed 's/^/  png metadata: /' >> "$work/report.txt"
    else
        differ=$((differ + 1)); echo "plot differs (exit $ra/$rb): ${train[*]}" >> "$work/report.txt"
    fi
    rm -f "$work/a.csv" "$work/b.csv"
    "$old/$oldBuild/cli/rolvega-cli" curves "${train[@]}" -o "$work/a.csv" > /dev/null 2>&1; ra=$?
    "$new/$newBuild/cli/rolvega-cli" curves "${train[@]}" -o "$work/b.csv" > /dev/null 2>&1; rb=$?
    if [ $ra != 0 ] && [ ! -e "$work/a.csv" ]; then
        oldFailed=$((oldFailed + 1)); echo "curves: old failed (exit $ra, new $rb): ${train[*]}" >> "$work/report.txt"
    elif [ $ra = $rb ] && cmp -s "$work/a.csv" "$work/b.csv"; then
        csvSame=$((csvSame + 1))
    else
        csvDiffer=$((csvDiffer + 1)); echo "curves differ (exit $ra/$rb): ${train[*]}" >> "$work/report.txt"
    fi
done < "$work/plots.txt"
{
    echo "plots: $n runs; PNG identical $same, refused by both $refused, same pixels but other metadata $pixelsOnly, different $differ"
    echo "curves: identical $csvSame, different $csvDiffer, old failed without output $oldFailed"
} >> "$work/report.txt"
[ $pixelsOnly = 0 ] && [ $differ = 0 ] && [ $csvDiffer = 0 ] || status=1
cat "$work/report.txt"
exit $status
