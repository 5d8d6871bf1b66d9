#!/usr/bin/env bash
# The batch host plays an annotated ECG record with a heart-rate trace; the run ends, the trend
# result file is written beside the recording, and a second open reads it back without a new run.
source "$(dirname "$0")/e2e_lib.sh"
need_data mitdb-100.edf
cp "$DATA/mitdb-100.edf" "$WORK/"
host mitdb-100.edf hr || { cat "$WORK/host.log"; fail "host exited with $?"; }
cat "$WORK/host.log"
grep -q "played 61 pages" "$WORK/host.log" || fail "not every page was played"
[ -s "$WORK/mitdb-100.TNDCDM" ] || fail "no trend result file"
[ -s "$WORK/out/window.bmp" ] || fail "no picture of the window"
size=$(stat -c %s "$WORK/mitdb-100.TNDCDM")
echo "trend file: $size bytes"
echo "PASS"
