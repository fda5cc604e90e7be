#!/usr/bin/env bash
# Regenerates the example images: 1-bit PBM files drawn with zint and
# converted with netpbm.  The texts they hold are listed in README.md.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name, zint symbology, data, extra zint options
make() {
  local name=$1 type=$2 data=$3
  shift 3
  zint --barcode="$type" --data="$data" --whitesp=10 --vwhitesp=10 "$@" --output="$tmp/$name.png" >/dev/null
  pngtopam "$tmp/$name.png" | ppmtopgm | pgmtopbm -threshold > "$name.pbm"
}

make ean13      EANX     590123412345 --scale=1.5
make code128    CODE128  "TALV-0042 code 128" --scale=1.5
make datamatrix DATAMATRIX "talvbarcd DataMatrix example" --scale=3 --square
make pdf417     PDF417   "talvbarcd PDF-417 example" --scale=1.5
make postnet    POSTNET  555551237 --scale=1.5
