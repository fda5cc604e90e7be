"""The exceptions talvbarcd raises.

Every one derives from :class:`TalvError` and from the built-in exception a
caller would expect (``ValueError``, ``TypeError`` or ``OSError``), so both
``except talvbarcd.TalvError`` and ``except ValueError`` catch what they
should.
"""

from __future__ import annotations

import errno as _errno
import os as _os

# The library's result codes and what they mean.
LIBRARY_MESSAGES: dict[int, str] = {
    100: "the image cannot be held in memory",
    119: "the output buffer is too small",
    900: "the request is not usable (null record or unusable image geometry)",
    901: "the bitmap cannot be read",
    902: "the bitmap is not binary",
}


class TalvError(Exception):
    """Base of every talvbarcd error.

    ``code`` is the library's result code when the library reported the
    failure, else ``None``; ``message`` the text of the failure.
    """

    code: int | None
    message: str

    def __init__(self, message: str, code: int | None = None) -> None:
        super().__init__(message if code is None else f"{message} (code {code})")
        self.message = message
        self.code = code


class RecognitionError(TalvError, ValueError):
    """The library refused the page: ``code`` is its result code."""


class ImageTypeError(TalvError, TypeError):
    """The image is of a type or dtype that cannot be read."""


class ImageShapeError(TalvError, ValueError):
    """The image array is not two-dimensional, or its buffer does not fit."""


class ImageSizeError(TalvError, ValueError):
    """The image has no pixels or is larger than the library addresses."""


class ParameterError(TalvError, ValueError):
    """An unknown parameter name, or a value outside its range."""


class ParameterTypeError(TalvError, TypeError):
    """A parameter value of the wrong type."""


class ImageFileError(TalvError, OSError):
    """An image file that cannot be read or decoded.

    ``filename`` is the path; ``errno`` is set when the operating system
    gave the reason.
    """

    def __init__(self, filename: str, reason: str) -> None:
        TalvError.__init__(self, f"{filename}: {reason}")
        self.filename = filename
        self.strerror = reason
        self.errno = _ERRNO_BY_TEXT.get(reason)


_ERRNO_BY_TEXT = {_os.strerror(number): number for number in _errno.errorcode}


def recognition_error(code: int, page: int) -> RecognitionError:
    """The exception for a non-zero result code of the library."""
    text = LIBRARY_MESSAGES.get(code, "the library reported a failure")
    return RecognitionError(f"page {page}: {text}", code)
