#!/usr/bin/env bash
# Uses the library the ways a host project does, with GCC and with Clang:
# installs each build into a temporary prefix and builds two consumers
# against it (one through find_package, one through pkg-config) that read an
# example image; does the same with the static library; builds the library
# inside an outer project through add_subdirectory and FetchContent with no
# options set; and builds the Debian package and lists it.
# Expects build/default (GCC) and build/clang to be built already.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
consumers=$src/tests/consumers
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_output WHAT EXPECTED COMMAND...: runs the command, which must exit 0
# and print a line holding EXPECTED.
expect_output() {
  local what=$1 expected=$2 out
  shift 2
  if ! out=$("$@" 2>&1); then
    fail "$what: exit status $? ($out)"
  elif ! grep -qF -- "$expected" <<<"$out"; then
    fail "$what: output lacks [$expected]: $out"
  else
    echo "ok: $what"
  fi
}

# check_prefix NAME PREFIX CC CXX [--static]: builds and runs both consumers
# against the package installed in PREFIX.
check_prefix() {
  local name=$1 prefix=$2 cc=$3 cxx=$4 static=${5:-}
  local build=$tmp/$name
  cmake -S "$consumers/find_package" -B "$build/find_package" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DTALV_EXAMPLES_DIR="$src/examples" >/dev/null
  cmake --build "$build/find_package" >/dev/null
  expect_output "$name find_package consumer reads EAN 13" "EAN 13: 5901234123457 (check ok)" \
    "$build/find_package/read_page" "$src/examples/ean13.pbm"
  expect_output "$name find_package C++ consumer" "04210000526" "$build/find_package/expand_upce" 425261

  mkdir -p "$build/pkg_config"
  local flags
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch)/pkgconfig" \
          pkg-config $static --cflags --libs talvbarcd)
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 -Wall -Wextra -Werror -o "$build/pkg_config/consumer" "$consumers/pkg_config/consumer.cpp" \
    $flags $([ -z "$static" ] && echo "-Wl,-rpath,$prefix/lib")
  expect_output "$name pkg-config consumer reads Code 128" "Code 128	TALV-0042 code 128" \
    "$build/pkg_config/consumer" "$src/examples/code128.pbm"
}

# --- The shared library of each compiler's build, installed ------------------
for compiler in gcc:default clang:clang; do
  cc=${compiler%%:*} preset=${compiler#*:}
  cxx=$([ "$cc" = gcc ] && echo g++ || echo clang++)
  prefix=$tmp/prefix-$cc
  cmake --install "build/$preset" --prefix "$prefix" >/dev/null
  for file in include/talvbarcd.h lib/libtalvbarcd.so lib/libtalvbarcd.so.0 lib/libtalvbarcd.so.0.1.0 \
              lib/cmake/talvbarcd/talvbarcdConfig.cmake lib/cmake/talvbarcd/talvbarcdConfigVersion.cmake \
              lib/pkgconfig/talvbarcd.pc bin/talvread share/man/man1/talvread.1; do
    [ -e "$prefix/$file" ] || fail "$cc install lacks $file"
  done
  expect_output "$cc installed talvread" "EAN 13	5901234123457" "$prefix/bin/talvread" "$src/examples/ean13.pbm"
  check_prefix "$cc" "$prefix" "$cc" "$cxx"
done

# --- The static library ------------------------------------------------------
cmake -S . -B "$tmp/static-build" -G Ninja -DTALV_BUILD_SHARED=OFF -DTALV_BUILD_TESTS=OFF -DTALV_BUILD_BENCH=OFF \
  -DTALV_BUILD_TOOLS=OFF -DTALV_WERROR=ON >/dev/null
cmake --build "$tmp/static-build" -j "$jobs" >/dev/null
cmake --install "$tmp/static-build" --prefix "$tmp/prefix-static" >/dev/null
[ -e "$tmp/prefix-static/lib/libtalvbarcd.a" ] || fail "static install lacks lib/libtalvbarcd.a"
check_prefix static "$tmp/prefix-static" gcc g++ --static
if nm -D "$tmp/static/find_package/read_page" 2>/dev/null | grep -q TALV_; then
  fail "the static consumer imports the library's functions"
fi

# --- Inside an outer project, no options set -------------------------------------
# A copy of the tracked sources stands for a fresh clone.
mkdir -p "$tmp/clone"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar -c --null -T - -f - | tar -x -C "$tmp/clone"
else
  tar -c --exclude=./build --exclude='./build-*' -f - . | tar -x -C "$tmp/clone"
fi
for way in add_subdirectory fetchcontent; do
  fetch=$([ "$way" = fetchcontent ] && echo ON || echo OFF)
  cmake -S "$consumers/subproject" -B "$tmp/outer-$way" -G Ninja -DTALVBARCD_SOURCE_DIR="$tmp/clone" \
    -DUSE_FETCHCONTENT=$fetch >"$tmp/outer-$way.log" 2>&1 || { cat "$tmp/outer-$way.log"; fail "$way: configure"; continue; }
  if grep -qi "googletest\|benchmark" "$tmp/outer-$way.log"; then
    fail "$way: the outer project configured the tests or benchmarks"
  fi
  cmake --build "$tmp/outer-$way" -j "$jobs" >/dev/null || { fail "$way: build"; continue; }
  expect_output "$way outer project reads EAN 13" "EAN 13: 5901234123457 (check ok)" \
    "$tmp/outer-$way/read_page" "$src/examples/ean13.pbm"
done

# --- The Debian package ------------------------------------------------------
(cd build/default && cpack -G DEB -B "$tmp/deb" >/dev/null)
deb=$(ls "$tmp"/deb/talvbarcd_*.deb)
listing=$(dpkg -c "$deb")
for file in ./usr/include/talvbarcd.h ./usr/lib/libtalvbarcd.so.0.1.0 ./usr/lib/libtalvbarcd.so.0 ./usr/lib/libtalvbarcd.so \
            ./usr/lib/cmake/talvbarcd/talvbarcdConfig.cmake ./usr/lib/cmake/talvbarcd/talvbarcdTargets.cmake \
            ./usr/lib/pkgconfig/talvbarcd.pc ./usr/bin/talvread ./usr/share/man/man1/talvread.1; do
  grep -qF " $file" <<<"$listing" || fail "$(basename "$deb") lacks $file"
done
echo "$(basename "$deb"):"
echo "$listing" | awk '{print "  " $6}'
dpkg -I "$deb" | grep -E "^ (Package|Version|Depends):"

if [ "$failures" -ne 0 ]; then
  echo "$failures consumer check(s) failed" >&2
  exit 1
fi
echo "all consumer checks passed"
