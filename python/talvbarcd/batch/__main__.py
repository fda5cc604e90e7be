"""python3 -m talvbarcd.batch: read folders of images on a Dask cluster.

Prints talvread's JSON Lines (one object per page, in input order) on
standard output and a progress bar on standard error.  Without --scheduler
it starts a local cluster of worker processes.
"""

from __future__ import annotations

import argparse
import json
import sys
import time
from typing import Any

from .. import _core
from .._errors import TalvError
from .._params import make_read_options
from . import local_client, progress_bar, read_files_per_file


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m talvbarcd.batch", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("inputs", nargs="+", metavar="FOLDER|FILE",
                   help=f"image files, or folders of them ({_core.supported_formats()})")
    p.add_argument("--scheduler", metavar="ADDRESS", help="address of a running scheduler, e.g. tcp://host:8786")
    p.add_argument("--workers", type=int, metavar="N", help="worker processes of the local cluster "
                   "(default: one per core)")
    p.add_argument("--batch-size", type=int, metavar="N", help="files per task")
    p.add_argument("-r", "--recursive", action="store_true", help="descend into subfolders")
    p.add_argument("-o", "--output", metavar="FILE", help="write the JSON Lines here instead of stdout")
    p.add_argument("--progress", action=argparse.BooleanOptionalAction, default=None,
                   help="draw the progress bar (default: when standard error is a terminal)")
    p.add_argument("-q", "--quiet", action="store_true", help="no summary line")
    g = p.add_argument_group("recognition (as talvread)")
    g.add_argument("--symbology", dest="symbologies", metavar="LIST", help="comma list of symbology names")
    g.add_argument("--orientation", choices=("both", "vertical", "horizontal"))
    g.add_argument("--bar-colour", dest="bar_colour", choices=("both", "white", "black"))
    g.add_argument("--region", metavar="x1,y1,x2,y2")
    g.add_argument("--max-results", dest="max_results", type=int, metavar="N")
    g.add_argument("--show-all", dest="show_all", action="store_true", default=None)
    g.add_argument("--decode-lines", dest="decode_lines", type=int, metavar="N")
    g.add_argument("--binarize", choices=("auto", "otsu", "adaptive", "fixed"))
    g.add_argument("--threshold", type=int, metavar="N")
    g.add_argument("--params", metavar='"-Key=value ..."', help="the library's parameter string")
    return p


def _read_options(args: argparse.Namespace) -> dict[str, Any]:
    names = ("symbologies", "orientation", "bar_colour", "max_results", "show_all", "decode_lines", "binarize",
             "threshold", "params")
    options = {n: getattr(args, n) for n in names if getattr(args, n) is not None}
    if args.region is not None:
        try:
            options["region"] = tuple(int(v) for v in args.region.split(","))
        except ValueError:
            raise TalvError(f"--region takes x1,y1,x2,y2, not {args.region}") from None
    return options


def main(argv: list[str] | None = None) -> int:
    args = _parser().parse_args(argv)
    start = time.monotonic()
    try:
        options = _read_options(args)
        make_read_options(**options)  # a bad option is reported before any worker starts
        if args.workers is not None and args.workers < 1:
            raise TalvError("--workers takes a number of processes from 1")
        # Standard input cannot be shared out to workers.
        listed = [(path, error or ("standard input cannot be read on a cluster" if path == "-" else ""))
                  for path, error in _core.expand_inputs(args.inputs, args.recursive)]
        files = [path for path, error in listed if not error]
        if not listed:
            print("talvbarcd.batch: no image files found", file=sys.stderr)
            return 2
        show = args.progress if args.progress is not None else sys.stderr.isatty()
        progress = progress_bar() if show else None
        if not files:
            per_file = []
        elif args.scheduler:
            from distributed import Client
            with Client(args.scheduler) as client:
                per_file = read_files_per_file(files, client, batch_size=args.batch_size, progress=progress,
                                               **options)
        else:
            client = local_client(args.workers)
            try:
                per_file = read_files_per_file(files, client, batch_size=args.batch_size, progress=progress,
                                               **options)
            finally:
                cluster = client.cluster
                client.close()
                cluster.close()
    except (TalvError, OSError) as error:  # OSError: the scheduler cannot be reached
        print(f"talvbarcd.batch: {error}", file=sys.stderr)
        return 2
    # Inputs that could not even be listed keep their place in the output.
    read = iter(per_file)
    out = open(args.output, "w", encoding="utf-8") if args.output else sys.stdout
    failed = codes = count = 0
    try:
        for path, error in listed:
            for page in [{"file": path, "error": error}] if error else next(read):
                out.write(json.dumps(page, ensure_ascii=False, separators=(",", ":")) + "\n")
                failed += "error" in page
                codes += len(page.get("results", ()))
                count += "error" not in page
    finally:
        if out is not sys.stdout:
            out.close()
    seconds = time.monotonic() - start
    if not args.quiet:
        print(f"talvbarcd.batch: {len(listed)} files, {count} pages, {codes} codes, {seconds:.2f} s, "
              f"{count / seconds if seconds else 0:.1f} pages/s", file=sys.stderr)
    return 2 if failed else 0 if codes else 1


if __name__ == "__main__":
    sys.exit(main())
