#!/usr/bin/env python3
"""Writes the image of a recognition fuzz input (fuzz/recognition_input.h)
as a binary PBM and prints its reader: input_to_pbm.py INPUT OUT.pbm"""
import struct
import sys

READERS = {1: "pdf417", 2: "datamatrix", 3: "postnet"}


def main():
    data = open(sys.argv[1], "rb").read()
    flags, _, width, height = struct.unpack_from("<BBHH", data)
    width = 1 + width % 2048
    height = height % 2049
    row_bytes = (width + 7) // 8
    height = min(height, (len(data) - 16) // row_bytes)
    pixels = data[16:16 + row_bytes * height]
    # The library's set bit is white; PBM's is black.
    body = bytes(255 - b for b in pixels)
    with open(sys.argv[2], "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height) + body)
    print(READERS.get(flags & 3, "linear"))


if __name__ == "__main__":
    main()
