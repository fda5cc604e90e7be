#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fixture scripts
# use, when any is missing.  Needs root (or sudo) on Debian 12.
set -euo pipefail
packages=(cmake ninja-build g++ g++-multilib libgtest-dev libgmock-dev googletest
          libtiff-dev libpng-dev libjpeg-dev libwebp-dev libbenchmark-dev zint netpbm binutils python3
          clang pkgconf dpkg-dev file bsdutils libzxing-dev)
# The Python package: its build tools and what its tests use.
packages+=(pybind11-dev python3-dev python3-venv python3-pip python3-setuptools python3-wheel python3-numpy
           python3-pil python3-pytest python3-distributed)
# The fuzz targets (clang with its sanitizer and libFuzzer runtimes, python3
# for the seed corpora) and the memcheck step.
packages+=(clang libclang-rt-14-dev python3 valgrind)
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
