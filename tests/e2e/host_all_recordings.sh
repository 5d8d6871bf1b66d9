#!/usr/bin/env bash
# Every shared recording plays through the batch host with the demo traces (those whose channel
# type a recording lacks are left out): the run ends, the CSV is exported and the trend file
# written. The Sleep-EDF excerpt plays with its hypnogram, whose first stages are wake.
source "$(dirname "$0")/e2e_lib.sh"
[ -d "$DATA" ] || skip "no shared recordings"
played=0
for path in "$DATA"/*.edf; do
  name=$(basename "$path" .edf)
  case "$name" in *Hypnogram*) continue ;; esac
  cp "$path" "$WORK/"
  args=()
  if [ "$name" = sleepedf-SC4001-first300s ] && [ -f "$DATA/sleepedf-SC4001EC-Hypnogram.edf" ]; then
    args=(--hypnogram "Z:$DATA/sleepedf-SC4001EC-Hypnogram.edf")
  fi
  rm -rf "$WORK/out" "$WORK/settings"
  host "$name.edf" demo "${args[@]}" || { st=$?; cat "$WORK/host.log"; fail "$name: host exited with status $st"; }
  grep -E "channels|played" "$WORK/host.log"
  [ -s "$WORK/$name.TNDCDM" ] || fail "$name: no trend result file"
  [ -s "$WORK/out/$name-TREND.CSV" ] || fail "$name: no trend CSV"
  if [ ${#args[@]} -gt 0 ]; then
    # Stage column of the first data row: the night starts awake.
    row=$(tr -d '\000' <"$WORK/out/$name-TREND.CSV" | sed -n '6p')
    echo "first row: $row"
    echo "$row" | cut -d, -f4 | grep -q W || fail "$name: the hypnogram's wake stage is not in the export"
  fi
  played=$((played + 1))
  rm -f "$WORK/$name".*
done
[ "$played" -gt 0 ] || fail "no recording played"
echo "PASS: $played recordings"
