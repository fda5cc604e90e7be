"""Reading fixtures from paths, numpy arrays, Pillow images and 1-bit buffers."""

from __future__ import annotations

import dataclasses

import numpy as np
import pytest
from PIL import Image

import talvbarcd
from talvbarcd import PackedImage, Symbology

from conftest import EXAMPLES, TOOL_FIXTURES, expected_rows

# Files, with what talvread reads from each page.
FILES = [
    (TOOL_FIXTURES / "multipage_g4.tif", [(1, Symbology.EAN13, "5901234123457"),
                                          (2, Symbology.CODE128, "TALV-0042 code 128"),
                                          (3, Symbology.POSTNET, "555551237")]),
    (TOOL_FIXTURES / "bilevel.png", [(1, Symbology.EAN13, "5901234123457")]),
    (TOOL_FIXTURES / "grey.png", [(1, Symbology.CODE128, "TALV-0042 code 128")]),
    (TOOL_FIXTURES / "grey.tif", [(1, Symbology.POSTNET, "555551237")]),
    (TOOL_FIXTURES / "colour.png", [(1, Symbology.POSTNET, "555551237")]),
    (EXAMPLES / "pdf417.pbm", None),
    (EXAMPLES / "datamatrix.pbm", None),
]


def found(results):
    return [(r.page, r.symbology, r.text) for r in results]


@pytest.mark.parametrize("path, expected", FILES, ids=lambda v: getattr(v, "name", ""))
def test_path_reads_every_page(path, expected):
    results = talvbarcd.read(path)
    if expected is None:  # the two-dimensional examples: one code, whatever it says
        assert len(results) == 1 and results[0].symbology in (Symbology.PDF417, Symbology.DATAMATRIX)
    else:
        assert found(results) == expected
    assert talvbarcd.read(str(path)) == results


# One fixture page of each kind, through every way of passing it.
SOURCES = {
    "path": lambda p: p,
    "pillow": lambda p: Image.open(p),
    "numpy bool": lambda p: np.asarray(Image.open(p).convert("1")),
    "numpy grey": lambda p: np.asarray(Image.open(p).convert("L")),
    "numpy grey strided": lambda p: np.asarray(Image.open(p).convert("L")).T.copy().T,
    "packed": lambda p: PackedImage(Image.open(p).convert("1").tobytes(), *Image.open(p).size),
}
PAGES = [row for folder in ("retail", "code128") for row in expected_rows(folder)[::9]] + [
    (EXAMPLES / "ean13.pbm", "EAN 13", "5901234123457"), (EXAMPLES / "code128.pbm", "Code 128", "TALV-0042 code 128")]


@pytest.mark.parametrize("source", SOURCES)
def test_every_source_gives_the_path_results(source):
    for path, name, text in PAGES:
        results = talvbarcd.read(SOURCES[source](path))
        assert results == talvbarcd.read(path), path.name
        # The text printed, where this build's readers find the code at all.
        assert results and any(r.text in text or text in r.text for r in results), path.name


def test_grey_array_is_binarised_as_talvread_does():
    # The grey fixture read from the file and from Pillow's decoding of it.
    grey = np.asarray(Image.open(TOOL_FIXTURES / "grey.png").convert("L"))
    assert 0 < grey.min() < 128 < grey.max() < 255  # truly grey, not just 0 and 255
    assert talvbarcd.read(grey) == talvbarcd.read(TOOL_FIXTURES / "grey.png")
    assert talvbarcd.read(grey, binarize="adaptive") == talvbarcd.read(TOOL_FIXTURES / "grey.png", binarize="adaptive")
    # A threshold below every grey value makes the page white.
    assert talvbarcd.read(grey, threshold=0) == []


def lit(path, light):
    """The zint symbol of a 1-bit example as a grey page under uneven light:
    paper of light(u, v) grey (u, v from 0 to 1 across and down), ink a third
    of the paper beneath it."""
    ink = ~np.asarray(Image.open(path).convert("1"))
    height, width = ink.shape
    v, u = np.mgrid[0:height, 0:width]
    paper = light(u / (width - 1), v / (height - 1))
    return np.where(ink, paper // 3, paper).astype(np.uint8)


# Light under which the shaded paper is darker than the lit ink, so that no
# one threshold holds the whole symbol.
SHADED = [
    ("code128.pbm", "from the left", lambda u, v: 250 - 160 * u, "TALV-0042 code 128"),
    ("ean13.pbm", "a spot in the middle", lambda u, v: 250 - 170 * np.minimum(1, 2 * np.hypot(u - .5, v - .5)),
     "5901234123457"),
    ("postnet.pbm", "from the top", lambda u, v: 250 - 160 * v, "555551237"),
    ("datamatrix.pbm", "from the right", lambda u, v: 90 + 160 * u, "talvbarcd DataMatrix example"),
]


@pytest.mark.parametrize("name, light, shade, text", SHADED, ids=[f"{c[0]} lit {c[1]}" for c in SHADED])
def test_uneven_light_is_read_by_the_default_local_fallback(name, light, shade, text, tmp_path):
    grey = lit(EXAMPLES / name, shade)
    assert talvbarcd.read(grey, binarize="otsu") == []
    local = talvbarcd.read(grey, binarize="adaptive")
    assert [r.text for r in local] == [text]
    # The default is auto: the same page as the local threshold alone gives,
    # from an array, a Pillow image and a file.
    assert talvbarcd.read(grey) == talvbarcd.read(grey, binarize="auto") == local
    assert talvbarcd.read(Image.fromarray(grey)) == local
    Image.fromarray(grey).save(tmp_path / "shaded.png")
    assert talvbarcd.read(tmp_path / "shaded.png") == local
    assert talvbarcd.read(tmp_path / "shaded.png", binarize="otsu") == []


def test_auto_keeps_what_otsu_reads():
    # Otsu's page holds the code: it is not read again, whatever the local
    # threshold would make of it.
    grey = lit(EXAMPLES / "pdf417.pbm", lambda u, v: 90 + 160 * u)
    otsu = talvbarcd.read(grey, binarize="otsu")
    assert [r.symbology for r in otsu] == [Symbology.PDF417]
    assert talvbarcd.read(grey) == otsu
    # A page that both leave empty stays empty.
    assert talvbarcd.read(np.full((60, 80), 200, dtype=np.uint8)) == []


def test_packed_layouts():
    image = Image.open(EXAMPLES / "ean13.pbm")
    width, height = image.size
    expected = talvbarcd.read(EXAMPLES / "ean13.pbm")
    rows = np.frombuffer(image.tobytes(), dtype=np.uint8).reshape(height, -1)
    # Wider rows than the pixels need, from read-only and writable buffers.
    padded = np.full((height, rows.shape[1] + 5), 0xFF, dtype=np.uint8)
    padded[:, :rows.shape[1]] = rows
    assert talvbarcd.read(PackedImage(padded, width, height, padded.shape[1])) == expected
    assert talvbarcd.read(PackedImage(memoryview(padded.tobytes()), width, height, padded.shape[1])) == expected
    # A width that is not a whole number of bytes.
    narrow = np.asarray(image)[:, : width - 3]
    assert found(talvbarcd.read(narrow)) == found(talvbarcd.read(PackedImage(np.packbits(narrow, axis=1),
                                                                             width - 3, height)))


def test_results_are_typed_and_immutable():
    (result,) = talvbarcd.read(EXAMPLES / "ean13.pbm")
    assert type(result.symbology) is Symbology and result.symbology == Symbology.EAN13
    assert result.name == "EAN 13" and result.data == b"5901234123457" and result.text == "5901234123457"
    assert result.check_ok is True and result.white_bars is False and result.page == 1
    assert isinstance(result.confidence, int) and isinstance(result.angle, int)
    assert len(result.corners) == 4 and all(len(c) == 2 and all(isinstance(v, int) for v in c)
                                            for c in result.corners)
    with pytest.raises(dataclasses.FrozenInstanceError):
        result.text = "changed"
    assert "EAN13" in repr(result) and "'5901234123457'" in repr(result) and "page 1" in repr(result)


def test_text_is_latin1_of_the_bytes():
    # Any byte of a two-dimensional code's data comes through both ways.
    for path in (EXAMPLES / "datamatrix.pbm", EXAMPLES / "pdf417.pbm"):
        for result in talvbarcd.read(path):
            assert result.text.encode("latin-1") == result.data


@pytest.mark.parametrize("symbologies, expected", [
    (None, [Symbology.EAN13]),
    (Symbology.EAN13, [Symbology.EAN13]),
    (Symbology.CODE128 | Symbology.EAN13, [Symbology.EAN13]),
    ("code128,EAN13", [Symbology.EAN13]),
    (["ean13"], [Symbology.EAN13]),
    (0x1000, [Symbology.EAN13]),
    ("code128", []),
    (Symbology.PDF417 | Symbology.DATAMATRIX, []),
])
def test_symbology_selection(symbologies, expected):
    assert [r.symbology for r in talvbarcd.read(EXAMPLES / "ean13.pbm", symbologies=symbologies)] == expected


def test_call_options_reach_the_library():
    path = EXAMPLES / "ean13.pbm"
    assert talvbarcd.read(path, orientation="vertical") == []
    assert talvbarcd.read(path, bar_colour="white") == []
    assert talvbarcd.read(path, region=(0, 0, 20, 20)) == []
    assert talvbarcd.read(path, max_results=1) == talvbarcd.read(path)
    # The raw parameter string comes last and overrides the options.
    assert talvbarcd.read(path, orientation="vertical", params="-Orientation=both") == talvbarcd.read(path)
    assert talvbarcd.read(path, params="-SearchBarcode=0x800") == []


def test_per_call_settings_are_restored():
    path = EXAMPLES / "ean13.pbm"
    before = talvbarcd.get_parameters()
    (inverted,) = talvbarcd.read(path, negative=True)
    assert inverted.white_bars and inverted.text == "5901234123457"
    assert talvbarcd.get_parameters() == before
    talvbarcd.read(path, image_filter=0x30, max_skew=12.5, legacy_path=True, params="-n=1 -DumpTiff=off")
    assert talvbarcd.get_parameters() == before
    assert not talvbarcd.read(path)[0].white_bars


def test_process_wide_settings():
    try:
        talvbarcd.set_parameters(negative=True, max_skew=10, image_filter=0x10)
        assert talvbarcd.get_parameters() == {"image_filter": 0x10, "negative": True, "legacy_path": False,
                                              "trace": 0, "max_skew": 10.0}
        assert talvbarcd.read(EXAMPLES / "ean13.pbm")[0].white_bars
        # A per-call value wins for that call, the process-wide one comes back.
        assert not talvbarcd.read(EXAMPLES / "ean13.pbm", negative=False)[0].white_bars
        talvbarcd.set_parameters(params="-n=0")  # a string keeps the skew limit it does not name
        assert talvbarcd.get_parameters()["max_skew"] == 10.0
        assert talvbarcd.get_parameters()["negative"] is False
    finally:
        talvbarcd.reset_parameters()
    assert talvbarcd.get_parameters() == {"image_filter": 0, "negative": False, "legacy_path": False, "trace": 0,
                                          "max_skew": 45.0}


def test_statistics_count_calls():
    talvbarcd.reset_statistics()
    talvbarcd.read(EXAMPLES / "ean13.pbm")
    assert talvbarcd.statistics()


def test_help_documents_the_call():
    text = talvbarcd.read.__doc__
    for word in ("numpy", "Pillow", "PackedImage", "path", "symbologies", "orientation", "bar_colour", "region",
                 "max_results", "PARAMETERS", "ImageFileError", "ParameterError", "GIL", "page"):
        assert word in text
    assert set(talvbarcd.PARAMETERS) >= {"show_all", "decode_lines", "image_filter", "negative", "max_skew",
                                         "params"}
