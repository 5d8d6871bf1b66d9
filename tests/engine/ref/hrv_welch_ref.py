#!/usr/bin/python3
"""LF and HF powers of heart-rate variability by Welch's method, reference for demod_hrv_test.

Reads the beat annotations of nsr2db record nsr001 (sample index at 128 Hz), builds the RR
series exactly as the test hands it to the demodulation pass (10 values per second, each the RR
interval in ms of the latest beat at or before it, 0 before the second beat; intervals outside
300..2000 ms are not taken, the previous one is held), and for every 5-minute window of the first
HOURS hours without a 0 value computes the Welch spectrum (Hann, 100-s segments, half overlap,
linear detrend per segment) and its power in LF 0.04-0.15 Hz and HF 0.15-0.40 Hz (ms^2).

Usage: hrv_welch_ref.py BEATS_CSV > hrv_welch_ref.csv
"""
import sys

import numpy as np
from scipy import signal

BEAT_RATE = 128
SERIES_RATE = 10
HOURS = 4
WINDOW_S = 300
LF = (0.04, 0.15)
HF = (0.15, 0.40)


def rr_series(beats, n):
    x = np.zeros(n)
    rr = 0.0
    for prev, cur in zip(beats[:-1], beats[1:]):
        interval = (cur - prev) * 1000.0 / BEAT_RATE
        if 300.0 <= interval <= 2000.0:
            rr = interval
        first = (cur * SERIES_RATE + BEAT_RATE - 1) // BEAT_RATE  # first value at or after the beat
        if first >= n:
            break
        x[first:] = rr
    return x


def band_power(f, p, band):
    df = f[1] - f[0]
    sel = (f >= band[0]) & (f < band[1])
    return float(np.sum(p[sel]) * df)


def main():
    beats = []
    with open(sys.argv[1]) as fh:
        next(fh)
        for line in fh:
            beats.append(int(line.split(",")[0]))
    n = HOURS * 3600 * SERIES_RATE
    x = rr_series(np.array(beats, dtype=np.int64), n)
    w = WINDOW_S * SERIES_RATE
    print("window,start_s,lf_ms2,hf_ms2")
    for k in range(n // w):
        seg = x[k * w:(k + 1) * w]
        if np.any(seg <= 200.0):
            continue
        f, p = signal.welch(seg, fs=SERIES_RATE, window="hann", nperseg=1000, noverlap=500,
                            detrend="linear", scaling="density")
        print(f"{k},{k * WINDOW_S},{band_power(f, p, LF):.4f},{band_power(f, p, HF):.4f}")


if __name__ == "__main__":
    main()
