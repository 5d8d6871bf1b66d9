#!/usr/bin/env bash
# An EDF+D recording with a 60-s gap (generated: samples from 0 to 120 s and from 180 to 300 s, a
# sine whose amplitude names its minute on the second EEG channel) played with the EEG traces in
# 5-s epochs, the channel chosen with --channel: every epoch after the gap shows the amplitude of
# its true minute, the gap's epochs carry code 4 and no values, the scored stage and the event
# mark after the gap land on their true epochs.
source "$(dirname "$0")/e2e_lib.sh"
/usr/bin/python3 "$SRC/tests/e2e/make_gap_edf.py" "$WORK/gap.edf" || fail "cannot write the EDF+D file"
if host gap.edf eeg --channel EEG=F4*; then fail "a --channel choice that matches no channel was accepted"; fi
grep -q "no channel of the recording matches the --channel choice for EEG" "$WORK/host.log" ||
  { cat "$WORK/host.log"; fail "no message for a --channel choice that matches nothing"; }
host gap.edf eeg --channel 'eeg=*c3*' --page-seconds 30 || { st=$?; cat "$WORK/host.log"; fail "host exited with status $st"; }
cat "$WORK/host.log"
grep -q 'trace 2 (Amp., EEG): channel "EEG C3-M2" (chosen)' "$WORK/host.log" || fail "the chosen channel is not reported"
grep -q "no samples from 120.000 s to 180.000 s" "$WORK/host.log" || fail "the host did not find the gap"
grep -q "played 10 pages" "$WORK/host.log" || fail "the 300 s on the recording's clock are not 10 pages"
/usr/bin/python3 - "$WORK/out/gap-TREND.CSV" "$WORK/gap.TNDEVENT" <<'PY' || fail "the export does not keep the recording's times"
import struct, sys
raw = open(sys.argv[1], "rb").read()
lines = raw[:-1].decode("cp932").split("\r\n")[:-1]
row4, row5 = lines[3].split(","), lines[4].split(",")
rows = [l.split(",") for l in lines[5:]]
assert len(rows) == 60, f"{len(rows)} epochs exported, 60 expected"
col = next(i for i in range(len(row5)) if row5[i] == "[(P-P)]" and "EEG C3-M2" in row4[i])
reject, stage, clock = row4.index("Reject"), row4.index("Stage"), row4.index("Time")
gap = [e for e in range(60) if int(rows[e][reject]) == 4]
assert gap == list(range(24, 36)), f"gap epochs {gap}"
for e in gap:
    assert float(rows[e][col]) == 0, f"epoch {e + 1} in the gap has P-P {rows[e][col]}"
# P-P relative to minute 0 (20 uV): 2, 4, 5 in minutes 1, 3, 4. Epochs right after a jump of
# amplitude or the gap are left out (filter settling).
base = sorted(float(rows[e][col]) for e in range(1, 12))[5]
for e in range(60):
    if e in gap or e % 12 in (0, 1):
        continue
    want = 1 + (e * 5) // 60
    got = float(rows[e][col]) / base
    assert abs(got - want) < 0.1 * want, f"epoch {e + 1} at {e * 5} s: amplitude x{got:.2f}, minute {want - 1} has x{want}"
assert rows[36][clock] == "22:03:00", f"epoch 37 time of day {rows[36][clock]}"
assert rows[41][stage] == "W" and rows[42][stage] == "2", f"stages {rows[41][stage]} {rows[42][stage]} at 205 and 210 s"
ev = open(sys.argv[2], "rb").read()
count = struct.unpack_from("<i", ev, 20)[0]
marks = [struct.unpack_from("<Hxxi", ev, 512 + 8 * k) for k in range(count)]
assert len(marks) == 1 and marks[0][1] == 200 * 100, f"event marks {marks}: the mark at 200 s belongs at sample 20000"
print(f"gap epochs 25-36 empty; amplitudes, clock, stage and the event mark at their true times")
PY
echo "PASS"
