#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh wrote (or the .deb given)
# without installing it: lintian reports no error and no warning; the package
# holds exactly the programs, their manual pages, the desktop entry, icon and
# file type, the samples and the documents; the control file names the
# project's version, the section and the Qt libraries, and there are no
# maintainer scripts (the desktop and MIME databases are updated by the
# triggers of desktop-file-utils and shared-mime-info). Then the package is
# unpacked into a temporary folder, removed on every exit, where the programs
# print the version, rolvega-cli checks the packaged samples, the window
# without a display draws the packaged sample locomotive, and the desktop and
# MIME databases are built from the packaged files. Nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package

if [ $# -ge 1 ]; then debs=("$1"); else debs=(rolvega_*.deb); fi
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check-package.sh: expected one rolvega_*.deb (bash scripts/package.sh writes it), found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
passes=0
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() {
  echo "ok: $*"
  passes=$((passes + 1))
}

echo "== lintian $deb"
# Errors and warnings fail; the information tags are shown too.
lintian_out=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) && lintian_ok=1 || lintian_ok=0
[ -z "$lintian_out" ] || printf '%s\n' "$lintian_out"
if [ $lintian_ok -eq 1 ]; then pass "lintian: no errors or warnings"; else fail "lintian"; fi

echo "== control file"
version=$(sed -n 's/^project(Rolvega VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dpkg-deb --field "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = rolvega ] && pass "Package: rolvega" || fail "Package is '$(field Package)', not rolvega"
[ "$(field Version)" = "$version" ] && pass "Version: $version, the project's" ||
  fail "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = science ] && pass "Section: science" || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] && pass "Priority: optional" || fail "Priority is '$(field Priority)'"
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libc6 libstdc++6; do
  case ", $depends," in
    *", $library "* | *", $library,"*) pass "Depends on $library" ;;
    *) fail "Depends does not name $library: $depends" ;;
  esac
done
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control_files" = "control md5sums " ] && pass "no maintainer scripts (control: $control_files)" ||
  fail "control archive holds $control_files, expected control and md5sums only"

echo "== contents"
dpkg-deb --contents "$deb"
expected=(
  ./usr/bin/rolvega
  ./usr/bin/rolvega-cli
  ./usr/libexec/rolvega/rolvega-cli-charts
  ./usr/share/applications/rolvega.desktop
  ./usr/share/icons/hicolor/scalable/apps/rolvega.svg
  ./usr/share/mime/packages/rolvega.xml
  ./usr/share/man/man1/rolvega.1.gz
  ./usr/share/man/man1/rolvega-cli.1.gz
  ./usr/share/man/man5/rolvega-chk.5.gz
  ./usr/share/doc/rolvega/changelog.gz
  ./usr/share/doc/rolvega/README.md.gz
  ./usr/share/doc/rolvega/copyright
)
for sample in examples/*.chk examples/*.csv; do
  expected+=("./usr/share/rolvega/$sample")
done
# The files (not the folders) of the package, and their modes.
listing=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $6 }')
actual=$(awk '{ print $2 }' <<<"$listing" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
missing=$(comm -13 <(printf '%s\n' "$actual") <(printf '%s\n' "$wanted"))
extra=$(comm -23 <(printf '%s\n' "$actual") <(printf '%s\n' "$wanted"))
[ -z "$missing" ] && pass "the package holds all ${#expected[@]} files" || fail "missing from the package: $missing"
[ -z "$extra" ] && pass "nothing else in the package" || fail "not expected in the package: $extra"
for program in ./usr/bin/rolvega ./usr/bin/rolvega-cli ./usr/libexec/rolvega/rolvega-cli-charts; do
  grep -qx -- "-rwxr-xr-x $program" <<<"$listing" && pass "$program is executable (755)" ||
    fail "$program: $(grep -- " $program\$" <<<"$listing" || echo absent)"
done

echo "== the unpacked programs"
work=$(mktemp -d "${TMPDIR:-/tmp}/rolvega-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work/root"
bin=$work/root/usr/bin
samples=$work/root/usr/share/rolvega/examples
cd "$work"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$work/runtime"

for program in rolvega rolvega-cli; do
  said=$("$bin/$program" --version 2>&1) || true
  [ "$said" = "$program $version" ] && pass "$program --version: $said" ||
    fail "$program --version printed '$said', expected '$program $version'"
done

# Every sample loads, but those named broken_* fail on purpose, each with its line and reason.
for sample in "$samples"/*.chk; do
  name=$(basename "$sample")
  set +e
  report=$("$bin/rolvega-cli" check "$sample" 2>&1)
  status=$?
  set -e
  case "$name" in
    broken_*)
      [ $status -eq 1 ] && grep -q "^$sample:[0-9]*\(:[0-9]*\)\?: error: .* \[code -\?[0-9]*\]" <<<"$report" &&
        pass "rolvega-cli check $name fails as it should: ${report#"$samples/"}" ||
        fail "rolvega-cli check $name: exit $status, $report" ;;
    *)
      [ $status -eq 0 ] && grep -q "^$sample: ok (" <<<"$report" &&
        pass "rolvega-cli check $name: ${report#"$samples/"}" || fail "rolvega-cli check $name: exit $status, $report" ;;
  esac
done

# The format's manual page: man reads it without a warning, and it names every
# section as the packaged rolvega-cli keys does.
page=$work/root/usr/share/man/man5/rolvega-chk.5.gz
set +e
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$work/chk.txt")
set -e
sections=$("$bin/rolvega-cli" keys | sed -n 's/^\([A-Za-z0-9]*[.:]\)$/\1/p')
absent=$(for s in $sections; do grep -qF -- "$s" "$work/chk.txt" || echo "$s"; done)
[ -z "$warnings" ] && [ -n "$sections" ] && [ -z "$absent" ] &&
  pass "man 5 rolvega-chk reads without a warning and names every section ($(wc -w <<<"$sections"))" ||
  fail "rolvega-chk(5): ${warnings:-${sections:+sections missing: }${absent:-rolvega-cli keys named no section}}"

# The language server answers as the protocol asks, and ends on exit.
request='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
exit_message='{"jsonrpc":"2.0","method":"exit"}'
set +e
said=$(printf 'Content-Length: %d\r\n\r\n%sContent-Length: %d\r\n\r\n%s' "${#request}" "$request" \
  "${#exit_message}" "$exit_message" | timeout 10 "$bin/rolvega-cli" lsp)
status=$?
set -e
[ $status -eq 1 ] && grep -q '"positionEncoding":"utf-16"' <<<"$said" &&
  pass "rolvega-cli lsp answered initialize and ended on exit (1: without shutdown)" ||
  fail "rolvega-cli lsp: exit $status, $said"

# rolvega-cli has none of the GUI toolkit's libraries (Qt Gui) and hands a chart to the packaged rolvega-cli-charts.
if ! ldd "$bin/rolvega-cli" | grep -q libQt6Gui && "$bin/rolvega-cli" plot "$samples/loco_ep3000.chk" -o "$work/chart.png" &&
  [ "$(head -c 8 "$work/chart.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; then
  pass "rolvega-cli links no Qt Gui and drew the sample locomotive's chart through rolvega-cli-charts"
else
  fail "rolvega-cli plot through rolvega-cli-charts: $(ldd "$bin/rolvega-cli" | grep -c libQt6Gui) Qt Gui libraries linked"
fi

# The window without a display draws the sample locomotive it finds beside itself.
set +e
said=$("$bin/rolvega" -o "$work/plot.png" 2>&1)
status=$?
set -e
if [ $status -eq 0 ] && grep -qF "sample locomotive $samples/loco_ep3000.chk" <<<"$said" &&
  [ "$(head -c 8 "$work/plot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; then
  pass "rolvega without a display drew the packaged sample locomotive into a PNG"
else
  fail "rolvega without a display: exit $status, $said"
fi
# The command of the menu entry is a program of the package.
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$work/root/usr/share/applications/rolvega.desktop")
[ -x "$bin/$command" ] && pass "the menu entry runs $command, which the package holds" ||
  fail "the menu entry runs '$command', not a program of the package"

# The desktop and MIME databases, built in the temporary folder from the
# packaged files as the triggers build them on an installed system.
desktop-file-validate "$work/root/usr/share/applications/rolvega.desktop" &&
  pass "desktop-file-validate: the menu entry is valid" || fail "desktop-file-validate"
XDG_DATA_DIRS="$work/root/usr/share" update-desktop-database "$work/root/usr/share/applications"
grep -qx 'application/x-rolvega-characteristics=rolvega.desktop;' "$work/root/usr/share/applications/mimeinfo.cache" &&
  pass "the desktop database opens .chk files with rolvega.desktop" || fail "update-desktop-database"
XDG_DATA_DIRS="$work/root/usr/share" update-mime-database "$work/root/usr/share/mime"
grep -q ':application/x-rolvega-characteristics:\*\.chk$' "$work/root/usr/share/mime/globs2" &&
  pass "the MIME database knows *.chk as application/x-rolvega-characteristics" || fail "update-mime-database"

echo "package: $passes passed, $failures failed"
[ $failures -eq 0 ]
