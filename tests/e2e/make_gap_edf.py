#!/usr/bin/python3
"""Writes a 300-s EDF+D recording with a gap: two EEG channels at 100 Hz, records of 1 s from 0 to
120 s and from 180 s to 300 s (no samples from 120 to 180 s). Channel "EEG C3-M2" is a 10-Hz sine
whose amplitude tells the minute it belongs to: 20 uV in minute 0, 40 in minute 1, ... 100 in
minute 4, so a sample played at the wrong time shows the wrong amplitude. The first channel,
"EEG O2-M1", keeps 50 uV throughout (a preset that takes the first EEG channel analyses it). Annotations: the stages W from 0
and 2 from 210 s, and a scored event "Lights on" at 200 s.

usage: make_gap_edf.py OUT.edf
"""
import math
import struct
import sys

RATE, PHYS, DIG = 100, 500.0, 32767
SPANS = [(0, 120), (180, 300)]
ANNOTATIONS = [(0.0, 210.0, "Sleep stage W"), (210.0, 90.0, "Sleep stage 2"), (200.0, None, "Lights on")]
TAL_BYTES = 120  # room in each record's annotation signal


def amplitude(t):
    return 20.0 * (1 + int(t // 60))


def field(text, width):
    return text.encode("ascii").ljust(width)[:width]


def main(out):
    starts = [s for a, b in SPANS for s in range(a, b)]
    labels = ["EEG O2-M1", "EEG C3-M2", "EDF Annotations"]
    spr = [RATE, RATE, TAL_BYTES // 2]
    ns = len(labels)
    head = b"".join([
        field("0", 8), field("X X X X", 80), field("Startdate 01-JAN-2024 X X X", 80),
        field("01.01.24", 8), field("22.00.00", 8), field(str(256 * (ns + 1)), 8), field("EDF+D", 44),
        field(str(len(starts)), 8), field("1", 8), field(str(ns), 4)])
    sig = b"".join([
        b"".join(field(l, 16) for l in labels),
        b"".join(field("", 80) for _ in labels),
        2 * field("uV", 8) + field("", 8),
        2 * field(str(-PHYS), 8) + field("-1", 8),
        2 * field(str(PHYS), 8) + field("1", 8),
        2 * field(str(-DIG), 8) + field("-32768", 8),
        2 * field(str(DIG), 8) + field("32767", 8),
        b"".join(field("", 80) for _ in labels),
        b"".join(field(str(n), 8) for n in spr),
        b"".join(field("", 32) for _ in labels)])
    with open(out, "wb") as f:
        f.write(head + sig)
        for r, t0 in enumerate(starts):
            samples = []
            for amp in (lambda t: 50.0, amplitude):
                for k in range(RATE):
                    t = t0 + k / RATE
                    samples.append(int(round(amp(t) * math.sin(2 * math.pi * 10 * t) / PHYS * DIG)))
            tal = f"+{t0}\x14\x14\0".encode()
            if r == 0:
                for onset, duration, text in ANNOTATIONS:
                    d = f"\x15{duration:g}" if duration is not None else ""
                    tal += f"+{onset:g}{d}\x14{text}\x14\0".encode()
            assert len(tal) <= TAL_BYTES
            f.write(struct.pack(f"<{2 * RATE}h", *samples) + tal.ljust(TAL_BYTES, b"\0"))


if __name__ == "__main__":
    main(sys.argv[1])
