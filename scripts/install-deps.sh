#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fixture scripts
# use, when any is missing.  Needs root (or sudo) on Debian 12.
set -euo pipefail
packages=(cmake ninja-build g++ g++-multilib libgtest-dev libgmock-dev googletest
          libtiff-dev libpng-dev libbenchmark-dev zint netpbm binutils
          clang pkgconf dpkg-dev file bsdutils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
