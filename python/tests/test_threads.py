"""Threads reading at once get what serial calls give."""

from __future__ import annotations

import threading

import numpy as np
from PIL import Image

import talvbarcd

from conftest import EXAMPLES, TOOL_FIXTURES, expected_rows

# Different sources and per-call settings, so that a call seeing another
# call's settings or pixels would give other results.
JOBS = [
    (lambda: EXAMPLES / "ean13.pbm", {}),
    (lambda: EXAMPLES / "ean13.pbm", {"negative": True}),
    (lambda: np.asarray(Image.open(TOOL_FIXTURES / "grey.png").convert("L")), {}),
    (lambda: TOOL_FIXTURES / "multipage_g4.tif", {"symbologies": "code128,postnet"}),
    (lambda: np.asarray(Image.open(EXAMPLES / "code128.pbm")), {"orientation": "vertical"}),
    (lambda: EXAMPLES / "datamatrix.pbm", {"image_filter": 0x800}),
] + [(lambda p=p: p, {}) for p, _name, _text in expected_rows("code128")[::6]]


def test_threads_give_the_serial_results():
    serial = [talvbarcd.read(source(), **options) for source, options in JOBS]
    rounds = 5
    got: dict[tuple[int, int], list] = {}
    errors = []
    start = threading.Barrier(len(JOBS))

    def worker(k: int) -> None:
        source, options = JOBS[k]
        try:
            start.wait()
            for r in range(rounds):
                got[k, r] = talvbarcd.read(source(), **options)
        except Exception as error:  # reported below, not lost in the thread
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(len(JOBS))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for k in range(len(JOBS)):
        for r in range(rounds):
            assert got[k, r] == serial[k], (k, r)
