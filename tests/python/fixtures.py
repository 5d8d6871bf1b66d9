"""Recordings for the Python tests: generated nights and damaged copies."""
import os
import subprocess

import vexalog

DATA = os.environ.get("VEXA_DATA_DIR", os.path.join(os.path.dirname(__file__), "../../../shared/data"))
# The command of the build the package comes from (build/release/python/vexalog -> build/release).
COMMAND = os.path.normpath(os.path.join(os.path.dirname(vexalog.__file__), "..", "..", "vexalog"))
NATIVE = os.environ.get("VEXA_NATIVE_DIR", os.path.join(os.path.dirname(__file__), "../../build/native"))


def synth_night(path, hours, seed):
    """A generated EDF+ night (EEG, ECG, respiration, pleth) written by vexasynth."""
    subprocess.run([os.path.join(NATIVE, "vexasynth"), "--out", path, "--hours", str(hours), "--seed", str(seed)],
                   check=True, capture_output=True)
    return path


def damaged_copy(src, dst, records=None, duration=None):
    """A copy of src whose header says it holds `records` data records of `duration` seconds."""
    with open(src, "rb") as f:
        b = bytearray(f.read())
    for offset, value in ((236, records), (244, duration)):
        if value is not None:
            b[offset:offset + 8] = str(value).ljust(8).encode()
    with open(dst, "wb") as f:
        f.write(b)
    return dst
