#!/usr/bin/env bash
# Installs the Debian 12 packages Rolvega needs to build, test and run; with
# --package also those that build and check its Debian package
# (scripts/package.sh, scripts/check-package.sh). Quiet and quick when
# everything is already there.
set -euo pipefail
packages=(
  cmake g++ clang libclang-rt-14-dev make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libgl-dev
  xvfb xauth xdotool
  neovim
  parallel
  desktop-file-utils shared-mime-info
)
if [ "${1:-}" = --package ]; then
  packages+=(dpkg-dev lintian)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
