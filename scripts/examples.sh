#!/usr/bin/env bash
# Builds the library and the command-line reader and reads the bundled example images.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
shopt -s nullglob
images=(examples/*.pbm)
if [ ${#images[@]} -eq 0 ]; then
  echo "no example images in examples/" >&2
  exit 1
fi
./build/default/tools/talvread "${images[@]}"
