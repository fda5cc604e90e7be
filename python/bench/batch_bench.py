"""Pages per second of talvbarcd.batch: one process, then a local cluster.

Makes A4 pages at 200 dpi (1654 x 2339, 1-bit) that each hold the five
example codes at positions that move from page to page, reads them once in
this process and once on a LocalCluster per worker count, checks that every
run gives the same results, and prints the rates.  talvread -j 1 on the same
pages is printed alongside when it is built.

    python3 python/bench/batch_bench.py [--pages 200] [--workers 4 8]
"""

from __future__ import annotations

import argparse
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import Image

from talvbarcd import batch

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def make_pages(folder: Path, count: int) -> list[str]:
    symbols = {name: np.asarray(Image.open(EXAMPLES / f"{name}.pbm").convert("1"))
               for name in ("ean13", "code128", "datamatrix", "pdf417", "postnet")}
    files = []
    for i in range(count):
        dx, dy = (i * 37) % 300, (i * 53) % 400
        page = np.ones((2339, 1654), dtype=bool)
        for name, (x, y) in {"ean13": (100 + dx, 150 + dy), "code128": (700 - dx, 600 + dy),
                             "datamatrix": (150 + dx, 1100 - dy), "pdf417": (900 - dx, 1400 + dy),
                             "postnet": (300 + dx, 2000 - dy)}.items():
            s = symbols[name]
            page[y:y + s.shape[0], x:x + s.shape[1]] = s
        path = folder / f"page{i:04d}.pbm"
        Image.fromarray(page).convert("1").save(path)
        files.append(str(path))
    return files


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--workers", type=int, nargs="+", default=[4, 8])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        files = make_pages(Path(work), args.pages)
        print(f"talvbarcd.batch: {args.pages} A4 pages at 200 dpi")
        print(f"{'run':<28} {'seconds':>8} {'pages/s':>8}")

        def line(name: str, seconds: float) -> None:
            print(f"{name:<28} {seconds:8.2f} {args.pages / seconds:8.1f}", flush=True)

        batch.read_batch(files[:1], {})  # the page cache and the library warmed up
        start = time.perf_counter()
        serial = batch.without_timings(batch.read_batch(files, {}))
        line("1 process (read_batch)", time.perf_counter() - start)
        talvread = ROOT / "build" / "default" / "tools" / "talvread"
        if talvread.exists():
            start = time.perf_counter()
            subprocess.run([str(talvread), "--quiet", "-j", "1", work], check=False)
            line("talvread -j 1", time.perf_counter() - start)
        for workers in args.workers:
            client = batch.local_client(workers)
            try:
                # Every worker has imported the package before the clock starts.
                client.run(batch.read_batch, files[:1], {})
                start = time.perf_counter()
                got = batch.without_timings(batch.read_files_per_file(files, client))
                line(f"LocalCluster, {workers} workers", time.perf_counter() - start)
                assert got == serial, "the cluster gave other results than one process"
            finally:
                cluster = client.cluster
                client.close()
                cluster.close()


if __name__ == "__main__":
    main()
