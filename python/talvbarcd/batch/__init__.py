"""Reading many files on a Dask distributed cluster.

    >>> from talvbarcd.batch import read_files
    >>> pages = read_files(["a.png", "b.tif"], symbologies="ean13,code128")

Each task reads a batch of files in a worker process; the results come back
in input order as one dict per page, with the keys and values of the
objects ``talvread --json`` prints.  From the shell::

    python3 -m talvbarcd.batch FOLDER                      # local cluster
    python3 -m talvbarcd.batch --scheduler tcp://host:8786 FOLDER
"""

from __future__ import annotations

import json
import math
import os
import sys
from typing import Any, Callable, Iterable, Sequence

from .. import _core
from .._errors import ParameterError
from .._params import make_read_options

__all__ = ["read_files", "read_files_per_file", "read_batch", "local_client", "progress_bar", "without_timings"]


def read_batch(paths: Sequence[str], options: dict[str, Any]) -> list[list[dict[str, Any]]]:
    """Reads files in this process: for each file the list of its page dicts.

    This is the task every worker runs.  A file that cannot be read gives
    its error dict (``{"file": ..., "error": ...}``, with ``page`` when the
    error is tied to one), never an exception.
    """
    wanted = make_read_options(**options)
    out = []
    for path in paths:
        try:
            text = _core.file_json(path, wanted)
            out.append([json.loads(line) for line in text.splitlines() if line])
        except Exception as error:  # a file's failure stays in its own line
            out.append([{"file": path, "error": f"{type(error).__name__}: {error}"}])
    return out


def local_client(workers: int | None = None, **cluster_options: Any) -> Any:
    """A Client of a new LocalCluster of single-threaded worker processes.

    The library's calls do not overlap within a process, so workers are
    processes with one thread each.  Close the client and its cluster with
    ``client.close(); client.cluster.close()``.  The workers are started
    with the multiprocessing "spawn" method, so a script that makes one must
    do it under ``if __name__ == "__main__":``.
    """
    import logging

    import dask
    from distributed import Client, LocalCluster

    options = {"n_workers": workers or os.cpu_count() or 1, "threads_per_worker": 1, "processes": True,
               "dashboard_address": ":0", "silence_logs": logging.ERROR}
    options.update(cluster_options)
    # The workers' sampling profiler feeds only the dashboard and costs a
    # tenth of the throughput; the workers take the config they start with.
    with dask.config.set({"distributed.worker.profile.enabled": False}):
        return Client(LocalCluster(**options))


def _batch_size(files: int, threads: int) -> int:
    # Several batches per worker thread balance uneven files; a cap keeps a
    # lost worker's share small.
    return max(1, min(32, math.ceil(files / (4 * max(1, threads)))))


def read_files(paths: Iterable[str | os.PathLike[str]], client: Any = None, *, batch_size: int | None = None,
               progress: Callable[[int, int], None] | None = None, **read_options: Any) -> list[dict[str, Any]]:
    """Reads image files on a Dask cluster; one dict per page, in input order.

    paths
        the image files (str or os.PathLike); each dict's ``file`` is the
        path as given.
    client
        a ``distributed.Client``; default: the current default client, or a
        new local cluster of worker processes (one per core) that is closed
        again at the end.
    batch_size
        files per task (default: a few tasks per worker thread, at most 32
        files each).
    progress
        called as ``progress(files_done, files_total)`` while batches finish.
    read_options
        the options of talvbarcd.read() (``symbologies``, ``orientation``,
        ``bar_colour``, ``region``, ``max_results`` and the PARAMETERS),
        checked here before anything is sent.

    Each dict has the keys and values ``talvread --json`` prints for the
    page: ``file``, ``page``, ``width``, ``height``, ``code``, ``calls`` and
    ``results`` (each with ``symbology``, ``name``, ``text``, ``check``,
    ``confidence``, ``angle``, ``white_bars``, ``corners``); the
    ``elapsed_ms`` timings differ from run to run.  A file that cannot be
    read gives ``{"file": ..., "error": ...}`` in its place and the others
    are read all the same.  A task whose worker dies is run again by the
    scheduler; one that keeps killing workers is reported as an error for
    its files.
    """
    per_file = read_files_per_file(paths, client, batch_size=batch_size, progress=progress, **read_options)
    return [page for pages in per_file for page in pages]


def read_files_per_file(paths: Iterable[str | os.PathLike[str]], client: Any = None, *,
                        batch_size: int | None = None, progress: Callable[[int, int], None] | None = None,
                        **read_options: Any) -> list[list[dict[str, Any]]]:
    """As read_files, but a list of page dicts for each file in input order."""
    files = [os.fspath(p) for p in paths]
    files = [p if isinstance(p, str) else os.fsdecode(p) for p in files]
    make_read_options(**read_options)  # a bad option fails here, not in every task
    if batch_size is not None and (isinstance(batch_size, bool) or not isinstance(batch_size, int)
                                   or batch_size < 1):
        raise ParameterError(f"batch_size takes a number of files from 1, not {batch_size!r}")
    if not files:
        return []
    own = None
    if client is None:
        from distributed import default_client
        try:
            client = default_client()
        except ValueError:
            client = own = local_client()
    try:
        size = batch_size or _batch_size(len(files), sum(client.nthreads().values()))
        batches = [files[i:i + size] for i in range(0, len(files), size)]
        futures = client.map(read_batch, batches, options=read_options, pure=False)
        if progress is not None:
            from distributed import as_completed
            done = 0
            progress(0, len(files))
            index = {f.key: i for i, f in enumerate(futures)}
            for future in as_completed(futures):
                done += len(batches[index[future.key]])
                progress(done, len(files))
        per_file = []
        for batch, future in zip(batches, futures):
            try:
                per_file.extend(future.result())
            except Exception as error:  # the task failed as a whole
                per_file.extend([{"file": p, "error": f"task failed: {type(error).__name__}: {error}"}]
                                for p in batch)
        return per_file
    finally:
        if own is not None:
            cluster = own.cluster
            own.close()
            cluster.close()


def without_timings(value: Any) -> Any:
    """The page dicts (or lists of them) with their ``elapsed_ms`` timings left
    out, for comparing one run with another."""
    if isinstance(value, dict):
        return {k: without_timings(v) for k, v in value.items() if k != "elapsed_ms"}
    if isinstance(value, list):
        return [without_timings(v) for v in value]
    return value


def progress_bar(stream: Any = sys.stderr, width: int = 40) -> Callable[[int, int], None]:
    """A progress callback for read_files that draws a bar on a terminal."""
    def draw(done: int, total: int) -> None:
        filled = done * width // total if total else width
        stream.write(f"\r[{'=' * filled}{' ' * (width - filled)}] {done}/{total}")
        if done >= total:
            stream.write("\r\033[K")
        stream.flush()
    return draw
