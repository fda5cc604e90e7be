"""Symbologies, results and the 1-bit image wrapper."""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import Any, Tuple

Point = Tuple[int, int]


class Symbology(enum.IntFlag):
    """The symbology bits of the library; combine them with ``|``.

    ``UNDECODED`` (0) marks a linear candidate that could not be decoded
    (reported only with ``show_all=True``).  ``LINEAR`` holds every linear
    symbology, ``ALL`` everything the library reads.
    """

    UNDECODED = 0
    INDUSTRY25 = 0x1
    I25 = 0x2
    IATA25 = 0x4
    DATALOGIC25 = 0x8
    INVERTED25 = 0x10
    BCDMATRIX = 0x20
    MATRIX25 = 0x40
    CODE32 = 0x80
    CODE39 = 0x100
    CODABAR = 0x200
    CODE93 = 0x400
    CODE128 = 0x800
    EAN13 = 0x1000
    EAN8 = 0x2000
    UPCA = 0x4000
    UPCE = 0x8000
    ADDON5 = 0x10000
    ADDON2 = 0x20000
    EAN128 = 0x40000
    PDF417 = 0x80000
    PATCHCODE = 0x100000
    DATAMATRIX = 0x200000
    POSTNET = 0x400000
    LINEAR = 0x7FFFF
    ALL = 0x7FFFFF


@dataclass(frozen=True, slots=True, repr=False)
class Result:
    """One code found on a page.

    symbology
        the symbology bit, a :class:`Symbology` member (``UNDECODED`` for an
        undecoded candidate)
    name
        the library's name of the symbology, e.g. ``"EAN 13"``
    data
        the decoded bytes (two-dimensional codes may hold any byte)
    text
        ``data`` as Latin-1 text
    check_ok
        a check character was verified
    confidence
        0 to 100 for linear codes, 0 for the other readers
    angle
        orientation in whole degrees
    white_bars
        read as white bars on black
    corners
        the four corner points, each ``(x, y)`` in pixels
    page
        the page the code is on, counted from 1
    """

    symbology: Symbology
    name: str
    data: bytes
    text: str
    check_ok: bool
    confidence: int
    angle: int
    white_bars: bool
    corners: tuple[Point, Point, Point, Point]
    page: int

    @classmethod
    def _from_tuple(cls, raw: tuple) -> "Result":
        symbology, name, data, check_ok, confidence, angle, white_bars, corners, page = raw
        return cls(Symbology(symbology), name.decode("latin-1"), data, data.decode("latin-1"), check_ok,
                   confidence, angle, white_bars, tuple(tuple(c) for c in corners), page)

    def __repr__(self) -> str:
        flags = ["check ok" if self.check_ok else "no check"]
        if self.white_bars:
            flags.append("white bars")
        symbology = self.symbology.name or hex(self.symbology)
        return (f"<Result {symbology} {self.text!r} page {self.page}, {', '.join(flags)}, "
                f"confidence {self.confidence}, angle {self.angle}, corners {self.corners}>")


@dataclass(frozen=True, slots=True)
class PackedImage:
    """A 1-bit page already in the library's own layout, read without a copy.

    ``data`` is any C-contiguous buffer (``bytes``, ``bytearray``,
    ``memoryview``, a ``numpy.uint8`` array, ...) holding ``height`` rows of
    ``stride`` bytes each; in a row the pixels are packed eight to a byte,
    most significant bit first, a set bit white and a cleared bit black.
    ``stride`` defaults to ``(width + 7) // 8``.  The buffer is only read.
    Pillow's ``image.tobytes()`` of a mode "1" image and
    ``numpy.packbits(array, axis=1)`` of a boolean array (True white) have
    this layout.
    """

    data: Any
    width: int
    height: int
    stride: int | None = None

    @property
    def row_bytes(self) -> int:
        """The distance between rows in bytes."""
        return self.stride if self.stride is not None else (self.width + 7) // 8
