#!/usr/bin/env bash
# Builds talvbarcd.dll for 32-bit Windows with mingw-w64 and runs the Windows
# tests under Wine without a display: the unit suite, the export check and
# the two host programs.  The last line is the run-time host's
# "N passed, N failed".  Installs what it needs on Debian 12 (as root or
# through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
packages=(cmake ninja-build googletest g++-mingw-w64-i686 wine wine32:i386)
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
  fi
  # The package manager's chatter is shown only when it fails.
  if ! log=$($sudo_cmd apt-get update -qq 2>&1 &&
             DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
               "${missing[@]}" 2>&1); then
    echo "$log"
    exit 1
  fi
  echo "installed: ${missing[*]}"
fi

build=build/win32
# A fresh Wine prefix for every run; its server goes when the script ends.
export WINEPREFIX="$PWD/$build/wineprefix"
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

cmake --preset win32
cmake --build --preset win32
# Wine itself now and then stops a test process with a segmentation fault
# that does not come back on a second run (the same tests pass natively and
# under the sanitizers); a failed test gets one more run.
ctest --preset win32 --label-exclude run_time_host -j "$(nproc)" --repeat until-pass:2

echo "talvbarcd.dll exports:"
i686-w64-mingw32-objdump -p "$build/talvbarcd.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p'

# The run-time host last, so that its count closes the output.
cd "$build/tests/win32"
../../../../cmake/wine-run.sh "$WINEPREFIX" ./talv_win32_host.exe ../../talvbarcd.dll ./dialog/talvdlg.dll \
  ../../../../tests/fixtures
