#!/usr/bin/env bash
# The native command against the Win32 host: every shared recording and a generated night are
# analysed by `vexalog analyse` (no Wine) and by `vexahost.exe --batch` through the DLL with the
# demo traces; result files and CSV exports must be the same bytes, with the exceptions that
# identity_compare.py names (time of writing, the trend file's path, last-digit differences).
source "$(dirname "$0")/e2e_lib.sh"
vexalog="$SRC/build/native/vexalog"
synth="$SRC/build/native/vexasynth"
[ -x "$vexalog" ] || skip "no native vexalog in $SRC/build/native"
[ -x "$synth" ] || skip "no native vexasynth in $SRC/build/native"
mkdir -p "$WORK/recs"
"$synth" --out "$WORK/recs/night.edf" --hours 1 --seed 7 || fail "vexasynth failed"
recs=("$WORK/recs/night.edf")
if [ -d "$DATA" ]; then
  for path in "$DATA"/*.edf; do
    case "$(basename "$path")" in *Hypnogram*) continue ;; esac
    recs+=("$path")
  done
fi
compared=0
for path in "${recs[@]}"; do
  name=$(basename "$path" .edf)
  hyp=()
  if [ "$name" = sleepedf-SC4001-first300s ] && [ -f "$DATA/sleepedf-SC4001EC-Hypnogram.edf" ]; then
    hyp=("$DATA/sleepedf-SC4001EC-Hypnogram.edf")
  fi
  rm -rf "$WORK/native" "$WORK/host" "$WORK/settings" "$WORK/data"
  mkdir -p "$WORK/host/out" "$WORK/settings" "$WORK/data"
  cp "$path" "$WORK/host/"
  nargs=() hargs=()
  if [ ${#hyp[@]} -gt 0 ]; then nargs=(--hypnogram "${hyp[0]}"); hargs=(--hypnogram "Z:${hyp[0]}"); fi
  "$vexalog" analyse "$path" --traces demo --out "$WORK/native" "${nargs[@]}" >"$WORK/native.log" 2>&1 ||
    { st=$?; cat "$WORK/native.log"; fail "$name: vexalog exited with status $st"; }
  (cd "$BUILD" && wine vexahost.exe --batch "Z:$WORK/host/$name.edf" --traces demo --settings "Z:$WORK/settings" \
     --data "Z:$WORK/data" --out "Z:$WORK/host/out" "${hargs[@]}") >"$WORK/host.log" 2>&1 ||
    { st=$?; cat "$WORK/host.log"; fail "$name: host exited with status $st"; }
  echo "== $name"
  /usr/bin/python3 "$SRC/tests/e2e/identity_compare.py" "$WORK/native" "$WORK/host" "$WORK/host/out" "$name" ||
    fail "$name: the native command's files differ from the host's"
  compared=$((compared + 1))
done
echo "PASS: $compared recordings"
