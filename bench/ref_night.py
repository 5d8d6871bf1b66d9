#!/usr/bin/python3
"""scipy reference of the benchmark night: the engine's work, done as a scipy user would.

    ref_night.py POOL WORK

POOL is the page pool written by bench_night_once --pool_out; WORK is off, filtered or freq,
as for bench_night_once. The night's int16 traces (960 pages of 30 s at 500 Hz, the pool played
in a cycle; Freq traces on channels 0..7, Amp traces on channels 8..15) are built before the clock
starts; everything the engine computes from them is inside it:

- filtered: on every trace a first-order Butterworth high-pass at 0.5 Hz, the result rounded to
  int16 (nearest, halves away from zero, saturated), then a second-order Butterworth low-pass at
  30 Hz, rounded again (the engine filters page by page with the state carried over: the same
  arithmetic as one pass over the night).
- Freq traces: for every 5-s epoch the Welch spectrum with the engine's blocks (5 blocks of 500
  samples, zero-padded to 512 points, no overlap, block mean removed, symmetric Hann window), its
  power from 1 to 30 Hz, mean and 80 % edge frequency, and the power of the 8 bands.
- Amp traces: |x| (-32768 as 32767), the envelope (first-order Butterworth low-pass at 0.318 Hz,
  rounded to int16), and per epoch mean, mean of |x|, minimum, maximum and the integer mean of
  the envelope.

Prints the seconds and a check sum of the results.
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
F_MIN, F_MAX, EDGE = 100, 3000, 0.80
ENVELOPE_HZ = 318 * 0.001


def to_int16(y):
    y = np.clip(y, -32768.0, 32767.0)
    return np.trunc(y + np.copysign(0.5, y)).astype(np.int16)


def band_filter(x, hp, lp):
    y = to_int16(signal.lfilter(hp[0], hp[1], x.astype(np.float64)))
    return to_int16(signal.lfilter(lp[0], lp[1], y.astype(np.float64)))


def freq_trace(x, window, step):
    f, p = signal.welch(x.astype(np.float64).reshape(-1, EPOCH), fs=RATE, window=window, nperseg=500,
                        noverlap=0, nfft=512, detrend="constant", scaling="spectrum", axis=-1)
    lo, hi = int(F_MIN / (step * 100)), int(F_MAX / (step * 100))
    part, fr = p[:, lo:hi + 1], f[lo:hi + 1]
    power = part.sum(axis=1)
    mean = (part * fr).sum(axis=1) / power
    edge = fr[np.argmax(np.cumsum(part, axis=1) >= EDGE * power[:, None], axis=1)]
    total = float(power.sum() + mean.sum() + edge.sum())
    for blo, bhi in BANDS:
        a, b = int(blo / (step * 100)), int(bhi / (step * 100))
        total += float(p[:, max(a, 1):b + 1].sum())
    return total


def amp_trace(x, env):
    a = np.abs(x.astype(np.int32))
    a[a > 32767] = 32767
    e = to_int16(signal.lfilter(env[0], env[1], a.astype(np.float64))).reshape(-1, EPOCH)
    f = x.reshape(-1, EPOCH).astype(np.int64)
    total = f.sum(axis=1) / EPOCH + np.abs(f).sum(axis=1) / EPOCH + f.min(axis=1) + f.max(axis=1)
    total = total + e.astype(np.int64).sum(axis=1) // EPOCH
    return float(total.sum())


def main():
    work = sys.argv[2]
    pool = np.fromfile(sys.argv[1], dtype="<i2").reshape(POOL_PAGES, CHANNELS, PAGE)
    order = np.arange(PAGES) % POOL_PAGES
    channels = range(8) if work == "freq" else range(16)
    nights = {c: np.ascontiguousarray(pool[order, c, :].reshape(-1)) for c in channels}
    step = RATE / 512
    window = signal.get_window("hann", 500, fftbins=False)
    hp = signal.butter(1, 0.5, "highpass", fs=RATE)
    lp = signal.butter(2, 30.0, "lowpass", fs=RATE)
    env = signal.butter(1, ENVELOPE_HZ, "lowpass", fs=RATE)
    t0 = time.perf_counter()
    total = 0.0
    for c, x in nights.items():
        if work == "filtered":
            x = band_filter(x, hp, lp)
        total += freq_trace(x, window, step) if c < 8 else amp_trace(x, env)
    seconds = time.perf_counter() - t0
    print(f"seconds {seconds:.4f}")
    print(f"check_sum {total:.6g}")


if __name__ == "__main__":
    main()
