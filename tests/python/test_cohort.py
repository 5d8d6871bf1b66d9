"""The cohort runner on a LocalCluster of 2 worker processes over 4 short generated nights and one
damaged recording: outputs equal single runs, the damaged one fails alone, re-runs skip what is
complete."""
import csv
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import pandas
from distributed import Client, LocalCluster

import vexalog
import vexalog.cohort
from vexalog import _vexalog
from fixtures import COMMAND, NATIVE, damaged_copy, synth_night

NIGHTS = ["n1", "n2", "n3", "n4"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def without_write_time(data):
    """An item file (the respiration sample file) with its time of writing (item 11) zeroed;
    other files as they are."""
    if data[:8] != b"VXLITEM1":
        return data
    data = bytearray(data)
    pos = 24
    for _ in range(struct.unpack_from("<i", data, 12)[0]):
        item, _, kind, value = struct.unpack_from("<iiii", data, pos)
        if item == 11 and kind == 0:
            struct.pack_into("<i", data, pos + 12, 0)
        pos += 16 + (value if kind == 1 else 0)
    return bytes(data)


class CohortTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vexalog-cohort-")
        cls.inp = os.path.join(cls.tmp, "in")
        os.makedirs(cls.inp)
        cls.recs = [synth_night(os.path.join(cls.inp, n + ".edf"), hours=0.05, seed=i + 1)
                    for i, n in enumerate(NIGHTS)]
        cls.bad = damaged_copy(cls.recs[0], os.path.join(cls.inp, "bad.edf"), records=0)
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0")
        cls.client = Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        shutil.rmtree(cls.tmp)

    def run_cohort(self, out):
        return vexalog.cohort.run(self.inp, out, client=self.client, progress=False)

    def test_cluster_run_equals_single_runs_and_the_damaged_recording_fails_alone(self):
        out = os.path.join(self.tmp, "out-equal")
        r = self.run_cohort(out)
        self.assertEqual(sorted(r.analysed), NIGHTS)
        self.assertEqual(r.skipped, [])
        self.assertEqual(len(r.failed), 1)
        path, message = r.failed[0]
        self.assertEqual(path, self.bad)
        self.assertIn("holds no data records", message)
        with open(os.path.join(out, "cohort-failures.csv"), newline="") as f:
            self.assertEqual(list(csv.reader(f)), [["recording", "message"], [self.bad, message]])

        parts = []
        for name, rec in zip(NIGHTS, self.recs):
            single = os.path.join(self.tmp, "single-" + name)
            os.makedirs(single)
            s = _vexalog.analyse(rec, out_dir=single, format="both", write_files=True)
            names = sorted(os.path.basename(w) for w in s["written"])
            self.assertTrue(names)
            got = sorted(n for n in os.listdir(os.path.join(out, name)) if n != vexalog.cohort.MARKER)
            self.assertEqual(got, names, name)
            for n in names:
                # The pulse exports name their result file with its folder; the respiration sample
                # file holds the time it was written.
                a = without_write_time(read(os.path.join(single, n))).replace(single.encode(), b"<out>")
                b = without_write_time(read(os.path.join(out, name, n))).replace(
                    os.path.join(out, name).encode(), b"<out>")
                self.assertTrue(a == b, f"{name}/{n} differs from the single run's")
            table = vexalog.analyse(rec)
            self.assertGreater(len(table), 0)
            parts.append(table.assign(recording=name))
        expected = pandas.concat(parts, ignore_index=True)[["recording", *vexalog.COLUMNS]]
        combined = pandas.read_csv(os.path.join(out, "cohort-tidy.csv"), keep_default_na=False)
        pandas.testing.assert_frame_equal(combined, expected, check_dtype=False)

    def test_second_run_skips_complete_recordings_and_redoes_incomplete_ones(self):
        out = os.path.join(self.tmp, "out-rerun")
        first = self.run_cohort(out)
        self.assertEqual(sorted(first.analysed), NIGHTS)
        markers = {n: os.stat(os.path.join(out, n, vexalog.cohort.MARKER)).st_mtime_ns for n in NIGHTS}
        table_before = read(first.table)

        second = self.run_cohort(out)
        self.assertEqual(second.analysed, [])
        self.assertEqual(sorted(second.skipped), NIGHTS)
        self.assertEqual([p for p, _ in second.failed], [self.bad])  # a failure is tried again
        for n in NIGHTS:
            self.assertEqual(os.stat(os.path.join(out, n, vexalog.cohort.MARKER)).st_mtime_ns, markers[n])
        self.assertEqual(read(second.table), table_before)

        # A result file cut short, and a marker missing (a run stopped before its end): both redone.
        victim = sorted(n for n in os.listdir(os.path.join(out, "n2")) if n != vexalog.cohort.MARKER)[0]
        with open(os.path.join(out, "n2", victim), "r+b") as f:
            f.truncate(1)
        os.remove(os.path.join(out, "n3", vexalog.cohort.MARKER))
        third = self.run_cohort(out)
        self.assertEqual(sorted(third.analysed), ["n2", "n3"])
        self.assertEqual(sorted(third.skipped), ["n1", "n4"])
        self.assertEqual(read(third.table), table_before)

    def test_command_lists_failures_and_exits_non_zero(self):
        out = os.path.join(self.tmp, "out-cli")
        listing = os.path.join(self.tmp, "list.txt")
        with open(listing, "w") as f:
            f.write("# two nights and a damaged file\nin/n1.edf\n\nin/bad.edf\n" + self.recs[3] + "\n")
        # The native command hands `cohort` to this package, found beside it without PYTHONPATH.
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        cmd = [COMMAND, "cohort", listing, "--out", out, "--workers", "2", "--no-progress"]
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=240, env=env)
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("3 recordings: 2 analysed, 0 skipped (complete), 1 failed", p.stdout)
        self.assertIn(f"failed: {self.bad}: ", p.stderr)
        self.assertEqual(sorted(pandas.read_csv(os.path.join(out, "cohort-tidy.csv")).recording.unique()),
                         ["n1", "n4"])
        # The sanitizer build's command has no package beside it: it runs the one of build/release.
        p = subprocess.run([os.path.join(NATIVE, "vexalog")] + cmd[1:-3] + ["--scheduler", "tcp://127.0.0.1:1",
                           "--workers", "2"], capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual(p.returncode, 2, p.stderr)
        self.assertIn("--workers sets the size of the local cluster", p.stderr)


if __name__ == "__main__":
    unittest.main()
