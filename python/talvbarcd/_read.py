"""read(): images of every kind through the extension."""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, Any, Iterable, Literal

import numpy as np

from . import _core
from ._errors import ImageFileError, ImageShapeError, ImageSizeError, ImageTypeError, recognition_error
from ._params import PARAMETERS, _integer, make_read_options
from ._types import PackedImage, Result, Symbology

if TYPE_CHECKING:
    import PIL.Image


def _check_size(width: int, height: int) -> None:
    if width <= 0 or height <= 0:
        raise ImageSizeError(f"image has no pixels ({width} x {height})")
    if width > _core.MAX_DIMENSION or height > _core.MAX_DIMENSION or width * height > _core.MAX_PIXELS:
        raise ImageSizeError(f"image of {width} x {height} pixels is larger than the library takes "
                             f"(at most {_core.MAX_DIMENSION} a side and {_core.MAX_PIXELS} pixels)")


def _white_padding(packed: np.ndarray, width: int) -> np.ndarray:
    """Sets the bits after the last pixel of each row white, as the loaders do."""
    if width % 8:
        packed[:, -1] |= 0xFF >> (width % 8)
    return packed


def _pillow_page(image: Any, wanted: "_core.ReadOptions") -> tuple:
    width, height = image.size
    _check_size(width, height)
    if image.mode == "1":
        # Pillow holds a byte per pixel; its packed form is the library's
        # layout (bit 1 white) and the cheapest copy there is.
        stride = (width + 7) // 8
        packed = image.tobytes()
        if width % 8:  # Pillow pads rows with black bits
            packed = _white_padding(np.frombuffer(packed, dtype=np.uint8).reshape(height, stride).copy(), width)
        return _core.read_packed(packed, width, height, stride, wanted)
    grey = image if image.mode == "L" else image.convert("L")
    return _core.read_grey(np.asarray(grey, dtype=np.uint8), width, height, wanted)


def _array_page(image: np.ndarray, wanted: "_core.ReadOptions") -> tuple:
    if image.ndim != 2:
        raise ImageShapeError(f"the image array must be 2-D (rows, columns), not {image.ndim}-D of shape "
                              f"{image.shape}")
    height, width = image.shape
    _check_size(width, height)
    if image.dtype == np.bool_:
        packed = np.packbits(image, axis=1)  # True (white) becomes a set bit
        return _core.read_packed(_white_padding(packed, width), width, height, packed.shape[1], wanted)
    if image.dtype == np.uint8:
        return _core.read_grey(np.ascontiguousarray(image), width, height, wanted)
    raise ImageTypeError(f"the image array must be uint8 grey (0 black) or bool (True white), not {image.dtype}")


def _packed_page(image: PackedImage, wanted: "_core.ReadOptions") -> tuple:
    for name in ("width", "height", "row_bytes"):
        _integer(name, getattr(image, name), 0, 2**31 - 1)
    _check_size(image.width, image.height)
    try:
        view = memoryview(image.data)
    except TypeError as error:
        raise ImageTypeError(f"PackedImage.data must support the buffer protocol: {error}") from None
    if not view.c_contiguous:
        raise ImageShapeError("PackedImage.data must be C-contiguous")
    try:
        return _core.read_packed(view.cast("B"), image.width, image.height, image.row_bytes, wanted)
    except ValueError as error:
        raise ImageShapeError(str(error)) from None


def _is_pillow(image: Any) -> bool:
    try:
        from PIL import Image
    except ImportError:
        return False
    return isinstance(image, Image.Image)


def _results(pages: list[tuple]) -> list[Result]:
    found = []
    for page, _width, _height, code, results in pages:
        if code != 0:
            raise recognition_error(code, page)
        found.extend(Result._from_tuple(r) for r in results)
    return found


def read(image: np.ndarray | PIL.Image.Image | PackedImage | str | os.PathLike[str],
         symbologies: Symbology | int | str | Iterable[Symbology | str] | None = None,
         orientation: Literal["both", "vertical", "horizontal"] = "both",
         bar_colour: Literal["both", "white", "black"] = "both",
         region: tuple[int, int, int, int] | None = None, max_results: int = 100, **params: Any) -> list[Result]:
    """Reads the barcodes of an image and returns them as a list of Result.

    image
        - a 2-D numpy array of dtype uint8: grey, 0 black and 255 white,
          made 1-bit as talvread makes it: by default (``binarize="auto"``)
          with Otsu's global threshold, and when that page gives no code,
          once more with a local threshold that follows the neighbourhood
          of each pixel (for uneven lighting); ``"otsu"`` and
          ``"adaptive"`` use one of them only, ``threshold`` a fixed one;
        - a 2-D numpy array of dtype bool: True white, False black (what
          ``numpy.asarray`` of a Pillow mode "1" image gives);
        - a Pillow image: mode "1" is taken as it is, every other mode is
          converted to grey ("L") and binarised; only the current frame;
        - a PackedImage: 1-bit rows in the library's layout, read in place
          without a copy;
        - a path (str or os.PathLike) of a PBM/PGM/PPM, PNG or TIFF file;
          every page of a multi-page file is read, each result carries its
          ``page`` (counted from 1).
    symbologies
        what to look for: a Symbology (``Symbology.EAN13 | Symbology.CODE128``),
        its int value, a comma-separated string of names (``"ean13,code128"``)
        or a list of names or members.  Default: everything, as talvread
        reads it (linear codes, PDF-417, DataMatrix and PostNet are separate
        readers whose results are merged in that order).
    orientation
        ``"both"`` (default), ``"vertical"`` or ``"horizontal"`` bars.
    bar_colour
        ``"both"`` (default), ``"white"`` (white bars on black) or
        ``"black"`` (black bars on white).
    region
        ``(left, top, right, bottom)`` in pixels, 0 to 65535, to look only
        there; default the whole page.
    max_results
        at most this many results per page, 1 to 10000 (default 100).
    params
        further keyword parameters; ``talvbarcd.PARAMETERS`` lists them all.
        Per call: ``show_all``, ``decode_lines``, ``min_lines``,
        ``max_lines``, ``binarize``, ``threshold``.  Process-wide settings
        given here hold for this call only and are restored after it:
        ``image_filter``, ``negative``, ``max_skew``, ``legacy_path``,
        ``trace``.  ``params="-Key=value ..."`` passes a raw parameter string
        of the library, applied last (it can override the options above).

    Returns the results of every page in page order; an empty list when
    nothing was found.  Results are immutable; ``data`` holds the bytes,
    ``text`` the same bytes as Latin-1.

    Raises (all derive from TalvError and carry ``code`` and ``message``)
        ImageTypeError (TypeError): an image of an unsupported type or dtype;
        ImageShapeError (ValueError): an array that is not 2-D, a buffer that
        does not fit; ImageSizeError (ValueError): no pixels, or more than
        65535 a side or 2**27 pixels; ImageFileError (OSError): a file that
        cannot be read or decoded; ParameterError (ValueError): an unknown
        parameter or a value out of range; ParameterTypeError (TypeError): a
        value of the wrong type; RecognitionError (ValueError): the library
        refused the page, ``code`` is its result code.

    The GIL is released while a page is loaded, binarised and recognised.
    The library's calls do not overlap: threads may call read() at once and
    get what serial calls give, but recognition itself runs one call at a
    time per process (see talvbarcd.batch for processes and clusters).
    """
    wanted = make_read_options(symbologies, orientation, bar_colour, region, max_results, **params)
    if isinstance(image, np.ndarray):
        return _results([_array_page(image, wanted)])
    if isinstance(image, PackedImage):
        return _results([_packed_page(image, wanted)])
    if isinstance(image, (str, os.PathLike)):
        path = os.fspath(image)
        if not isinstance(path, str):
            path = os.fsdecode(path)
        pages, reason = _core.read_path(path, wanted)
        if reason:
            page_note = f"page {len(pages) + 1}: " if pages else ""
            raise ImageFileError(path, page_note + reason)
        return _results(pages)
    if _is_pillow(image):
        return _results([_pillow_page(image, wanted)])
    raise ImageTypeError(f"cannot read a {type(image).__name__}: pass a numpy array, a Pillow image, "
                         f"a PackedImage or a path")


if read.__doc__:  # python -OO drops docstrings
    read.__doc__ += "\n    Every keyword parameter:\n" + "".join(
        f"        {name}: {text}\n" for name, text in PARAMETERS.items())
