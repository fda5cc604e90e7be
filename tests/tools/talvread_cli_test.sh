#!/usr/bin/env bash
# Runs the built talvread on the fixture files and checks its output, exit
# status and messages.  Where a page holds a code the readers may or may not
# find yet, either exit status 0 or 1 is accepted; the bundled linear examples
# must be read.
# Arguments: talvread, JSON Lines checker, source directory, whether PNG and
# TIFF input were built in (1 or 0).
set -uo pipefail
talvread=$1 json_check=$2 src=$3 have_png=$4 have_tiff=$5
ex=$src/examples fx=$src/tests/tools/fixtures
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run ARGS...: sets $out, $err and $rc.
run() {
  out=$("$talvread" "$@" 2>stderr.txt)
  rc=$?
  err=$(cat stderr.txt)
}

expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: exit status $rc, expected $1 (stderr: $err)"; }
# A page was read; whether a code was found depends on the readers.
expect_read() { [ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || fail "$1: exit status $rc, expected 0 or 1 (stderr: $err)"; }
expect_out() { grep -qF -- "$1" <<<"$out" || fail "$2: stdout lacks [$1]: $out"; }
expect_err() { grep -qF -- "$1" <<<"$err" || fail "$2: stderr lacks [$1]: $err"; }
expect_json() {
  local lines
  lines=$(printf '%s\n' "$out" | "$json_check") || { fail "$2: invalid JSON Lines: $out"; return; }
  [ "$lines" -eq "$1" ] || fail "$2: $lines JSON lines, expected $1"
}

# --- Help, version and bad command lines -----------------------------------
run --help
expect_rc 0 "--help"
expect_out "Usage: talvread" "--help"
expect_out "Exit status: 0 when a code was found" "--help"
[ "$have_png" = 1 ] && [ "$have_tiff" = 1 ] && expect_out "PBM/PGM/PPM, PNG, TIFF" "--help formats"
[ "$have_png" = 0 ] && expect_out "without PNG" "--help without PNG"
[ "$have_tiff" = 0 ] && expect_out "TIFF support" "--help without TIFF"

run --version
expect_rc 0 "--version"
expect_out "talvread " "--version"

while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  run $args
  expect_rc 2 "bad command line [$args]"
  expect_err "$message" "bad command line [$args]"
  expect_err "Try 'talvread --help'" "bad command line [$args]"
  [ -z "$out" ] || fail "bad command line [$args] printed on stdout: $out"
done <<'CASES'
|no input files
--bogus x.pbm|unknown option --bogus
--symbology=ean13,qr x.pbm|unknown symbology "qr"
--region=1,2,3 x.pbm|--region takes
-j0 x.pbm|-j takes
--threshold=999 x.pbm|--threshold takes
x.pbm --max-results|--max-results needs a value
--params=-Foo=1 x.pbm|--params: unknown key "Foo"
--params=-EnPrF x.pbm|--params: -EnPrF has no value
CASES

# An image over the size limit is refused with its reason.
run "$fx/huge.pbm"
expect_rc 2 "image over the size limit"
expect_err "huge.pbm: image of 70000 x 70000 pixels is larger than talvread accepts (at most 65535 pixels a side and 134217728 pixels)" "image over the size limit"
run --help
expect_out "Limits: pages up to 65535 pixels a side" "--help limits"

# --- Every input format, one JSON line per page -----------------------------
# file|pages|width|height|needs (png, tiff or -)
while IFS='|' read -r file pages width height needs; do
  run --json "$fx/$file"
  if { [ "$needs" = png ] && [ "$have_png" = 0 ]; } || { [ "$needs" = tiff ] && [ "$have_tiff" = 0 ]; }; then
    expect_rc 2 "$file without $needs support"
    expect_err "built without" "$file without $needs support"
    expect_json 1 "$file without $needs support"
    continue
  fi
  expect_read "$file"
  expect_json "$pages" "$file"
  expect_out "\"file\":\"$fx/$file\",\"page\":1,\"width\":$width,\"height\":$height,\"code\":0" "$file"
  expect_err "1 file, $pages page" "$file summary"
done <<'CASES'
plain.pbm|1|48|24|-
plain.pgm|1|48|24|-
plain.ppm|1|48|24|-
grey.pgm|1|369|96|-
grey16.pgm|1|369|96|-
colour.ppm|1|369|96|-
grey.png|1|759|234|png
colour.png|1|369|96|png
bilevel.png|1|399|234|png
multipage_g4.tif|3|399|234|tiff
g3.tif|1|369|96|tiff
packbits.tif|1|369|96|tiff
minisblack.tif|1|369|96|tiff
miniswhite.tif|1|369|96|tiff
grey.tif|1|369|96|tiff
colour.tif|1|369|96|tiff
CASES

if [ "$have_tiff" = 1 ]; then
  run --json "$fx/multipage_g4.tif"
  expect_out '"page":2,"width":759,"height":234' "multi-page TIFF page 2"
  expect_out '"page":3,"width":369,"height":96' "multi-page TIFF page 3"
fi

# Every binarisation of a grey page works.
for method in --binarize=otsu --binarize=adaptive --threshold=128; do
  run --json $method "$fx/grey.pgm"
  expect_read "grey page with $method"
  expect_json 1 "grey page with $method"
done

# shade PBM PGM LEFT RIGHT INK: a grey page lit from one side (paper LEFT on
# the left edge, RIGHT on the right); INK "/3" draws black as a third of the
# paper, "-N" as N grey levels darker than the paper.
shade() {
  python3 - "$@" <<'PY'
import sys
src, dst, left, right, ink = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
data = open(src, "rb").read()
fields, pos = [], 0
while len(fields) < 3:
    while data[pos:pos + 1].isspace():
        pos += 1
    start = pos
    while not data[pos:pos + 1].isspace():
        pos += 1
    fields.append(data[start:pos])
width, height = int(fields[1]), int(fields[2])
bits, stride = data[pos + 1:], (width + 7) // 8
grey = bytearray()
for y in range(height):
    for x in range(width):
        black = bits[y * stride + x // 8] & (0x80 >> (x % 8))
        light = left + (right - left) * x // width
        dark = light // int(ink[1:]) if ink[0] == "/" else light - int(ink[1:])
        grey.append(dark if black else light)
open(dst, "wb").write(b"P5 %d %d 255\n" % (width, height) + bytes(grey))
PY
}

# A page lit from one side: one global threshold blackens the shaded half, so
# only the local threshold that the default falls back to reads the code.
shade "$ex/code128.pbm" shaded.pgm 250 90 /3
run --binarize=otsu shaded.pgm
expect_rc 1 "shaded page, global threshold only"
run shaded.pgm
expect_rc 0 "shaded page, default binarisation"
expect_out "TALV-0042 code 128" "shaded page, default binarisation"

# Faint bars on shaded paper: 20 grey levels of contrast, under a tenth of the
# paper's light.  A local threshold far under the local mean leaves the bars
# white; one just under the mean keeps them.
shade "$ex/ean13.pbm" faint.pgm 240 120 -20
run --binarize=otsu faint.pgm
expect_rc 1 "faint bars, global threshold only"
for method in --binarize=adaptive --binarize=auto; do
  run $method faint.pgm
  expect_rc 0 "faint bars with $method"
  expect_out "5901234123457" "faint bars with $method"
done

# A fax in standard mode (204 x 98 dpi): half as many rows as columns per inch.
# The page is read with square pixels; corners stay on the file's grid.
if [ "$have_tiff" = 1 ] && command -v pnmtotiff >/dev/null; then
  pamscale -nomix -yscale 0.5 "$ex/datamatrix.pbm" | pnmtotiff -g4 -xresolution 204 -yresolution 98 >fax.tif 2>/dev/null
  fax_height=$(( $(sed -n 2p "$ex/datamatrix.pbm" | cut -d' ' -f2) / 2 ))
  run --json --symbology datamatrix fax.tif
  expect_rc 0 "fax page"
  expect_out "\"height\":$fax_height,\"resampled\":{" "fax page"
  expect_out '"text":"talvbarcd DataMatrix example"' "fax page"
  max_y=$(grep -o '"corners":\[[^]]*\]\(,\[[^]]*\]\)*' <<<"$out" | grep -o ',[0-9-]*\]' | tr -d ',]' | sort -n | tail -1)
  [ "${max_y:-0}" -le "$fax_height" ] || fail "fax page: corner y $max_y beyond the file's $fax_height rows"
fi

# --- Standard input -----------------------------------------------------------
out=$("$talvread" --json - <"$ex/ean13.pbm" 2>stderr.txt)
rc=$?
err=$(cat stderr.txt)
expect_rc 0 "standard input"
expect_json 1 "standard input"
expect_out '{"file":"-","page":1,"width":399,"height":234' "standard input"

# --- One call per reader, results merged -------------------------------------
run --json "$ex/ean13.pbm"
expect_out '"calls":[{"reader":"linear","mask":1572863,' "default calls"
expect_out '{"reader":"pdf417","mask":524288,"code":0,"count":0' "default calls"
expect_out '{"reader":"datamatrix","mask":2097152,"code":0,"count":0' "default calls"
expect_out '{"reader":"postnet","mask":4194304,"code":0,"count":0' "default calls"
expect_out '"name":"EAN 13","text":"5901234123457","check":true' "default calls"

run --json --symbology=ean13,code39,datamatrix "$ex/ean13.pbm"
expect_out '"calls":[{"reader":"linear","mask":4352,' "ean13,code39,datamatrix"
expect_out '{"reader":"datamatrix","mask":2097152,' "ean13,code39,datamatrix"
[ "$(grep -o '"reader"' <<<"$out" | wc -l)" -eq 2 ] || fail "ean13,code39,datamatrix: not two calls: $out"

run --json --symbology=linear "$ex/ean13.pbm"
[ "$(grep -o '"reader"' <<<"$out" | wc -l)" -eq 1 ] || fail "linear: not one call: $out"

# The parameter string comes after the friendly options.
run --json --symbology=linear --params "-SearchBarcode=0x80000 -Orientation=vertical" "$ex/ean13.pbm"
expect_read "--params"
expect_out '"calls":[{"reader":"pdf417","mask":524288,' "--params overrides --symbology"
run --json --params "-SearchBarcode=all" "$ex/ean13.pbm"
expect_out '"calls":[{"reader":"linear","mask":0,' "--params all"

# --- Batches: bad files, directories, workers --------------------------------
run --json "$ex/ean13.pbm" "$fx/truncated.pbm" "$fx/huge.pbm" missing.pbm "$fx/notanimage.pbm" "$ex/code128.pbm"
expect_rc 2 "batch with bad files"
expect_json 6 "batch with bad files"
expect_err "truncated.pbm: truncated PBM raster" "batch with bad files"
expect_err "huge.pbm: image of 70000 x 70000 pixels is larger than talvread accepts" "batch with bad files"
expect_err "missing.pbm: No such file or directory" "batch with bad files"
expect_err "notanimage.pbm: not an image format talvread reads" "batch with bad files"
expect_err "6 files, 2 pages, " "batch with bad files"
expect_out "{\"file\":\"missing.pbm\",\"error\":\"No such file or directory\"}" "batch with bad files"
[ "$(sed -n 6p <<<"$out" | grep -c code128.pbm)" -eq 1 ] || fail "batch did not go on after bad files: $out"

for file in broken.png truncated.tif badmaxval.pgm; do
  run "$fx/$file"
  expect_rc 2 "$file"
  expect_err "$file: " "$file"
done

run --json "$ex"
expect_rc 0 "directory"
expect_json 5 "directory"
expect_out "\"file\":\"$ex/code128.pbm\"" "directory"
run "$src/tests/tools"
expect_rc 2 "directory without -r"
expect_err "no image files found" "directory without -r"
run --json -r "$src/tests/tools"
expect_rc 2 "recursive directory"
expect_out "\"file\":\"$fx/plain.pbm\"" "recursive directory"

# The same batch with one and with four workers gives the same output in
# the same order (times apart).
batch=("$ex" "$fx" "$fx/truncated.pbm" missing.pbm "$ex/ean13.pbm")
strip_times() { sed -E 's/"elapsed_ms":[0-9.]+/"elapsed_ms":T/g'; }
one=$("$talvread" --json -j 1 "${batch[@]}" 2>one.err | strip_times)
rc_one=$?
four=$("$talvread" --json -j 4 "${batch[@]}" 2>four.err | strip_times)
rc_four=$?
[ "$one" = "$four" ] || fail "-j 4 output differs from -j 1: $(diff <(echo "$one") <(echo "$four"))"
[ "$(echo "$one" | wc -l)" -ge 25 ] || fail "-j batch too short: $one"
[ "$(sed 's/ [0-9.]* s$//' one.err)" = "$(sed 's/ [0-9.]* s$//' four.err)" ] ||
  fail "-j 4 messages differ from -j 1: $(diff one.err four.err)"
run --json -j 4 "${batch[@]}"
expect_rc 2 "-j 4 batch"
run -j 8 "$ex/ean13.pbm" "$ex/code128.pbm"
expect_rc 0 "more workers than files"

# --- Quiet and text output ------------------------------------------------
run --quiet "$ex"
expect_rc 0 "--quiet"
[ -z "$out$err" ] || fail "--quiet printed: $out $err"
run -q missing.pbm
expect_rc 2 "--quiet with a missing file"
expect_err "missing.pbm: No such file or directory" "--quiet keeps error messages"
run -q --json missing.pbm "$ex/ean13.pbm"
expect_rc 2 "--quiet --json"
[ -z "$out" ] || fail "--quiet --json printed on stdout: $out"

run "$ex"
expect_rc 0 "text output"
expect_out "$ex/ean13.pbm	1	EAN 13	5901234123457" "text output"
expect_out "$ex/code128.pbm	1	Code 128	TALV-0042 code 128" "text output"
expect_err "talvread: 5 files, 5 pages, " "summary line"

# --- Trace through the parameter string -------------------------------------
# Two linear codes on one page and room for one result: the library traces
# that it found more than it could report.
if command -v pnmcat >/dev/null; then
  pnmcat -white -tb "$ex/ean13.pbm" "$ex/code128.pbm" >two.pbm
  run --symbology linear --max-results 1 --params "-EnPrF=1" two.pbm
  expect_rc 0 "trace on"
  expect_err "talvread: two.pbm: page 1: I found 1 Barcodes, but I have only room for 1 !" "trace on"
  run --symbology linear --max-results 1 -j 2 --params "-EnPrF=1" two.pbm "$ex/ean13.pbm" two.pbm
  [ "$(grep -c "two.pbm: page 1: I found" <<<"$err")" -eq 2 ] || fail "trace from workers: $err"
  run --symbology linear --max-results 1 two.pbm
  grep -q "I found" <<<"$err" && fail "trace off, yet traced: $err"
fi

# --- Annotated pages -----------------------------------------------------------
# colours FILE X Y ...: the "R G B" of each pixel, one line each.
colours() {
  local file=$1
  shift
  pngtopam "$file" | pamtopnm -plain | tr -s ' \n' '\n\n' | awk -v points="$*" '
    NR == 2 { width = $1 } NR > 4 { v[NR - 5] = $1 }
    END { n = split(points, p, " "); for (i = 1; i < n; i += 2) { o = 3 * (p[i + 1] * width + p[i]); print v[o], v[o + 1], v[o + 2] } }'
}
if [ "$have_png" = 1 ] && command -v pngtopam >/dev/null; then
  rm -rf annotated
  run --json --annotate annotated "$ex/ean13.pbm" "$ex/datamatrix.pbm"
  expect_rc 0 "--annotate"
  for name in ean13 datamatrix; do
    picture=annotated/$(sed 's|^/||; s|/|_|g' <<<"$ex/$name.pbm")-p1.png
    [ -f "$picture" ] || { fail "--annotate wrote no $picture"; continue; }
    corners=$(grep -F "\"$ex/$name.pbm\"" <<<"$out" | grep -o '"corners":[^"]*' | tr -dc '0-9,' | tr ',' ' ')
    [ "$(wc -w <<<"$corners")" -eq 8 ] || { fail "--annotate: no corners for $name: $out"; continue; }
    # shellcheck disable=SC2086
    got=$(colours "$picture" $corners | sort -u)
    [ "$got" = "220 0 0" ] || fail "--annotate $name: corner pixels are [$got], not the outline colour"
  done
  # The candidates' colour appears only with --show-all, the outline
  # colour in any case; pages of a worker run are written too.
  rm -rf annotated
  run --annotate annotated -j 2 "$ex/ean13.pbm" "$ex/code128.pbm" "$ex/postnet.pbm"
  [ "$(ls annotated | wc -l)" -eq 3 ] || fail "--annotate -j 2: $(ls annotated)"
  run --annotate "$fx/plain.pbm/x" "$ex/ean13.pbm"
  expect_rc 2 "--annotate into a file"
  expect_err "--annotate: cannot make the directory" "--annotate into a file"
fi

# --- The progress line, on a terminal only ---------------------------------------
# script(1) runs talvread on a pseudo-terminal; where none can be had, the
# check is skipped with a note.
if ! command -v script >/dev/null || ! script -qec true /dev/null >/dev/null 2>&1; then
  echo "note: no pseudo-terminal (script), progress line not checked" >&2
else
  tty_out=$(script -qec "'$talvread' $ex/*.pbm $ex/*.pbm" /dev/null 2>&1)
  for part in "1/10 files, 1 code, " "10/10 files, 10 codes, " " pages/s, " " left"; do
    grep -qF -- "$part" <<<"$tty_out" || fail "progress line on a terminal lacks [$part]: $tty_out"
  done
  run "$ex"/*.pbm "$ex"/*.pbm
  grep -q "pages/s" <<<"$err" && fail "progress line drawn without a terminal: $err"
  tty_out=$(script -qec "'$talvread' -q $ex/*.pbm $ex/*.pbm" /dev/null 2>&1)
  grep -q "pages/s" <<<"$tty_out" && fail "progress line drawn with --quiet: $tty_out"
  tty_out=$(script -qec "'$talvread' $ex/*.pbm" /dev/null 2>&1)
  grep -q "pages/s" <<<"$tty_out" && fail "progress line drawn for only five files: $tty_out"
fi

# A file name that looks like an option is read after "--".
cp "$ex/ean13.pbm" ./--json
run -- --json
expect_rc 0 "file named --json"
rm -f ./--json

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all talvread command-line checks passed"
