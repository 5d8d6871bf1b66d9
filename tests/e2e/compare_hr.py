#!/usr/bin/python3
"""Compares the heart-rate column of a trend CSV export with reference beats.

The reference is the beat-to-beat heart rate as a step function of time: from each beat to the
next it holds 60 / RR of the interval that ended at that beat (a rate is known once its beat has
happened). Intervals next to a beat that is not a normal one ("N", when the file gives symbols)
keep the previous rate, as for a normal-to-normal series. The reference of an epoch is the time
mean of that function over the epoch. Prints the agreement and exits 1 when fewer than
--min-fraction of the compared epochs lie within --tolerance bpm.

With --stages-truth (vexasynth truth CSV, rows "stage,<start s>,<length s>,<code>,Sleep stage X")
the Stage column of every epoch inside the score must show the letters X of its stage.

Beats: --beats-samples FILE RATE (CSV "sample,symbol", sample index at RATE Hz) or
--beats-truth FILE (vexasynth truth CSV, rows "beat,<seconds>").
"""
import argparse
import sys


def read_export(path):
    raw = open(path, "rb").read()
    if not raw.endswith(b"\r\n\0"):
        sys.exit(f"{path}: does not end with CR LF and one zero byte")
    lines = raw[:-1].decode("cp932").split("\r\n")[:-1]
    if lines[0] != "Vexalog Epoch Data" or not lines[2].startswith("Analysis Time(sec),"):
        sys.exit(f"{path}: not a trend export")
    epoch_seconds = float(lines[2].split(",")[1])
    # Every field of the heading and data rows is followed by a comma.
    rows = [line.split(",")[:-1] for line in lines[3:]]
    return epoch_seconds, rows[0], rows[1], rows[2:]


def read_beats(args):
    """(time in seconds, normal) per beat, in time order."""
    beats = []
    if args.beats_samples:
        path, rate = args.beats_samples[0], float(args.beats_samples[1])
        for line in open(path):
            parts = line.strip().split(",")
            if parts[0].isdigit():
                beats.append((int(parts[0]) / rate, len(parts) < 2 or parts[1] == "N"))
    else:
        for line in open(args.beats_truth):
            parts = line.strip().split(",")
            if parts[0] == "beat":
                beats.append((float(parts[1]), True))
    beats.sort()
    return beats


def reference_rates(beats, epoch_seconds, epochs, step=0.01):
    """Time mean per epoch of the held beat-to-beat rate; None before the first known rate."""
    changes = []  # (time, rate) from which a rate holds
    for (t0, n0), (t1, n1) in zip(beats, beats[1:]):
        if n0 and n1 and t1 > t0:
            changes.append((t1, 60.0 / (t1 - t0)))
    out = []
    k, rate = 0, None
    for e in range(epochs):
        total, count = 0.0, 0
        samples = int(round(epoch_seconds / step))
        for i in range(samples):
            t = (e * samples + i) * step
            while k < len(changes) and changes[k][0] <= t:
                rate = changes[k][1]
                k += 1
            if rate is not None:
                total += rate
                count += 1
        inside = (e + 1) * epoch_seconds <= beats[-1][0] if beats else False
        out.append(total / count if count == samples and inside else None)
    return out


def check_stages(path, epoch_seconds, row4, data):
    """Number of epochs whose Stage field differs from the truth's stage name."""
    stages = []
    for line in open(path):
        parts = line.strip().split(",")
        if parts[0] == "stage":
            stages.append((float(parts[1]), float(parts[2]), parts[4].replace("Sleep stage ", "")))
    if not stages:
        sys.exit(f"{path}: no stage rows")
    if "Stage" not in row4:
        sys.exit("the export has no Stage column")
    col = row4.index("Stage")
    wrong = checked = 0
    for e, row in enumerate(data):
        second = int(e * epoch_seconds)
        names = [n for start, length, n in stages if start <= second < start + length]
        if not names:
            continue
        checked += 1
        if row[col] != names[0]:
            wrong += 1
            if wrong <= 5:
                print(f"epoch {e + 1}: Stage {row[col]!r}, score {names[0]!r}")
    print(f"stages: {checked} epochs inside the score, {wrong} differ")
    return wrong if checked else 1


def main():
    p = argparse.ArgumentParser()
    p.add_argument("export")
    p.add_argument("--label", required=True, help="text of the trace's heading in row 4, e.g. [MLII]")
    p.add_argument("--heading", default="[Abs Mean]", help="column name in row 5")
    p.add_argument("--beats-samples", nargs=2, metavar=("FILE", "RATE"))
    p.add_argument("--beats-truth")
    p.add_argument("--stages-truth")
    p.add_argument("--tolerance", type=float, default=2.0)
    p.add_argument("--min-fraction", type=float, required=True)
    p.add_argument("--max-median", type=float, default=0.5, help="largest allowed median |diff|, bpm")
    args = p.parse_args()
    if not (args.beats_samples or args.beats_truth):
        sys.exit("no reference beats given")

    epoch_seconds, row4, row5, data = read_export(args.export)
    cols = [i for i in range(min(len(row4), len(row5))) if args.label in row4[i] and row5[i] == args.heading]
    if not cols:
        sys.exit(f"no column {args.heading} of a trace {args.label} in {row4} / {row5}")
    col = cols[0]
    reject_col = row4.index("Reject")
    ref = reference_rates(read_beats(args), epoch_seconds, len(data))

    diffs, rejected, zero = [], 0, 0
    for e, row in enumerate(data):
        if int(row[0]) != e + 1:
            sys.exit(f"row {e + 1} has epoch number {row[0]}")
        if ref[e] is None:
            continue
        if int(row[reject_col]) != 0:
            rejected += 1
            continue
        value = float(row[col])
        if value == 0:
            zero += 1
        diffs.append(abs(value - ref[e]))
    if not diffs:
        sys.exit("no epoch to compare")
    within = sum(d <= args.tolerance for d in diffs)
    fraction = within / len(diffs)
    diffs.sort()
    print(f"heart rate: {len(data)} epochs of {epoch_seconds:g} s, {len(diffs)} compared, {rejected} rejected, "
          f"{zero} zero; within {args.tolerance:g} bpm: {within} ({100 * fraction:.1f} %); "
          f"median |diff| {diffs[len(diffs) // 2]:.2f} bpm, largest {diffs[-1]:.2f} bpm")
    median = diffs[len(diffs) // 2]
    if args.stages_truth and check_stages(args.stages_truth, epoch_seconds, row4, data):
        print("FAIL: the Stage column does not follow the sleep score")
        return 1
    if fraction < args.min_fraction:
        print(f"FAIL: agreement {fraction:.3f} below {args.min_fraction}")
        return 1
    if median > args.max_median:
        print(f"FAIL: median |diff| {median:.2f} bpm above {args.max_median}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
