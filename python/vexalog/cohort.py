"""Many recordings at once on a Dask cluster: one task per recording.

    python3 -m vexalog.cohort LIST_OR_DIR --out DIR [--scheduler ADDRESS] [--workers N]
                              [--traces PRESET] [--settings DIR|INI]

LIST_OR_DIR is a folder (every *.edf file in it) or a text file naming one recording per line
(relative names are taken from the list's folder; blank lines and lines starting with # are
skipped). Each recording gets a folder OUT/NAME (NAME: the file name without its extension) with
its result files, the native CSV exports and its tidy table; OUT/cohort-tidy.csv is the tidy table
of every completed recording with a first column `recording`; OUT/cohort-failures.csv lists the
recordings that failed with their messages.

A recording's outputs are complete when OUT/NAME/vexalog-complete.json exists, it is written last,
after every other file, and it still matches: the same recording (path, size, modification time),
the same options, and every file it lists present with the size it lists. A run skips complete
recordings and analyses the others again.
"""
import argparse
import csv
import io
import json
import os
import sys

from vexalog import COLUMNS

MARKER = "vexalog-complete.json"
COMBINED = "cohort-tidy.csv"
FAILURES = "cohort-failures.csv"


class CohortResult:
    """What a run did: names of the recordings analysed and skipped, failures as (recording,
    message) pairs, and the combined table's path (None when no recording is complete)."""

    def __init__(self, analysed, skipped, failed, table):
        self.analysed, self.skipped, self.failed, self.table = analysed, skipped, failed, table

    def __repr__(self):
        return (f"CohortResult(analysed={len(self.analysed)}, skipped={len(self.skipped)}, "
                f"failed={len(self.failed)}, table={self.table!r})")


def recordings(list_or_dir):
    """The recordings a folder or a list file names, as absolute paths in a fixed order."""
    if os.path.isdir(list_or_dir):
        names = sorted(n for n in os.listdir(list_or_dir) if n.lower().endswith(".edf"))
        return [os.path.abspath(os.path.join(list_or_dir, n)) for n in names]
    base = os.path.dirname(os.path.abspath(list_or_dir))
    with open(list_or_dir, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    return [os.path.abspath(os.path.join(base, line)) for line in lines if line and not line.startswith("#")]


def _name(path):
    # The engine names a recording's outputs by its file name without the extension.
    return os.path.splitext(os.path.basename(path))[0]


def _identity(recording, options):
    st = os.stat(recording)
    return {"recording": os.path.abspath(recording), "size": st.st_size, "mtime_ns": st.st_mtime_ns,
            "options": options}


def _complete(dest, recording, options):
    """True when dest holds a marker that matches this recording and these options, and every
    file the marker lists is there with its size."""
    try:
        with open(os.path.join(dest, MARKER), encoding="utf-8") as f:
            marker = json.load(f)
        if any(marker.get(k) != v for k, v in _identity(recording, options).items()):
            return False
        files = marker["files"]
        return bool(files) and all(os.path.getsize(os.path.join(dest, n)) == size for n, size in files.items())
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return False


def _tidy_file(dest, name):
    return os.path.join(dest, name + "-TIDY.csv")


def _analyse_one(recording, dest, options):
    """The task of one recording, run on a worker. Returns ("ok", epochs) or ("failed", message):
    an engine error is this recording's failure, not the worker's."""
    from vexalog import _vexalog
    name = os.path.basename(dest)
    os.makedirs(dest, exist_ok=True)
    marker = os.path.join(dest, MARKER)
    if os.path.exists(marker):
        os.remove(marker)
    try:
        r = _vexalog.analyse(recording, settings=options["settings"], traces=options["traces"],
                             out_dir=dest, format="both", write_files=True)
    except _vexalog.Error as e:
        return ("failed", str(e))
    tidy = _tidy_file(dest, name)
    written = [os.path.abspath(w) for w in r["written"]]
    if os.path.abspath(tidy) not in written:
        return ("failed", f"the analysis wrote no tidy table {os.path.basename(tidy)}")
    files = {os.path.relpath(w, dest): os.path.getsize(w) for w in written}
    info = dict(_identity(recording, options), epochs=r["epochs"], files=files)
    tmp = marker + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(info, f, indent=1)
    os.replace(tmp, marker)
    return ("ok", r["epochs"])


def _write_atomic(path, write):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        write(f)
    os.replace(tmp, path)


class _CombinedTable:
    """The combined tidy table, written to a temporary file as recordings complete (in the
    order of the list) and put in place at the end: each recording's lines behind a first
    column with its name."""

    def __init__(self, path):
        self.path, self.tmp = path, path + ".tmp"
        self.header = ",".join(COLUMNS).encode()
        self.out = open(self.tmp, "wb")
        self.out.write(b"recording," + self.header + b"\n")

    def add(self, name, tidy):
        buf = io.StringIO()
        csv.writer(buf, lineterminator="").writerow([name])
        prefix = buf.getvalue().encode() + b","
        with open(tidy, "rb") as f:
            data = f.read()
        first, _, body = data.partition(b"\n")
        if first.rstrip(b"\r") != self.header:
            raise ValueError(f"{tidy}: unexpected heading {first[:200]!r}")
        body = body.rstrip(b"\n")
        if body:
            self.out.write(prefix + body.replace(b"\n", b"\n" + prefix) + b"\n")

    def close(self, keep):
        self.out.close()
        if keep:
            os.replace(self.tmp, self.path)
        else:
            os.remove(self.tmp)
            if os.path.exists(self.path):
                os.remove(self.path)


def _start_client(scheduler, workers):
    from distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler), None
    # One single-threaded worker process per core: one engine run per process at a time. The
    # HTTP server takes a free port (several clusters may run on one machine).
    cluster = LocalCluster(n_workers=workers or len(os.sched_getaffinity(0)) or 1, threads_per_worker=1, processes=True,
                           dashboard_address=":0")
    return Client(cluster), cluster


def run(paths, out, client=None, *, traces=None, settings=None, scheduler=None, workers=None,
        progress=True):
    """Analyses every recording of paths (a list of files, or a folder / list file as for the
    command) into out, one Dask task per recording, on client (None: a client of the scheduler
    at the address scheduler, or else a LocalCluster of `workers` processes, one per core by
    default). Recordings whose outputs are complete are skipped; a recording that fails is
    listed in the result and in out/cohort-failures.csv while the others complete."""
    if isinstance(paths, (str, os.PathLike)):
        paths = recordings(os.fspath(paths))
    paths = [os.path.abspath(os.fspath(p)) for p in paths]
    names = [_name(p) for p in paths]
    dupes = sorted({n for n in names if names.count(n) > 1})
    if dupes:
        raise ValueError("recordings with the same name would share an output folder: " + ", ".join(dupes))
    out = os.path.abspath(os.fspath(out))
    os.makedirs(out, exist_ok=True)
    if traces is None:  # as the command: the demo traces, or with settings their own traces
        traces = "" if settings else "demo"
    options = {"traces": traces, "settings": os.path.abspath(os.fspath(settings)) if settings else ""}

    # Each recording's outcome: "ok" (analysed now), "skipped" (complete before), or a failure.
    outcome = [None] * len(paths)
    todo = []
    for i, (path, name) in enumerate(zip(paths, names)):
        dest = os.path.join(out, name)
        if not os.path.isfile(path):
            outcome[i] = ("failed", "no such recording")
        elif _complete(dest, path, options):
            outcome[i] = ("skipped", None)
        else:
            todo.append(i)

    table = _CombinedTable(os.path.join(out, COMBINED))
    written = 0  # recordings up to here are settled and in the table when complete

    def write_settled():
        nonlocal written
        while written < len(paths) and outcome[written] is not None:
            if outcome[written][0] in ("ok", "skipped"):
                n = names[written]
                table.add(n, _tidy_file(os.path.join(out, n), n))
            written += 1

    try:
        write_settled()
        if todo:
            _run_tasks(client, scheduler, workers, progress, todo, paths, names, out, options, outcome,
                       write_settled)
        write_settled()
    except BaseException:
        table.close(keep=False)
        raise
    analysed = [n for n, o in zip(names, outcome) if o[0] == "ok"]
    skipped = [n for n, o in zip(names, outcome) if o[0] == "skipped"]
    failed = [(p, o[1]) for p, o in zip(paths, outcome) if o[0] == "failed"]
    table.close(keep=bool(analysed or skipped))

    failures = os.path.join(out, FAILURES)
    if failed:
        _write_atomic(failures, lambda f: csv.writer(f, lineterminator="\n").writerows(
            [("recording", "message")] + failed))
    elif os.path.exists(failures):
        os.remove(failures)
    return CohortResult(analysed, skipped, failed, table.path if (analysed or skipped) else None)


def _run_tasks(client, scheduler, workers, progress, todo, paths, names, out, options, outcome, on_settled):
    """One task per recording of todo (indices into paths); fills outcome as tasks finish and
    calls on_settled after each."""
    import threading
    from distributed import as_completed
    from distributed.diagnostics.progressbar import progress as progress_bar

    own_client, own_cluster = None, None
    if client is None:
        own_client, own_cluster = _start_client(scheduler, workers)
        client = own_client
    try:
        bar = None
        futures = client.map(_analyse_one, [paths[i] for i in todo], [os.path.join(out, names[i]) for i in todo],
                             [options] * len(todo), pure=False)
        index = {f.key: i for f, i in zip(futures, todo)}
        if progress:
            # Dask's text progress bar waits for the tasks itself: it runs beside the loop below,
            # which copies finished recordings into the combined table meanwhile.
            bar = threading.Thread(target=progress_bar, args=(futures,), daemon=True)
            bar.start()
        for f in as_completed(futures):
            i = index[f.key]
            if f.status == "error":  # the task itself broke, e.g. its worker died
                e = f.exception()
                outcome[i] = ("failed", f"{type(e).__name__}: {e}")
            else:
                outcome[i] = f.result()
            f.release()
            on_settled()
        if bar is not None:
            bar.join()
            print()
    finally:
        if own_client is not None:
            own_client.close()
        if own_cluster is not None:
            own_cluster.close()


def main(argv=None):
    p = argparse.ArgumentParser(prog="vexalog cohort",
                                description="Analyses many recordings on a Dask cluster, one task per recording.")
    p.add_argument("list_or_dir", metavar="LIST_OR_DIR",
                   help="a folder of EDF recordings, or a text file naming one recording per line")
    p.add_argument("--out", required=True, metavar="DIR", help="where the outputs go")
    p.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler (default: a local cluster)")
    p.add_argument("--workers", type=int, metavar="N", help="worker processes of the local cluster (default: one per core)")
    p.add_argument("--traces", metavar="PRESET",
                   help="trace preset: demo, hr, eeg or none (default: demo, or the settings' own traces)")
    p.add_argument("--settings", metavar="DIR|INI", help="a folder with KVEXALOGX.INI, or the INI file")
    p.add_argument("--no-progress", action="store_true", help="no progress bar")
    a = p.parse_args(argv)
    if a.scheduler and a.workers:
        p.error("--workers sets the size of the local cluster; with --scheduler start the workers yourself")
    if a.workers is not None and a.workers < 1:
        p.error("--workers must be at least 1")
    if not os.path.exists(a.list_or_dir):
        p.error(f"{a.list_or_dir}: no such folder or list file")
    paths = recordings(a.list_or_dir)
    if not paths:
        p.error(f"{a.list_or_dir}: names no recordings")
    try:
        r = run(paths, a.out, traces=a.traces, settings=a.settings, scheduler=a.scheduler, workers=a.workers,
                progress=not a.no_progress)
    except ValueError as e:
        p.error(str(e))
    print(f"{len(paths)} recordings: {len(r.analysed)} analysed, {len(r.skipped)} skipped (complete), "
          f"{len(r.failed)} failed")
    if r.table:
        print(f"combined tidy table: {r.table}")
    for path, message in r.failed:
        print(f"failed: {path}: {message}", file=sys.stderr)
    return 1 if r.failed else 0


if __name__ == "__main__":
    # Run as the module vexalog.cohort, not as __main__, so that the workers find the task function.
    from vexalog import cohort as _cohort
    sys.exit(_cohort.main())
