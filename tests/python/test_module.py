"""vexalog.analyse: the tidy table of a shared recording, the reader's messages as exceptions,
and the engine running without the GIL."""
import concurrent.futures
import os
import shutil
import tempfile
import threading
import time
import unittest

import pandas

import vexalog
from vexalog import _vexalog
from fixtures import DATA, damaged_copy

MITDB = os.path.join(DATA, "mitdb-100.edf")


@unittest.skipUnless(os.path.exists(MITDB), f"shared recordings not found in {DATA}")
class AnalyseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vexalog-module-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_tidy_table_of_a_shared_recording(self):
        r = _vexalog.analyse(MITDB, format="tidy")
        t = vexalog.analyse(MITDB)
        self.assertIsInstance(t, pandas.DataFrame)
        self.assertEqual(list(t.columns), list(vexalog.COLUMNS))
        self.assertTrue(pandas.api.types.is_integer_dtype(t.epoch))
        self.assertTrue(pandas.api.types.is_float_dtype(t.value))
        self.assertTrue(pandas.api.types.is_bool_dtype(t.rejected))
        # 30 min in 5-s epochs, numbered from 1; every epoch has each value of the demo traces
        # this ECG recording feeds: the heart rate of MLII and its LF and HF powers.
        self.assertIn(r["epochs"], (360, 361))
        self.assertEqual(sorted(t.epoch.unique()), list(range(1, r["epochs"] + 1)))
        self.assertEqual(sorted(set(zip(t.trace, t.quantity, t.unit))),
                         [("HR", "Abs Mean", "bpm"), ("HR(CDM)", "HF", "ms²"), ("HR(CDM)", "LF", "ms²")])
        self.assertEqual(len(t), 3 * r["epochs"])
        self.assertEqual(list(t.start_s.unique()), [5.0 * i for i in range(r["epochs"])])
        self.assertEqual(set(t.channel), {"MLII"})
        hr = t[(t.quantity == "Abs Mean") & ~t.rejected]
        self.assertGreater(len(hr), 300)
        self.assertTrue(60 < hr.value.median() < 90)  # record 100 beats at about 75/min

    def test_stages_come_from_the_hypnogram(self):
        rec = os.path.join(DATA, "sleepedf-SC4001-first300s.edf")
        hyp = os.path.join(DATA, "sleepedf-SC4001EC-Hypnogram.edf")
        self.assertEqual(set(vexalog.analyse(rec, traces="eeg").stage), {""})
        # The night starts awake: its first 300 s are stage W.
        self.assertEqual(set(vexalog.analyse(rec, hypnogram=hyp, traces="eeg").stage), {"W"})

    def test_table_equals_the_tidy_export(self):
        out = os.path.join(self.tmp, "export")
        os.makedirs(out)
        r = _vexalog.analyse(MITDB, out_dir=out, format="tidy", write_files=True)
        tidy = [w for w in r["written"] if w.lower().endswith("tidy.csv")]
        self.assertEqual(len(tidy), 1, r["written"])
        exported = pandas.read_csv(tidy[0], keep_default_na=False)
        pandas.testing.assert_frame_equal(vexalog.analyse(MITDB), exported, check_dtype=False)

    def test_errors_carry_the_readers_message(self):
        cut = os.path.join(self.tmp, "cut.edf")
        with open(MITDB, "rb") as f, open(cut, "wb") as g:
            g.write(f.read(1000))  # the header and a few samples of a 2.6 MB file
        cases = [
            (cut, {}, "samples per record do not fit in the file"),
            (damaged_copy(MITDB, os.path.join(self.tmp, "zero-records.edf"), records=0), {}, "holds no data records"),
            (damaged_copy(MITDB, os.path.join(self.tmp, "zero-duration.edf"), duration=0), {}, "duration of 0 s"),
            (os.path.join(self.tmp, "missing.edf"), {}, "missing.edf"),
            (MITDB, {"traces": "nonsense"}, "unknown trace preset 'nonsense'"),
            (MITDB, {"settings": os.path.join(self.tmp, "nowhere")}, "no such settings file or folder"),
        ]
        for path, kwargs, text in cases:
            with self.subTest(path=os.path.basename(path), **kwargs):
                with self.assertRaises(vexalog.Error) as caught:
                    vexalog.analyse(path, **kwargs)
                self.assertIn(text, str(caught.exception))
                self.assertIsInstance(caught.exception, RuntimeError)
                self.assertEqual(caught.exception.status, 2)  # the command's exit status for bad input

    def test_engine_runs_without_the_gil(self):
        ticks, stop = [], threading.Event()

        def tick():
            while not stop.is_set():
                ticks.append(time.perf_counter())
                time.sleep(0.0005)

        t = threading.Thread(target=tick)
        t.start()
        calls = []
        try:
            time.sleep(0.02)
            for _ in range(3):
                t0 = time.perf_counter()
                _vexalog.analyse(MITDB, format="tidy", write_files=False)
                calls.append((t0, time.perf_counter()))
        finally:
            stop.set()
            t.join()
        # Holding the GIL, the engine would stop the other thread for each whole call, so no tick
        # could fall into the middle half of any call.
        inside = [sum(t0 + 0.25 * (t1 - t0) < x < t0 + 0.75 * (t1 - t0) for x in ticks) for t0, t1 in calls]
        self.assertGreater(max(inside), 0, f"calls {[round(t1 - t0, 3) for t0, t1 in calls]} s, ticks {inside}")

    def test_runs_in_threads_at_once_equal_runs_one_after_another(self):
        recs = [MITDB, os.path.join(DATA, "mitdb-105.edf"), os.path.join(DATA, "ecg-ppg-rsp-resting-5min-100hz.edf"),
                os.path.join(DATA, "sleepedf-SC4001-first300s.edf")]
        alone = [vexalog.analyse(r) for r in recs]
        with concurrent.futures.ThreadPoolExecutor(len(recs)) as pool:
            together = list(pool.map(vexalog.analyse, recs * 2))
        for i, t in enumerate(together):
            pandas.testing.assert_frame_equal(t, alone[i % len(recs)])


if __name__ == "__main__":
    unittest.main()
