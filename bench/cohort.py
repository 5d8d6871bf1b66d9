"""Cohort throughput: generated 8-hour nights through vexalog.cohort.run on LocalClusters of 1, 2,
4 and all cores, beside the single-process time of one night (the same call the task makes, no
Dask). Run by bench/cohort; arguments: VEXASYNTH WORKDIR."""
import os
import shutil
import statistics
import subprocess
import sys
import time

from distributed import Client, LocalCluster, get_task_stream

import vexalog.cohort
from vexalog import _vexalog


def main():
    # The worker processes start by importing this file: the work is under the main guard.
    synth, work = sys.argv[1], sys.argv[2]
    hours = float(os.environ.get("BENCH_HOURS", "8"))
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    waves = int(os.environ.get("BENCH_WAVES", "6"))  # nights per worker in each cohort run: a cohort keeps every worker busy for several nights
    cores = len(os.sched_getaffinity(0))  # the cores this process may run on (taskset, cgroups)
    counts = sorted({c for c in (1, 2, 4, cores) if c <= cores})

    # A few distinct nights; the cohort's recordings are links to them (each task still reads and
    # analyses a whole night).
    distinct = []
    for seed in range(1, 5):
        p = os.path.join(work, f"night{seed}.edf")
        subprocess.run([synth, "--out", p, "--hours", str(hours), "--seed", str(seed)], check=True,
                       stdout=subprocess.DEVNULL)
        distinct.append(p)
    print(f"{len(distinct)} generated nights of {hours:g} h, {os.path.getsize(distinct[0]) / 1e6:.0f} MB each")

    def cohort_of(n):
        d = os.path.join(work, f"cohort{n}")
        if not os.path.isdir(d):
            os.makedirs(d)
            for i in range(n):
                os.symlink(distinct[i % len(distinct)], os.path.join(d, f"rec{i:03d}.edf"))
        return d

    def single_night(i):
        out = os.path.join(work, "single")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        t = time.perf_counter()
        _vexalog.analyse(distinct[i % len(distinct)], out_dir=out, format="both", write_files=True)
        return time.perf_counter() - t

    def cohort_run(workers):
        n = workers * waves
        inp, out = cohort_of(n), os.path.join(work, "out")
        shutil.rmtree(out, ignore_errors=True)
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
                Client(cluster) as client:
            client.wait_for_workers(workers)
            with get_task_stream(client) as stream:
                t = time.perf_counter()
                r = vexalog.cohort.run(inp, out, client=client, progress=False)
                dt = time.perf_counter() - t
        if r.failed or len(r.analysed) != n:
            sys.exit(f"cohort run failed: {r.failed}")
        # How long one night took inside a worker: against the single-process time it tells the
        # machine's contention apart from the cohort's own overhead.
        tasks = [sum(x["stop"] - x["start"] for x in t["startstops"] if x["action"] == "compute")
                 for t in stream.data]
        return n, dt, statistics.median(tasks)

    single, per_count = [], {c: [] for c in counts}
    for r in range(rounds):
        single.append(single_night(r))
        for c in counts:
            per_count[c].append(cohort_run(c))
        print(f"round {r + 1} of {rounds} done", flush=True)

    s_min, s_med = min(single), statistics.median(single)
    print(f"\nmachine: {cores} cores, shared with other engineers' builds and tests (load average "
          f"{os.getloadavg()[0]:.1f} at the end): figures vary between runs")
    print(f"single process, one {hours:g}-h night: min {s_min:.2f} s, median {s_med:.2f} s "
          f"({60 / s_med:.2f} nights/min)")
    print(f"{'workers':>8} {'nights':>7} {'min s':>8} {'median s':>9} {'nights/min':>11} {'speed-up':>9} "
          f"{'efficiency':>11} {'s/night in a task':>18}")
    base = None
    for c in counts:
        n = per_count[c][0][0]
        times = [dt for _, dt, _ in per_count[c]]
        task = statistics.median(t for _, _, t in per_count[c])
        rate = n / statistics.median(times) * 60
        base = base or rate
        print(f"{c:>8} {n:>7} {min(times):>8.2f} {statistics.median(times):>9.2f} {rate:>11.2f} "
              f"{rate / base:>9.2f} {rate / base / c:>10.0%} {task:>18.2f}")
    print(f"(the 1-worker cohort runs at {base / (60 / s_med):.0%} of the single-process rate)")


if __name__ == "__main__":
    main()
