"""talvbarcd: barcode recognition on document images.

    >>> import talvbarcd
    >>> for result in talvbarcd.read("page.png"):
    ...     print(result.page, result.name, result.text)

read() takes numpy arrays, Pillow images, 1-bit buffers (PackedImage) and
image files; see help(talvbarcd.read).  talvbarcd.batch reads many files on
a Dask cluster.  Exceptions derive from TalvError.
"""

from ._errors import (ImageFileError, ImageShapeError, ImageSizeError, ImageTypeError, ParameterError,
                      ParameterTypeError, RecognitionError, TalvError)
from ._params import (PARAMETERS, get_parameters, reset_parameters, reset_statistics, set_parameters,
                      statistics)
from ._read import read
from ._types import PackedImage, Result, Symbology

__version__ = "0.1.0"

__all__ = [
    "read", "Result", "Symbology", "PackedImage", "PARAMETERS", "set_parameters", "get_parameters",
    "reset_parameters", "statistics", "reset_statistics", "TalvError", "RecognitionError", "ImageTypeError",
    "ImageShapeError", "ImageSizeError", "ImageFileError", "ParameterError", "ParameterTypeError",
]
