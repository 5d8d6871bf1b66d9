#!/usr/bin/env bash
# The batch host plays an annotated ECG record with a heart-rate trace and saves the CSV export
# through the plug-in's Save command; the heart-rate column follows the annotated beats.
source "$(dirname "$0")/e2e_lib.sh"
need_data mitdb-100.edf
need_data mitdb-100-beats.csv
cp "$DATA/mitdb-100.edf" "$WORK/"
host mitdb-100.edf hr || { st=$?; cat "$WORK/host.log"; fail "host exited with status $st"; }
cat "$WORK/host.log"
grep -q "played 61 pages" "$WORK/host.log" || fail "not every page was played"
csv="$WORK/out/mitdb-100-TREND.CSV"
[ -s "$csv" ] || fail "no trend CSV export in out/"
# 1805 s in 5-s epochs: 361 epochs lie wholly inside the recording; the rest of the last page is
# the host's padding. Five heading lines and one row per epoch, and the trend file counts 361.
rows=$(tr -d '\0' <"$csv" | grep -c $'\r$')
[ "$rows" -eq $((5 + 361)) ] || fail "$rows lines in the trend CSV, expected $((5 + 361))"
analysed=$(od -An -t d4 -j 100 -N 4 "$WORK/mitdb-100.TNDCDM" | tr -d ' ')
[ "$analysed" = 361 ] || fail "the trend file counts $analysed analysed epochs, expected 361"
/usr/bin/python3 "$SRC/tests/e2e/compare_hr.py" "$csv" --label "[MLII]" \
  --beats-samples "$DATA/mitdb-100-beats.csv" 360 --min-fraction 0.90 --max-median 0.5 ||
  fail "heart rate does not follow the annotated beats"
echo "PASS"
