#!/bin/sh
# Typeset A4 pages of running text, 1 bit per pixel, for the page bench:
# real glyphs (curves, serifs, small text) cost the readers differently from
# the drawn clutter.  Needs Ghostscript.  The text is the GPL's, which every
# Debian system carries.
#   bench/page/make_typeset_pages.sh OUTDIR
#   build/default/bench/talv_page_bench datamatrix --page OUTDIR/times10_200.pbm ...
set -eu
out=${1:?usage: make_typeset_pages.sh OUTDIR}
text=${TEXT:-/usr/share/common-licenses/GPL-3}
command -v gs >/dev/null || { echo "make_typeset_pages.sh: needs Ghostscript (gs)" >&2; exit 2; }
mkdir -p "$out"
# One PostScript page per font and size: lines of the text, parentheses and
# backslashes escaped, set from the top margin down.
page() {  # font points dpi name
    tr -s ' \n\t' '   ' <"$text" | fold -s -w $((1000 / $2)) | head -n $((760 / ($2 + $2 / 4))) |
        sed -e 's/\\/\\\\/g' -e 's/(/\\(/g' -e 's/)/\\)/g' |
        awk -v font="$1" -v pt="$2" 'BEGIN { print "%!PS"; printf "/%s findfont %d scalefont setfont\n", font, pt; y = 800 }
             { printf "36 %d moveto (%s) show\n", y, $0; y -= pt * 1.25 } END { print "showpage" }' >"$out/$4.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r"$3" -sPAPERSIZE=a4 -dFIXEDMEDIA -o "$out/$4.pbm" "$out/$4.ps"
    rm -f "$out/$4.ps"
}
page Times-Roman 10 200 times10_200
page Helvetica 9 300 helvetica9_300
page Times-Roman 14 300 times14_300
page Courier 10 200 courier10_200
echo "$out: times10_200.pbm helvetica9_300.pbm times14_300.pbm courier10_200.pbm"
