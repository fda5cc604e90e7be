"""read() and the library's parameters."""

from __future__ import annotations

import numbers
import os
from typing import TYPE_CHECKING, Any, Iterable, Literal, Union

import numpy as np

from . import _core
from ._errors import (ImageFileError, ImageShapeError, ImageSizeError, ImageTypeError, ParameterError,
                      ParameterTypeError, recognition_error)
from ._types import PackedImage, Result, Symbology

if TYPE_CHECKING:
    import PIL.Image

SymbologiesArg = Union[Symbology, int, str, Iterable[Union[Symbology, str]], None]

_ORIENTATIONS = {"both": 0, "vertical": 1, "horizontal": 2}
_BAR_COLOURS = {"both": 0, "unknown": 0, "white": 1, "black": 2}
_BINARIZE = {"otsu": 0, "adaptive": 1, "fixed": 2}
# The bits of the filter mask that select a filter.
_FILTER_BITS = 0x1 | 0x4 | 0xFF0
# Keys the library's parameter strings know.
_STRING_KEYS = ("SearchBarcode", "Orientation", "ColorOfBar", "ShowBarcodes", "max_skew", "n", "DumpTiff",
                "200dpi", "ImageFilter", "TermCodesOpt", "EnPrF")
# Room kept for the skew item put in front of every string.
_RESERVED_LENGTH = 32

#: The keyword parameters of read(), each with what it does.  The first group
#: belongs to the call; the second are process-wide settings of the library:
#: given to read() they hold for that call only (and are put back after it),
#: set_parameters() changes them for every later call.
PARAMETERS: dict[str, str] = {
    "show_all": "bool: also report linear candidates that could not be decoded (symbology UNDECODED)",
    "decode_lines": "int 1-65535: decoding lines per linear code (library default 30)",
    "min_lines": "int 1-65535: agreeing scan lines a linear candidate needs (library default)",
    "max_lines": "int 1-65535: scan lines per linear candidate (library default)",
    "binarize": "'otsu' (default), 'adaptive' or 'fixed': how grey pages become 1-bit, as in talvread",
    "threshold": "int 0-256: fixed threshold, grey values below it are black (implies binarize='fixed')",
    "params": "str: the library's parameter string ('-Key=value ...'), applied after everything else",
    "image_filter": "int: filter mask (bits 0x1, 0x4, 0x10-0x800) of the thinning/thickening filters",
    "negative": "bool: complement every image before recognition",
    "max_skew": "float 0-45: the largest skew of a linear code in degrees (default 45; kept to 0.1)",
    "legacy_path": "bool: use the library's legacy recognition path",
    "trace": "int 0-2: trace level (0 off, 1 debugger output, 2 also the protocol file)",
}
_PROCESS_PARAMS = ("image_filter", "negative", "max_skew", "legacy_path", "trace")


def _integer(name: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ParameterTypeError(f"{name} takes an integer, not {type(value).__name__}")
    if not low <= int(value) <= high:
        raise ParameterError(f"{name} takes a number from {low} to {high}, not {value}")
    return int(value)


def _flag(name: str, value: Any) -> bool:
    if not isinstance(value, (bool, np.bool_)):
        raise ParameterTypeError(f"{name} takes True or False, not {type(value).__name__}")
    return bool(value)


def _choice(name: str, value: Any, choices: dict[str, int]) -> int:
    if not isinstance(value, str):
        raise ParameterTypeError(f"{name} takes a string, not {type(value).__name__}")
    if value.lower() not in choices:
        raise ParameterError(f"{name} takes {', '.join(repr(c) for c in choices)}, not {value!r}")
    return choices[value.lower()]


def _symbology_mask(value: SymbologiesArg) -> int:
    if value is None:
        return int(Symbology.ALL)
    if isinstance(value, str):
        value = value.split(",")
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        mask = int(value)
    elif isinstance(value, Iterable):
        mask = 0
        for item in value:
            if isinstance(item, str):
                member = Symbology.__members__.get(item.strip().upper())
                if member is None or member == Symbology.UNDECODED:
                    raise ParameterError(f"unknown symbology {item!r}; known: "
                                         + ", ".join(n.lower() for n in Symbology.__members__ if n != "UNDECODED"))
                mask |= int(member)
            elif isinstance(item, numbers.Integral) and not isinstance(item, bool):
                mask |= int(item)
            else:
                raise ParameterTypeError(f"symbologies holds {type(item).__name__}, not a name or Symbology")
    else:
        raise ParameterTypeError(f"symbologies takes a Symbology, names or a list, not {type(value).__name__}")
    if mask <= 0 or mask & ~int(Symbology.ALL):
        raise ParameterError(f"symbologies 0x{mask:x} selects no symbology or unknown bits")
    return mask


def _string_keys(text: str) -> list[str]:
    """The keys of a parameter string, found as the library's tokenizer finds them."""
    keys, pos = [], 0
    while (dash := text.find("-", pos)) >= 0:
        equals = text.find("=", dash + 1)
        if equals < 0:
            keys.append(text[dash + 1:])
            break
        keys.append(text[dash + 1:equals])
        pos = equals + 1
        if pos < len(text) and text[pos] == '"':
            pos += 1
            while pos < len(text) and text[pos] != '"':
                pos += 2 if text.startswith('\\"', pos) else 1
            pos += 1
        else:
            space = text.find(" ", pos)
            pos = len(text) if space < 0 else space
    return keys


def _parameter_string(value: Any) -> str:
    if not isinstance(value, str):
        raise ParameterTypeError(f"params takes a string, not {type(value).__name__}")
    if "\0" in value:
        raise ParameterError("params holds a zero character")
    for key in _string_keys(value):
        if key not in _STRING_KEYS:
            raise ParameterError(f"params names the unknown key {key!r}; known: {', '.join(_STRING_KEYS)}")
    return value


def _process_items(params: dict[str, Any]) -> list[str]:
    """Parameter-string items for the process-wide settings named in params."""
    items = []
    if "image_filter" in params:
        mask = _integer("image_filter", params["image_filter"], 0, 0xFFFFFFFF)
        if mask & ~_FILTER_BITS:
            raise ParameterError(f"image_filter 0x{mask:x} has bits that select no filter "
                                 f"(the filters are 0x{_FILTER_BITS:x})")
        items.append(f"-ImageFilter=0x{mask:x}")
    if "negative" in params:
        items.append(f"-n={int(_flag('negative', params['negative']))}")
    if "max_skew" in params:
        skew = params["max_skew"]
        if isinstance(skew, bool) or not isinstance(skew, numbers.Real):
            raise ParameterTypeError(f"max_skew takes a number, not {type(skew).__name__}")
        if not 0 <= float(skew) <= 45:
            raise ParameterError(f"max_skew takes degrees from 0 to 45, not {skew}")
        items.append(f"-max_skew={float(skew):.1f}")
    if "legacy_path" in params:
        items.append("-200dpi=" + ("off" if _flag("legacy_path", params["legacy_path"]) else "on"))
    if "trace" in params:
        items.append(f"-EnPrF={_integer('trace', params['trace'], 0, 2)}")
    return items


def _unknown(names: Iterable[str], known: Iterable[str]) -> None:
    for name in names:
        if name not in known:
            raise ParameterError(f"unknown parameter {name!r}; known: {', '.join(known)}")


def make_spec(symbologies: SymbologiesArg = None, orientation: str = "both", bar_colour: str = "both",
              region: tuple[int, int, int, int] | None = None, max_results: int = 100,
              **params: Any) -> "_core.Spec":
    """Checks the options of read() and gathers them for the extension."""
    _unknown(params, PARAMETERS)
    spec = _core.Spec()
    spec.symbologies = _symbology_mask(symbologies)
    spec.orientation = _choice("orientation", orientation, _ORIENTATIONS)
    spec.bar_colour = _choice("bar_colour", bar_colour, _BAR_COLOURS)
    if region is not None:
        if isinstance(region, (str, bytes)) or not isinstance(region, Iterable):
            raise ParameterTypeError("region takes (left, top, right, bottom)")
        bounds = [_integer("region", v, 0, 65535) for v in region]
        if len(bounds) != 4 or not (bounds[0] < bounds[2] and bounds[1] < bounds[3]):
            raise ParameterError(f"region takes (left, top, right, bottom) with left < right and top < bottom, "
                                 f"not {tuple(region)}")
        spec.region = bounds
    spec.max_results = _integer("max_results", max_results, 1, _core.MAX_RESULTS)
    spec.show_all = _flag("show_all", params.get("show_all", False))
    for name in ("decode_lines", "min_lines", "max_lines"):
        if name in params:
            setattr(spec, name, _integer(name, params[name], 1, 65535))
    if "threshold" in params:
        spec.threshold = _integer("threshold", params["threshold"], 0, 256)
        if _choice("binarize", params.get("binarize", "fixed"), _BINARIZE) != 2:
            raise ParameterError("threshold sets a fixed threshold; it cannot be combined with binarize="
                                 + repr(params["binarize"]))
        spec.binarize = 2
    elif "binarize" in params:
        spec.binarize = _choice("binarize", params["binarize"], _BINARIZE)
    items = _process_items(params)
    if "params" in params:
        items.append(_parameter_string(params["params"]))
    spec.params = " ".join(items)
    if len(spec.params) > _core.MAX_PARAMS_LENGTH - _RESERVED_LENGTH:
        raise ParameterError(f"the parameters make a string longer than "
                             f"{_core.MAX_PARAMS_LENGTH - _RESERVED_LENGTH} characters")
    return spec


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


def _pillow_page(image: Any, spec: "_core.Spec") -> tuple:
    width, height = image.size
    _check_size(width, height)
    if image.mode == "1":
        # Pillow holds a byte per pixel; its packed form is the library's
        # layout (bit 1 white) and the cheapest copy there is.
        stride = (width + 7) // 8
        packed = image.tobytes()
        if width % 8:  # Pillow pads rows with black bits
            packed = _white_padding(np.frombuffer(packed, dtype=np.uint8).reshape(height, stride).copy(), width)
        return _core.read_packed(packed, width, height, stride, spec)
    grey = image if image.mode == "L" else image.convert("L")
    return _core.read_grey(np.asarray(grey, dtype=np.uint8), width, height, spec)


def _array_page(image: np.ndarray, spec: "_core.Spec") -> tuple:
    if image.ndim != 2:
        raise ImageShapeError(f"the image array must be 2-D (rows, columns), not {image.ndim}-D of shape "
                              f"{image.shape}")
    height, width = image.shape
    _check_size(width, height)
    if image.dtype == np.bool_:
        packed = np.packbits(image, axis=1)  # True (white) becomes a set bit
        return _core.read_packed(_white_padding(packed, width), width, height, packed.shape[1], spec)
    if image.dtype == np.uint8:
        return _core.read_grey(np.ascontiguousarray(image), width, height, spec)
    raise ImageTypeError(f"the image array must be uint8 grey (0 black) or bool (True white), not {image.dtype}")


def _packed_page(image: PackedImage, spec: "_core.Spec") -> tuple:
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
        return _core.read_packed(view.cast("B"), image.width, image.height, image.row_bytes, spec)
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
          made 1-bit with talvread's method (Otsu's threshold by default,
          see ``binarize`` and ``threshold``);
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
    spec = make_spec(symbologies, orientation, bar_colour, region, max_results, **params)
    if isinstance(image, np.ndarray):
        return _results([_array_page(image, spec)])
    if isinstance(image, PackedImage):
        return _results([_packed_page(image, spec)])
    if isinstance(image, (str, os.PathLike)):
        path = os.fspath(image)
        if not isinstance(path, str):
            path = os.fsdecode(path)
        pages, reason = _core.read_path(path, spec)
        if reason:
            page_note = f"page {len(pages) + 1}: " if pages else ""
            raise ImageFileError(path, page_note + reason)
        return _results(pages)
    if _is_pillow(image):
        return _results([_pillow_page(image, spec)])
    raise ImageTypeError(f"cannot read a {type(image).__name__}: pass a numpy array, a Pillow image, "
                         f"a PackedImage or a path")


if read.__doc__:  # python -OO drops docstrings
    read.__doc__ += "\n    Every keyword parameter:\n" + "".join(
        f"        {name}: {text}\n" for name, text in PARAMETERS.items())


def set_parameters(**params: Any) -> None:
    """Changes process-wide settings of the library for every later call.

    Takes the process-wide names of ``talvbarcd.PARAMETERS``
    (``image_filter``, ``negative``, ``max_skew``, ``legacy_path``,
    ``trace``) and ``params``, a raw parameter string whose process-wide
    items apply (its per-request items such as -SearchBarcode have no
    lasting effect).  Settings not named keep their values; unlike the
    library's own string call, the skew limit is kept unless named.
    Raises ParameterError or ParameterTypeError as read() does.
    """
    _unknown(params, _PROCESS_PARAMS + ("params",))
    items = _process_items(params)
    if "params" in params:
        items.append(_parameter_string(params["params"]))
    text = " ".join(items)
    if len(text) > _core.MAX_PARAMS_LENGTH - _RESERVED_LENGTH:
        raise ParameterError("the parameter string is too long")
    if text:
        _core.set_items(text)


def get_parameters() -> dict[str, Any]:
    """The process-wide settings of the library, by the names set_parameters() takes."""
    raw = _core.get_settings()
    skew = raw.pop("max_skew")
    value = float(skew) if skew is not None else 45.0
    raw["max_skew"] = value if 0 <= value <= 45 else 45.0
    return raw


def reset_parameters() -> None:
    """Puts every setting set_parameters() takes back to the library's initial value."""
    set_parameters(image_filter=0, negative=False, max_skew=45, legacy_path=False, trace=0)


def statistics() -> str:
    """The library's statistics text (calls, codes, throughput) since the last reset."""
    return _core.statistics()


def reset_statistics(throughput_limit: int = 0) -> None:
    """Resets the statistics totals and sets the statistics' throughput limit."""
    _core.reset_statistics(_integer("throughput_limit", throughput_limit, -2**31, 2**31 - 1))
