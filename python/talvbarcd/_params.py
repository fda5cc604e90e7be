"""The options of read() and the library's process-wide parameters."""

from __future__ import annotations

import numbers
from typing import Any, Iterable, Union

import numpy as np

from . import _core
from ._errors import ParameterError, ParameterTypeError
from ._types import Symbology

SymbologiesArg = Union[Symbology, int, str, Iterable[Union[Symbology, str]], None]

_ORIENTATIONS = {"both": 0, "vertical": 1, "horizontal": 2}
_BAR_COLOURS = {"both": 0, "unknown": 0, "white": 1, "black": 2}
# The numbers of the extension's ReadOptions.binarize; auto is its default.
_BINARIZE = {"otsu": 0, "adaptive": 1, "fixed": 2, "auto": 3}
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
    "binarize": "'auto' (default: Otsu, then the local threshold when Otsu's page gives no code), 'otsu', "
                "'adaptive' or 'fixed': how grey pages become 1-bit, as in talvread",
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


def make_read_options(symbologies: SymbologiesArg = None, orientation: str = "both", bar_colour: str = "both",
              region: tuple[int, int, int, int] | None = None, max_results: int = 100,
              **params: Any) -> "_core.ReadOptions":
    """Checks the options of read() and gathers them for the extension."""
    _unknown(params, PARAMETERS)
    wanted = _core.ReadOptions()
    wanted.symbologies = _symbology_mask(symbologies)
    wanted.orientation = _choice("orientation", orientation, _ORIENTATIONS)
    wanted.bar_colour = _choice("bar_colour", bar_colour, _BAR_COLOURS)
    if region is not None:
        if isinstance(region, (str, bytes)) or not isinstance(region, Iterable):
            raise ParameterTypeError("region takes (left, top, right, bottom)")
        bounds = [_integer("region", v, 0, 65535) for v in region]
        if len(bounds) != 4 or not (bounds[0] < bounds[2] and bounds[1] < bounds[3]):
            raise ParameterError(f"region takes (left, top, right, bottom) with left < right and top < bottom, "
                                 f"not {tuple(region)}")
        wanted.region = bounds
    wanted.max_results = _integer("max_results", max_results, 1, _core.MAX_RESULTS)
    wanted.show_all = _flag("show_all", params.get("show_all", False))
    for name in ("decode_lines", "min_lines", "max_lines"):
        if name in params:
            setattr(wanted, name, _integer(name, params[name], 1, 65535))
    if "threshold" in params:
        wanted.threshold = _integer("threshold", params["threshold"], 0, 256)
        if _choice("binarize", params.get("binarize", "fixed"), _BINARIZE) != 2:
            raise ParameterError("threshold sets a fixed threshold; it cannot be combined with binarize="
                                 + repr(params["binarize"]))
        wanted.binarize = 2
    elif "binarize" in params:
        wanted.binarize = _choice("binarize", params["binarize"], _BINARIZE)
    items = _process_items(params)
    if "params" in params:
        items.append(_parameter_string(params["params"]))
    wanted.params = " ".join(items)
    if len(wanted.params) > _core.MAX_PARAMS_LENGTH - _RESERVED_LENGTH:
        raise ParameterError(f"the parameters make a string longer than "
                             f"{_core.MAX_PARAMS_LENGTH - _RESERVED_LENGTH} characters")
    return wanted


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
