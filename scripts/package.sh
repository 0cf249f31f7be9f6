#!/usr/bin/env bash
# Builds the Debian package of Rolvega: a Release build without tests and
# benchmarks in build-package/, with Debian's compiler and linker flags
# (dpkg-buildflags: -O2, every hardening feature on; CMake's -O3 is left out,
# as Debian builds, and with it GCC 12's false -Wrestrict warnings about
# inlined string concatenation), packed by CPack with the dependencies that
# dpkg-shlibdeps finds. The package, rolvega_VERSION_ARCH.deb,
# is put in the top folder of the source tree in place of any earlier one:
#   sudo apt install ./rolvega_*.deb
# scripts/check-package.sh checks it without installing it. ROLVEGA_JOBS sets
# the number of compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
jobs=${ROLVEGA_JOBS:-$(nproc)}
build=build-package

flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
flags="$flags $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
link=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
echo "== Release build for the package"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DROLVEGA_PACKAGE=ON -DROLVEGA_TESTS=OFF -DROLVEGA_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_EXE_LINKER_FLAGS="$link" >/dev/null
cmake --build "$build" -j"$jobs"

echo "== package"
rm -f "$build"/rolvega_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/rolvega_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: CPack wrote no package" >&2; exit 1; }
rm -f rolvega_*.deb
cp "${debs[0]}" .
echo "Package written: $PWD/$(basename "${debs[0]}")"
