#!/usr/bin/env bash
# Reads 200 A4 pages at 200 dpi (1654 x 2339, 1-bit) with talvread at several
# worker counts and prints the wall time of each run.
# Usage: tools/bench/talvread_bench.sh [talvread binary] [pages]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
talvread=${1:-$root/build/default/tools/talvread}
pages=${2:-200}
ex=$root/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each page holds the five example codes at positions that move from page to
# page, so that no two pages are the same.
for ((i = 0; i < pages; i++)); do
  dx=$(( (i * 37) % 300 )) dy=$(( (i * 53) % 400 ))
  pbmmake -white 1654 2339 |
    pnmpaste "$ex/ean13.pbm" $((100 + dx)) $((150 + dy)) |
    pnmpaste "$ex/code128.pbm" $((700 - dx)) $((600 + dy)) |
    pnmpaste "$ex/datamatrix.pbm" $((150 + dx)) $((1100 - dy)) |
    pnmpaste "$ex/pdf417.pbm" $((900 - dx)) $((1400 + dy)) |
    pnmpaste "$ex/postnet.pbm" $((300 + dx)) $((2000 - dy)) >"$work/page$(printf %03d "$i").pbm"
done

echo "talvread: $pages A4 pages at 200 dpi, $(nproc) processors"
printf '%-8s %10s %10s\n' workers seconds pages/s
for jobs in 1 2 4 8; do
  start=$(date +%s.%N)
  "$talvread" --quiet -j "$jobs" "$work" || [ $? -eq 1 ]
  end=$(date +%s.%N)
  awk -v j="$jobs" -v s="$start" -v e="$end" -v n="$pages" \
    'BEGIN { t = e - s; printf "%-8d %10.2f %10.1f\n", j, t, n / t }'
done
