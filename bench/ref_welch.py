#!/usr/bin/python3
"""Reference for bench_night: block-averaged periodograms of the same night with scipy.

Reads the page pool written by bench_night --pool_out, rebuilds the 8 Freq channels of the
8-hour night (960 pages of 30 s at 500 Hz, the pool played in a cycle) and computes, for every
5-s epoch, the Welch spectrum with the engine's blocks (5 blocks of 500 samples, zero-padded to
512 points, no overlap, block mean removed, symmetric Hann window) and the power of the same 8
bands. Prints the seconds the spectra and bands took (the night's samples are built before the
clock starts) and a check sum.
"""
import sys
import time

import numpy as np
from scipy import signal

RATE, PAGE_S, NIGHT_S, CHANNELS, POOL_PAGES = 500, 30, 8 * 3600, 16, 16
PAGE = RATE * PAGE_S
PAGES = NIGHT_S // PAGE_S
EPOCH = RATE * 5
BANDS = [(50, 400), (400, 800), (800, 1000), (1000, 1300), (1300, 1600), (1600, 2000), (2000, 2500), (2500, 3000)]


def main():
    pool = np.fromfile(sys.argv[1], dtype="<i2").reshape(POOL_PAGES, CHANNELS, PAGE)
    order = np.arange(PAGES) % POOL_PAGES
    step = RATE / 512
    window = signal.get_window("hann", 500, fftbins=False)
    nights = [pool[order, c, :].reshape(-1).astype(np.float64) * 0.1 for c in range(8)]  # calibrated
    t0 = time.perf_counter()
    total = 0.0
    for x in nights:
        epochs = x.reshape(-1, EPOCH)
        f, p = signal.welch(epochs, fs=RATE, window=window, nperseg=500, noverlap=0, nfft=512,
                            detrend="constant", scaling="spectrum", axis=-1)
        for lo, hi in BANDS:
            a, b = int(lo / (step * 100)), int(hi / (step * 100))
            total += float(p[:, max(a, 1):b + 1].sum())
    seconds = time.perf_counter() - t0
    print(f"scipy_welch_seconds {seconds:.4f}")
    print(f"scipy_band_sum {total:.6g}")


if __name__ == "__main__":
    main()
