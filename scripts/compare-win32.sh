#!/usr/bin/env bash
# Reads every fixture image with talvread built for 32-bit Windows (under
# Wine) and with the native 64-bit build, and checks that both report the
# same results: texts, symbologies, corners, angles, confidences, check
# flags (times apart).  Needs build/default built and the mingw-w64 and Wine
# packages that scripts/ci-win32.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
native=$src/build/default/tools/talvread
build=$src/build/win32-tools
[ -x "$native" ] || { echo "compare-win32: build/default is not built" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-i686.cmake" \
  -DTALV_BUILD_TESTS=OFF -DTALV_BUILD_BENCH=OFF -DTALV_BUILD_TOOLS=ON -DTALV_WERROR=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
# The program finds the DLL beside itself.
cp "$build/talvbarcd.dll" "$build/tools/"

export WINEPREFIX=$build/wineprefix
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; wineserver -k >/dev/null 2>&1 || true' EXIT

cd tests/fixtures
mapfile -t files < <(find . -name '*.pbm' | sed 's|^\./||' | LC_ALL=C sort)
strip_times() { sed -E 's/"elapsed_ms":[0-9.]+/"elapsed_ms":T/g' | tr -d '\r'; }
"$native" --json "${files[@]}" 2>"$tmp/native.err" | strip_times >"$tmp/native.jsonl" || true
"$src/cmake/wine-run.sh" "$WINEPREFIX" "$build/tools/talvread.exe" --json "${files[@]}" 2>"$tmp/win32.err" |
  strip_times >"$tmp/win32.jsonl" || true

echo "native:    $(tail -n1 "$tmp/native.err")"
echo "win32/SSE2: $(tail -n1 "$tmp/win32.err" | tr -d '\r')"
if [ "$(wc -l <"$tmp/native.jsonl")" -ne ${#files[@]} ] || ! diff -q "$tmp/native.jsonl" "$tmp/win32.jsonl" >/dev/null; then
  echo "FAIL: the 32-bit Windows build reads the fixtures differently:" >&2
  diff "$tmp/native.jsonl" "$tmp/win32.jsonl" | head -20 >&2
  exit 1
fi
echo "the 32-bit Windows build reads all ${#files[@]} fixture images exactly as the 64-bit build"
