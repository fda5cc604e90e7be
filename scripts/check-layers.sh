#!/usr/bin/env bash
# Fails when a subsystem includes one it may not depend on, or when code
# outside src/platform includes an operating-system header.  The allowed
# dependencies are the layers of docs/architecture.md, lowest first.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]=""
  [runtime]="platform"
  [image]="runtime platform"
  [tiff]="image runtime platform"
  [symbologies]="image runtime platform"
  [linear]="symbologies image runtime platform"
  [pdf417]="image runtime platform"
  [datamatrix]="image runtime platform"
  [postnet]="image runtime platform"
  [qrcode]="image runtime platform"
  [interface]="linear symbologies pdf417 datamatrix postnet qrcode tiff image runtime platform"
)
os_headers='<(windows\.h|unistd\.h|dlfcn\.h|pthread\.h|sys/[a-z_]+\.h|fcntl\.h)>'
status=0

for dir in src/*/; do
  layer=$(basename "$dir")
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "check-layers: src/$layer is not in the layer table (scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z0-9_]+)\/.*/\1/' <<<"$text")
    [ "$target" = "$layer" ] && continue
    if ! grep -qw -- "$target" <<<"${allowed[$layer]}"; then
      echo "$file:$line: $layer may not include $target: $text" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z0-9_]+/' "$dir" --include='*.h' --include='*.cpp')
  if [ "$layer" != platform ]; then
    while IFS= read -r hit; do
      echo "$hit: operating-system headers belong in src/platform" >&2
      status=1
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include $os_headers" "$dir" --include='*.h' --include='*.cpp')
  fi
done

# The public header stands alone.
if grep -nE '^[[:space:]]*#[[:space:]]*include "' include/*.h >&2; then
  echo "check-layers: include/ must not include the library's sources" >&2
  status=1
fi

[ $status -eq 0 ] && echo "check-layers: every include follows the layers"
exit $status
