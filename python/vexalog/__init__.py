"""Vexalog trend analysis from Python.

    import vexalog
    table = vexalog.analyse("night.edf")           # pandas.DataFrame, one row per epoch and value

    import vexalog.cohort
    vexalog.cohort.run(["a.edf", "b.edf"], "out")   # many recordings on a Dask cluster
"""
import importlib
import os

import pandas

from ._vexalog import Error

__all__ = ["analyse", "Error", "COLUMNS", "cohort"]

# The columns of the tidy table, in order.
COLUMNS = ("epoch", "start_s", "clock", "stage", "trace", "channel", "quantity", "unit", "value", "rejected")


def _path(p):
    return "" if p is None else os.fspath(p)


def _frame(columns):
    return pandas.DataFrame({name: columns[name] for name in COLUMNS}, columns=list(COLUMNS))


def analyse(path, settings=None, hypnogram=None, traces="demo"):
    """Analyses one recording (EDF/EDF+) as the plug-in does and returns its tidy table.

    settings: a folder holding KVEXALOGX.INI, or the INI file itself (None: the defaults).
    hypnogram: an EDF+ file with the sleep stages (None: the recording's own annotations).
    traces: the trace preset ("demo", "hr", "eeg", "none"), or "" for the settings file's own traces.
    No files are written. Raises vexalog.Error with the reader's or the run's message.
    """
    from . import _vexalog
    r = _vexalog.analyse(_path(path), settings=_path(settings), hypnogram=_path(hypnogram),
                         traces=traces, write_files=False, format="tidy")
    return _frame(r["columns"])


def __getattr__(name):
    # vexalog.cohort loads on first use: it pulls in dask.distributed, which a single analysis does
    # not need (and `python3 -m vexalog.cohort` must not find it loaded already).
    if name == "cohort":
        return importlib.import_module(".cohort", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
