#!/usr/bin/python3
"""Compares the files one recording's run left in two folders: the native command's and the Win32
host's. Result files and exports must be equal byte for byte, with these named exceptions:
- respiration sample files (.TNDRSPk): item 11 is the local date and time the file was written;
- pulse CSV exports: the "Data File" line names the trend file's full path (only its name is compared);
- a CSV value that differs is accepted when it is within 1e-6 relative (or one unit of the printed
  last digit, for a last-bit difference of the two C libraries' math); every such field is listed by
  file, heading and epoch.
Usage: identity_compare.py NATIVE_DIR HOST_RESULT_DIR HOST_CSV_DIR STEM
"""
import os
import struct
import sys

TOLERANCE = 1e-6


def item_entries(data):
    """(entries, sample bytes) of an item file; entries as (item, element, kind, value, text)."""
    if data[:8] != b"VXLITEM1":
        raise ValueError("not an item file")
    count, samples = struct.unpack_from("<ii", data, 12)
    pos, entries = 24, []
    for _ in range(count):
        item, element, kind, value = struct.unpack_from("<iiii", data, pos)
        pos += 16
        text = b""
        if kind == 1:
            text = data[pos:pos + value]
            pos += value
        entries.append((item, element, kind, value, text))
    return entries, data[pos:]


def compare_items(a, b):
    ea, sa = item_entries(a)
    eb, sb = item_entries(b)
    if a[:24] != b[:24]:
        return "headers differ"
    if len(ea) != len(eb):
        return "entry counts differ"
    for x, y in zip(ea, eb):
        if x[0] == 11:  # date and time of writing
            if x[:3] != y[:3]:
                return "entry order differs at item 11"
            continue
        if x != y:
            return "item %d element %d differs: %r vs %r" % (x[0], x[1], x[3:], y[3:])
    return None if sa == sb else "sample blocks differ"


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def last_digit_unit(text):
    t = text.strip()
    return 10.0 ** -(len(t) - t.index(".") - 1) if "." in t else 1.0


def compare_csv(name, a, b, notes):
    la = a.split(b"\r\n")
    lb = b.split(b"\r\n")
    if len(la) != len(lb):
        return "%d lines vs %d" % (len(la), len(lb))
    headings = []
    for n, (x, y) in enumerate(zip(la, lb)):
        if x.startswith(b"Data File,") and y.startswith(b"Data File,"):
            x = b"Data File," + os.path.basename(x[10:].replace(b"\\", b"/"))
            y = b"Data File," + os.path.basename(y[10:].replace(b"\\", b"/"))
        if n == 4 and name.endswith("-TREND.CSV"):
            headings = x.decode("latin-1").split(",")
        if x == y:
            continue
        fa, fb = x.decode("latin-1").split(","), y.decode("latin-1").split(",")
        if len(fa) != len(fb):
            return "line %d: %d fields vs %d" % (n + 1, len(fa), len(fb))
        for i, (p, q) in enumerate(zip(fa, fb)):
            if p == q:
                continue
            u, v = number(p), number(q)
            if u is None or v is None:
                return "line %d field %d: %r vs %r" % (n + 1, i + 1, p, q)
            close = abs(u - v) <= TOLERANCE * max(abs(u), abs(v)) or abs(u - v) <= last_digit_unit(p) * 1.0001
            if not close:
                return "line %d field %d: %s vs %s" % (n + 1, i + 1, p, q)
            field = headings[i] if i < len(headings) else "field %d" % (i + 1)
            notes.append("%s line %d %s: %s vs %s" % (name, n + 1, field, p, q))
    return None


def main():
    native, host_results, host_csv, stem = sys.argv[1:5]
    host = {}
    for folder in (host_results, host_csv):
        for f in os.listdir(folder):
            if f.startswith(stem) and (f[len(stem):len(stem) + 1] in (".", "-")) and not f.lower().endswith(".edf"):
                host[f] = os.path.join(folder, f)
    mine = {f for f in os.listdir(native) if f.startswith(stem) and not f.endswith("-TIDY.csv")}
    failures, notes = [], []
    if set(host) != mine:
        failures.append("file sets differ: host %s, native %s" % (sorted(host), sorted(mine)))
    for f in sorted(set(host) & mine):
        a = open(os.path.join(native, f), "rb").read()
        b = open(host[f], "rb").read()
        if a == b:
            print("same bytes: %s (%d)" % (f, len(a)))
            continue
        ext = f.rsplit(".", 1)[-1].upper()
        if ext.startswith("TNDRSP") and not ext.startswith("TNDRSPPK"):
            problem = compare_items(a, b)
            if problem is None:
                print("same but the time of writing: %s" % f)
        elif ext == "CSV":
            problem = compare_csv(f, a, b, notes)
            if problem is None:
                print("same CSV but the named fields: %s" % f)
        else:
            problem = "binary files differ"
        if problem:
            failures.append("%s: %s" % (f, problem))
    for n in notes:
        print("within tolerance: " + n)
    for f in failures:
        print("DIFFERENT: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
