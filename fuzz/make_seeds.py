#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/ from the
committed fixtures: the test images as recognition requests and Group 4
inputs, the codeword tables of the decoder tests as codeword sequences, and
a few parameter lines.  Usage: make_seeds.py OUT"""
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
READERS = {"pdf417": 1, "datamatrix": 2, "postnet": 3}


def read_pbm(path):
    """(width, height, rows) with 1 bits black, or None."""
    data = open(path, "rb").read()
    tokens = re.match(rb"(P[14])\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s", data)
    if not tokens:
        return None
    kind, width, height = tokens.group(1), int(tokens.group(2)), int(tokens.group(3))
    body = data[tokens.end():]
    row_bytes = (width + 7) // 8
    if kind == b"P4":
        return width, height, body[: row_bytes * height]
    bits = [c for c in body if c in b"01"]
    rows = bytearray()
    for y in range(height):
        for xb in range(row_bytes):
            v = 0
            for b in range(8):
                x = xb * 8 + b
                v = (v << 1) | (bits[y * width + x] - 48 if x < width else 0)
            rows.append(v)
    return width, height, bytes(rows)


def write(out, target, name, blob):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(blob)


def recognition_seeds(out):
    for folder in sorted(os.listdir(FIXTURES)):
        reader = READERS.get(folder, 0)
        directory = os.path.join(FIXTURES, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".pbm"):
                continue
            image = read_pbm(os.path.join(directory, name))
            if image is None or image[0] > 2048 or image[1] > 2048:
                continue
            width, height, rows = image
            # The library's pixels: a set bit is white.
            pixels = bytes(255 - b for b in rows)
            header = struct.pack("<BBHHBBIB3s", reader, 0, width - 1, height, 8, 0, 0, 0, b"\0\0\0")
            write(out, "fuzz_recognition", folder + "_" + name, header + pixels)
            if width <= 1024:
                g4 = struct.pack("<HB", width - 1, min(height, 256) - 1) + rows[: ((width + 7) // 8) * 256]
                write(out, "fuzz_g4_encoder", folder + "_" + name, g4)


def codeword_tables(test_file):
    """The brace lists of numbers in a test's case tables."""
    text = open(os.path.join(ROOT, "tests", test_file)).read()
    for match in re.finditer(r'\{"[^"]*",\s*\{([-0-9xA-Fa-f*+ ,]+)\}', text):
        try:
            yield [int(eval(v, {})) for v in match.group(1).split(",") if v.strip()]
        except (SyntaxError, ValueError, NameError):
            continue


def codeword_seeds(out):
    for i, words in enumerate(codeword_tables("pdf417/pdf417_data_test.cpp")):
        # Length descriptor first, as the symbol carries it.
        words = [len(words) + 1] + words
        blob = bytes([0]) + b"".join(
            struct.pack("<H", 0x8000 | (w - 900) if w >= 900 else w) for w in words if 0 <= w <= 928)
        write(out, "fuzz_pdf417_codewords", "table_%02d" % i, blob)
    for i, words in enumerate(codeword_tables("datamatrix/dm_data_test.cpp")):
        write(out, "fuzz_datamatrix_codewords", "table_%02d" % i, bytes([0]) + bytes(w & 255 for w in words))


def parameter_seeds(out):
    lines = [
        "-SearchBarcode=0x80000 -Orientation=vertical -ColorOfBar=black -ShowBarcodes=all",
        "-SearchBarcode=all -DumpTiff=off -n=1 -ImageFilter=0x21 -200dpi=off -TermCodesOpt=0x5",
        "-max_skew=10 -EnPrF=1",
        "-max_skew=1e300",
        '-ShowBarcodes="not_all" -Orientation="a \\"b\\" c"',
    ]
    for i, line in enumerate(lines):
        write(out, "fuzz_parameter_strings", "line_%02d" % i, struct.pack("<H", 512) + line.encode())
    records = [(0, 2, 295, 2), (5, 0, 0, 4), (4, 0, 0, 0x40000), (0, 2, 295, -768000000), (5, 0, 0, 1),
               (0, 4, 301, 0), (2, 0, 8, 0), (0, 6, 397, 0), (3, 0, 0, 0x7FFFFFF0), (5, 0, 0, 2)]
    blob = b"".join(struct.pack("<BBi", op, sel, value) for op, sel, _, value in records)
    write(out, "fuzz_parameters", "sequence_00", blob)


def main():
    out = sys.argv[1]
    recognition_seeds(out)
    codeword_seeds(out)
    parameter_seeds(out)


if __name__ == "__main__":
    main()
