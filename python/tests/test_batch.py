"""Batch reading on a local Dask cluster gives exactly the serial results."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import talvbarcd
from talvbarcd import batch

from conftest import EXAMPLES, FIXTURES, ROOT, TOOL_FIXTURES

distributed = pytest.importorskip("distributed")

OPTIONS = {"symbologies": "linear,pdf417,datamatrix,postnet", "max_results": 20}


@pytest.fixture(scope="module")
def pages(tmp_path_factory) -> list[str]:
    """A few hundred generated pages: fixture symbols placed on larger pages at
    several offsets, some with speckle noise, as PBM, PNG (1-bit and grey) and
    multi-page TIFF, and one broken file among them."""
    out = tmp_path_factory.mktemp("pages")
    rng = np.random.default_rng(2024)
    sources = sorted(FIXTURES.glob("retail/*.pbm"))[::3] + sorted(FIXTURES.glob("code128/*.pbm"))[::3] + \
        sorted(FIXTURES.glob("code25/*.pbm"))[::4] + sorted(EXAMPLES.glob("*.pbm"))
    files = []
    for n, source in enumerate(sources):
        symbol = np.asarray(Image.open(source).convert("1"))
        for variant in range(5):
            h, w = symbol.shape
            page = np.ones((h + 60, w + 80), dtype=bool)
            y, x = rng.integers(0, 60), rng.integers(0, 80)
            page[y:y + h, x:x + w] = symbol
            if variant % 2:
                page ^= rng.random(page.shape) < 0.01
            name = out / f"p{n:03d}_{variant}"
            if variant == 3:
                grey = np.where(page, 200, 60).astype(np.uint8) + rng.integers(0, 30, page.shape).astype(np.uint8)
                Image.fromarray(grey, "L").save(name.with_suffix(".png"))
                files.append(str(name.with_suffix(".png")))
            elif variant == 4 and n % 4 == 0:
                frames = [Image.fromarray(page).convert("1"), Image.fromarray(~page).convert("1")]
                frames[0].save(name.with_suffix(".tif"), save_all=True, append_images=frames[1:],
                               compression="group4")
                files.append(str(name.with_suffix(".tif")))
            else:
                suffix = ".pbm" if variant < 2 else ".png"
                Image.fromarray(page).convert("1").save(name.with_suffix(suffix))
                files.append(str(name.with_suffix(suffix)))
    files.insert(len(files) // 2, str(TOOL_FIXTURES / "truncated.tif"))
    files.insert(7, str(out / "missing.pbm"))
    assert len(files) >= 250
    return files


@pytest.fixture(scope="module")
def serial(pages) -> list[list[dict]]:
    return batch.without_timings(batch.read_batch(pages, OPTIONS))


@pytest.fixture(scope="module")
def client():
    c = batch.local_client(4)
    yield c
    cluster = c.cluster
    c.close()
    cluster.close()


def test_serial_reading_is_talvreads_json(pages, serial):
    talvread = ROOT / "build" / "default" / "tools" / "talvread"
    if not talvread.exists():
        pytest.skip("talvread is not built (cmake --preset default)")
    chosen = pages[:40]
    run = subprocess.run([str(talvread), "--json", "--symbology", OPTIONS["symbologies"], "--max-results", "20",
                          *chosen], capture_output=True, text=True)
    lines = [batch.without_timings(json.loads(line)) for line in run.stdout.splitlines()]
    assert lines == [page for file in serial[:40] for page in file]


def test_bad_options_fail_before_any_task():
    for options in ({"max_results": 0}, {"bogus": True}, {"batch_size": 0}):
        with pytest.raises(talvbarcd.ParameterError):
            batch.read_files([str(EXAMPLES / "ean13.pbm")], client=object(), **options)


def test_failures_stay_in_their_line(pages, serial):
    assert len(serial) == len(pages)
    assert [page["file"] for page in serial[7]] == [pages[7]]
    assert serial[7][0]["error"] == "No such file or directory"
    broken = pages.index(str(TOOL_FIXTURES / "truncated.tif"))
    assert "error" in serial[broken][-1]
    found = sum(len(page.get("results", ())) for file in serial for page in file)
    assert found > len(pages) // 2  # most generated pages are read


def test_cluster_gives_the_serial_results(pages, serial, client):
    assert sum(client.nthreads().values()) == 4
    assert batch.without_timings(batch.read_files_per_file(pages, client, **OPTIONS)) == serial
    flat = batch.read_files(pages, client, batch_size=7, **OPTIONS)
    assert batch.without_timings(flat) == [page for file in serial for page in file]


def test_a_killed_worker_loses_nothing(pages, serial):
    c = batch.local_client(4)
    try:
        pids = list(c.run(os.getpid).values())
        killed = []

        def progress(done, total):
            # Kill a worker once the batch is under way.
            if done and not killed:
                os.kill(pids[0], signal.SIGKILL)
                killed.append(done)
        got = batch.read_files_per_file(pages, c, batch_size=2, progress=progress, **OPTIONS)
        assert killed and killed[0] < len(pages)
        assert batch.without_timings(got) == serial
        assert pids[0] not in c.run(os.getpid).values()
    finally:
        cluster = c.cluster
        c.close()
        cluster.close()


def test_command_line(pages, serial, client, tmp_path):
    folder = Path(pages[0]).parent
    env = dict(os.environ, PYTHONPATH=str(Path(talvbarcd.__file__).parents[1]))
    command = [sys.executable, "-m", "talvbarcd.batch", "--scheduler", client.scheduler.address,
               "--progress", "--symbology", OPTIONS["symbologies"], "--max-results", "20", str(folder)]
    run = subprocess.run(command, capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    lines = [batch.without_timings(json.loads(line)) for line in run.stdout.splitlines()]
    listed = sorted(p for p in pages if Path(p).parent == folder and Path(p).exists())
    assert lines == [page for p in listed for page in serial[pages.index(p)]]
    assert "pages/s" in run.stderr and "]" in run.stderr

    # A local cluster of its own, and a file that cannot be read.
    run = subprocess.run([sys.executable, "-m", "talvbarcd.batch", "--workers", "2", "--no-progress",
                          str(EXAMPLES / "ean13.pbm"), str(TOOL_FIXTURES / "broken.png")],
                         capture_output=True, text=True, env=env, timeout=300)
    out = [json.loads(line) for line in run.stdout.splitlines()]
    assert run.returncode == 2 and out[0]["results"][0]["text"] == "5901234123457" and "error" in out[1]

    run = subprocess.run([sys.executable, "-m", "talvbarcd.batch", "--max-results", "0", str(folder)],
                         capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 2 and "max_results" in run.stderr
