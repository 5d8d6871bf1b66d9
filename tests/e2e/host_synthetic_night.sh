#!/usr/bin/env bash
# A generated half-hour night with a known truth, played with the demo traces: the CSV export's
# heart rate and sleep stages follow the truth, the result files are written beside the
# recording, and a second batch run over the same file starts from them and writes the same
# results again.
source "$(dirname "$0")/e2e_lib.sh"
synth="$SRC/build/native/vexasynth"
[ -x "$synth" ] || skip "no native vexasynth in $SRC/build/native"
"$synth" --out "$WORK/night.edf" --hours 0.5 --seed 3 --truth "$WORK/truth.csv" || fail "vexasynth failed"

host night.edf demo || { st=$?; cat "$WORK/host.log"; fail "host exited with status $st"; }
cat "$WORK/host.log"
grep -q "played 60 pages" "$WORK/host.log" || fail "not every page was played"
csv="$WORK/out/night-TREND.CSV"
[ -s "$csv" ] || fail "no trend CSV export in out/"
# The pulse trace is the fourth of the demo traces: its summary file comes with the trend file.
[ -s "$WORK/out/night-PLSREPORT4.CSV" ] || fail "no pulse summary export of trace 4"
/usr/bin/python3 "$SRC/tests/e2e/compare_hr.py" "$csv" --label "[ECG]" --beats-truth "$WORK/truth.csv" \
  --min-fraction 0.95 --max-median 0.5 --stages-truth "$WORK/truth.csv" ||
  fail "the export does not follow the generated truth"

results=(night.TNDCDM night.TNDRSP3 night.TNDRSPPK3 night.TNDPLSPK4)
for f in "${results[@]}"; do
  [ -s "$WORK/$f" ] || fail "result file $f missing"
done
# The breath table of the RespEx trace and the drop table of the PulseEx trace against the truth.
summary=$("$SRC/build/native/vexasummary" "$WORK/night") || fail "no summary of the results"
echo "$summary"
breaths=$(echo "$summary" | sed -n 's/.*breaths found: \([0-9]*\).*/\1/p')
drops=$(echo "$summary" | sed -n 's/.*pulse drops found: \([0-9]*\).*/\1/p')
true_breaths=$(grep -c '^breath,' "$WORK/truth.csv")
true_drops=$(grep -c '^drop,' "$WORK/truth.csv")
echo "breaths: $breaths found, $true_breaths generated; drops: $drops found, $true_drops generated"
[ -n "$breaths" ] && [ $((breaths * 100)) -ge $((true_breaths * 90)) ] && [ $((breaths * 100)) -le $((true_breaths * 110)) ] ||
  fail "breaths found differ from the generated ones by more than 10 %"
[ -n "$drops" ] && [ $((drops * 10)) -ge $((true_drops * 7)) ] && [ $((drops * 10)) -le $((true_drops * 13)) ] ||
  fail "pulse drops found differ from the generated ones by more than 30 %"

# The demodulation pass filled the HR(CDM) trace (LF and HF) at the end of the run.
echo "$summary" | grep "HR(CDM)" | grep -Eq "mean [1-9][0-9.]* .* over [1-9][0-9]* accepted" ||
  fail "the HR(CDM) trace holds no values after the run"

mkdir -p "$WORK/first"
cp -p "${results[@]/#/$WORK/}" "$csv" "$WORK/first/"

# Second batch run over the same recording, opened without a new analysis (--no-run): the plug-in
# reads its result files back, the export made from them is the same, and no result file is
# rewritten. A host without --no-run analyses again: then every file must come out the same.
host night.edf demo --no-run || { cat "$WORK/host.log"; fail "second host run exited with $?"; }
cat "$WORK/host.log"
cmp -s "$csv" "$WORK/first/night-TREND.CSV" || fail "the export of the second run differs from the first"
if grep -q "opened without a run" "$WORK/host.log"; then
  for f in "${results[@]}"; do
    [ "$(stat -c %y "$WORK/$f")" = "$(stat -c %y "$WORK/first/$f")" ] || fail "$f rewritten although nothing changed"
    cmp -s "$WORK/$f" "$WORK/first/$f" || fail "$f changed by reading it back"
  done
  echo "results read back; no result file rewritten"
else
  grep -q "played 60 pages" "$WORK/host.log" || fail "the second run did not play every page"
  for f in "${results[@]}"; do
    if [ "$f" = night.TNDRSP3 ]; then
      # The respiration sample file records when it was saved: only its size must repeat.
      [ "$(stat -c %s "$WORK/$f")" = "$(stat -c %s "$WORK/first/$f")" ] || fail "$f changed size in the second run"
    else
      cmp -s "$WORK/$f" "$WORK/first/$f" || fail "$f differs after the second run over the same recording"
    fi
  done
  echo "analysed again (the host has no --no-run): the same results"
fi
echo "PASS"
