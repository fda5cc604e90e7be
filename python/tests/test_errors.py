"""Bad input raises a clear exception of the right kind; nothing crashes."""

from __future__ import annotations

import errno

import numpy as np
import pytest

import talvbarcd
from talvbarcd import PackedImage

from conftest import EXAMPLES, TOOL_FIXTURES

PAGE = np.full((40, 60), 255, dtype=np.uint8)

BAD_IMAGES = [
    # image, exception class, built-in base, words of the message
    (np.zeros((3, 4, 5), np.uint8), talvbarcd.ImageShapeError, ValueError, "2-D"),
    (np.zeros(10, np.uint8), talvbarcd.ImageShapeError, ValueError, "2-D"),
    (np.zeros((10, 10), np.float32), talvbarcd.ImageTypeError, TypeError, "float32"),
    (np.zeros((10, 10), np.int16), talvbarcd.ImageTypeError, TypeError, "int16"),
    (np.zeros((10, 10), np.uint16), talvbarcd.ImageTypeError, TypeError, "uint8 grey"),
    (np.zeros((0, 10), np.uint8), talvbarcd.ImageSizeError, ValueError, "no pixels"),
    (np.zeros((65536, 1), np.bool_), talvbarcd.ImageSizeError, ValueError, "larger"),
    # 400 million pixels as a view of one value: refused before any copy.
    (np.broadcast_to(np.uint8(255), (20000, 20000)), talvbarcd.ImageSizeError, ValueError, "larger"),
    (PackedImage(b"\xff" * 10, 16, 10), talvbarcd.ImageShapeError, ValueError, "20 are needed"),
    (PackedImage(b"\xff" * 100, 16, 10, stride=1), talvbarcd.ImageShapeError, ValueError, "stride"),
    (PackedImage(np.zeros((10, 4), np.uint8)[:, ::2], 16, 10), talvbarcd.ImageShapeError, ValueError,
     "contiguous"),
    (PackedImage(42, 16, 10), talvbarcd.ImageTypeError, TypeError, "buffer"),
    (42, talvbarcd.ImageTypeError, TypeError, "cannot read a int"),
    (b"P4 1 1 \x00", talvbarcd.ImageTypeError, TypeError, "cannot read a bytes"),
    (EXAMPLES / "no such file.png", talvbarcd.ImageFileError, OSError, "No such file"),
    (EXAMPLES, talvbarcd.ImageFileError, OSError, "is a directory"),
    (TOOL_FIXTURES / "notanimage.pbm", talvbarcd.ImageFileError, OSError, "notanimage.pbm"),
    (TOOL_FIXTURES / "truncated.tif", talvbarcd.ImageFileError, OSError, "truncated.tif"),
    (TOOL_FIXTURES / "broken.png", talvbarcd.ImageFileError, OSError, "broken.png"),
    (TOOL_FIXTURES / "huge.pbm", talvbarcd.ImageFileError, OSError, "70000"),
    (TOOL_FIXTURES / "truncated.pbm", talvbarcd.ImageFileError, OSError, "truncated.pbm"),
]


@pytest.mark.parametrize("image, error, base, words", BAD_IMAGES,
                         ids=[str(i) for i in range(len(BAD_IMAGES))])
def test_bad_images(image, error, base, words):
    with pytest.raises(error) as caught:
        talvbarcd.read(image)
    assert isinstance(caught.value, base) and isinstance(caught.value, talvbarcd.TalvError)
    assert words in str(caught.value)


def test_missing_file_carries_errno():
    with pytest.raises(OSError) as caught:
        talvbarcd.read(EXAMPLES / "missing.pbm")
    assert caught.value.errno == errno.ENOENT and caught.value.filename.endswith("missing.pbm")


BAD_OPTIONS = [
    # options, exception class, words of the message
    ({"bogus": 1}, talvbarcd.ParameterError, "unknown parameter 'bogus'"),
    ({"params": "-Bogus=1"}, talvbarcd.ParameterError, "unknown key 'Bogus'"),
    ({"params": "-orientation=vertical"}, talvbarcd.ParameterError, "unknown key 'orientation'"),
    ({"params": "-n=1" + " " * 2000}, talvbarcd.ParameterError, "longer than"),
    ({"params": 5}, talvbarcd.ParameterTypeError, "string"),
    ({"symbologies": "ean13,qr"}, talvbarcd.ParameterError, "unknown symbology 'qr'"),
    ({"symbologies": 0}, talvbarcd.ParameterError, "selects no symbology"),
    ({"symbologies": 1 << 30}, talvbarcd.ParameterError, "unknown bits"),
    ({"symbologies": 1.5}, talvbarcd.ParameterTypeError, "float"),
    ({"orientation": "diagonal"}, talvbarcd.ParameterError, "'diagonal'"),
    ({"bar_colour": "red"}, talvbarcd.ParameterError, "'red'"),
    ({"region": (10, 10, 5, 20)}, talvbarcd.ParameterError, "left < right"),
    ({"region": (0, 0, 70000, 10)}, talvbarcd.ParameterError, "0 to 65535"),
    ({"region": (0, 0, 10)}, talvbarcd.ParameterError, "left, top, right, bottom"),
    ({"region": "0,0,1,1"}, talvbarcd.ParameterTypeError, "region"),
    ({"max_results": 0}, talvbarcd.ParameterError, "1 to 10000"),
    ({"max_results": 10001}, talvbarcd.ParameterError, "1 to 10000"),
    ({"max_results": "5"}, talvbarcd.ParameterTypeError, "integer"),
    ({"decode_lines": 0}, talvbarcd.ParameterError, "1 to 65535"),
    ({"min_lines": 70000}, talvbarcd.ParameterError, "1 to 65535"),
    ({"threshold": 300}, talvbarcd.ParameterError, "0 to 256"),
    ({"threshold": 100, "binarize": "otsu"}, talvbarcd.ParameterError, "cannot be combined"),
    ({"binarize": "magic"}, talvbarcd.ParameterError, "'magic'"),
    ({"max_skew": 50}, talvbarcd.ParameterError, "0 to 45"),
    ({"max_skew": "10"}, talvbarcd.ParameterTypeError, "number"),
    ({"image_filter": 0x2}, talvbarcd.ParameterError, "select no filter"),
    ({"image_filter": -1}, talvbarcd.ParameterError, "from 0"),
    ({"trace": 3}, talvbarcd.ParameterError, "0 to 2"),
    ({"negative": 1}, talvbarcd.ParameterTypeError, "True or False"),
    ({"show_all": "yes"}, talvbarcd.ParameterTypeError, "True or False"),
]


@pytest.mark.parametrize("options, error, words", BAD_OPTIONS, ids=[str(i) for i in range(len(BAD_OPTIONS))])
def test_bad_options(options, error, words):
    with pytest.raises(error) as caught:
        talvbarcd.read(PAGE, **options)
    assert words in str(caught.value)
    base = TypeError if error is talvbarcd.ParameterTypeError else ValueError
    assert isinstance(caught.value, base)


def test_bad_process_wide_settings_change_nothing():
    before = talvbarcd.get_parameters()
    for options in ({"negative": True, "max_skew": 99}, {"show_all": True}, {"params": "-Bogus=1"}):
        with pytest.raises(talvbarcd.ParameterError):
            talvbarcd.set_parameters(**options)
    assert talvbarcd.get_parameters() == before


def test_library_codes_become_recognition_errors():
    from talvbarcd._errors import recognition_error
    error = recognition_error(902, 3)
    assert isinstance(error, ValueError) and error.code == 902 and "page 3" in str(error)
    assert "not binary" in error.message


def test_garbage_pages_do_not_crash():
    rng = np.random.default_rng(7)
    for shape in ((1, 1), (1, 5000), (5000, 1), (3, 3), (97, 131)):
        for dtype in (np.uint8, np.bool_):
            page = rng.integers(0, 256, size=shape).astype(np.uint8)
            talvbarcd.read(page if dtype is np.uint8 else page > 127)
