#!/usr/bin/env python3
"""Reads grey or colour photos of EAN/UPC symbols binarised at many fixed
thresholds with talvread and counts the wrong reads.

A threshold far from the right one thins or thickens every bar alike, which
is the distortion that fools a reader whose digits are chosen too freely:
each setting is a new 1-bit image of the same symbol.  Every EAN/UPC result
whose digits differ from the image's known text is wrong, and so is any
result on an image that holds no code.

    retail_threshold_sweep.py TALVREAD MANIFEST [--from 20 --to 240 --step 1.5]

MANIFEST is a JSON Lines file with one object per image: "file" (relative to
the manifest's folder), "variant" (only "orig" lines are read), "symbology"
(EAN-13, UPC-A, UPC-E, EAN-8, with "+addon" when it has one), "expected"
(the main symbol as 13 digits, an add-on's digits after them) and
"negative" (true for an image without a code).  Exits 1 when any read was
wrong.
"""
import argparse
import collections
import json
import os
import subprocess
import sys

RETAIL = {"EAN-13", "UPC-A", "UPC-E", "EAN-8"}
MAIN_NAMES = {"EAN 13", "UPC Version A Code", "UPC Version E Code", "EAN 8"}


def upce_to_upca(digits):
    """Seven UPC-E digits (number system and six data digits) as eleven UPC-A
    digits without the check digit."""
    ns, d = digits[0], digits[1:7]
    last = d[5]
    if last in "012":
        body = d[0:2] + last + "0000" + d[2:5]
    elif last == "3":
        body = d[0:3] + "00000" + d[3:5]
    elif last == "4":
        body = d[0:4] + "00000" + d[4]
    else:
        body = d[0:5] + "0000" + last
    return ns + body


def check_digit(digits):
    s = sum(int(c) * (3 if i % 2 == 0 else 1) for i, c in enumerate(reversed(digits)))
    return str((10 - s % 10) % 10)


def as_gtin13(name, text):
    """The main symbol's digits as 13 digits, or None when not retail."""
    digits = "".join(c for c in text if c.isdigit())
    if name == "UPC Version E Code":
        if len(digits) == 6:
            digits = "0" + digits
        if len(digits) in (7, 8):
            upca = upce_to_upca(digits[:7])
            return "0" + upca + check_digit(upca)
        return digits
    if name == "UPC Version A Code" and len(digits) == 12:
        return "0" + digits
    return digits


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("talvread")
    ap.add_argument("manifest")
    ap.add_argument("--from", dest="first", type=float, default=20.0)
    ap.add_argument("--to", dest="last", type=float, default=240.0)
    ap.add_argument("--step", type=float, default=1.5)
    ap.add_argument("--jobs", type=int, default=6)
    a = ap.parse_args()

    root = os.path.dirname(os.path.abspath(a.manifest))
    images = {}
    with open(a.manifest, encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            if r.get("variant") != "orig":
                continue
            sym = (r.get("symbology") or "").split("+")[0]
            if r.get("negative") or sym in RETAIL:
                path = os.path.join(root, r["file"])
                expected = None if r.get("negative") else (r.get("expected") or "")[:13]
                images[path] = expected
    if not images:
        sys.exit("no retail or code-free image in the manifest")
    files = sorted(images)

    thresholds = []
    t = a.first
    while t <= a.last + 1e-9:
        thresholds.append(int(round(t)))
        t += a.step
    thresholds = sorted(set(thresholds))

    wrong = []
    hits = collections.Counter()
    for threshold in thresholds:
        p = subprocess.run([a.talvread, "-j", str(a.jobs), "--binarize", "fixed", "--threshold", str(threshold),
                            "--symbology", "all"] + files, capture_output=True, text=True, errors="replace")
        if p.returncode not in (0, 1):
            sys.exit(f"talvread failed at threshold {threshold}: {p.stderr.strip()}")
        for out in p.stdout.splitlines():
            parts = out.split("\t")
            if len(parts) < 4:
                continue
            path, name, text = parts[0], parts[2], parts[3]
            expected = images.get(path)
            if expected is None:
                if path in images:
                    wrong.append((threshold, path, name, text))
                continue
            if name not in MAIN_NAMES:
                continue
            if as_gtin13(name, text).zfill(13) == expected.zfill(13):
                hits[threshold] += 1
            else:
                wrong.append((threshold, path, name, text))
    for threshold, path, name, text in wrong:
        print(f"WRONG threshold {threshold}: {os.path.relpath(path, root)}: {name} {text}")
    print(f"{len(files)} images, {len(thresholds)} thresholds ({thresholds[0]}..{thresholds[-1]}): "
          f"{sum(hits.values())} right reads, {len(wrong)} wrong")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
