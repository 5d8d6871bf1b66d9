#!/usr/bin/env bash
# The recording's folder turns read-only in the middle of saving the result set: the batch host
# exits 8 and prints the plug-in's save-failed text, and the set on disk is never mixed: either
# every result file is the earlier one and no journal is left (the text says the earlier results
# stay), or the journal is left (the text says the next open completes the new results) and the
# next open, with the folder writable again, completes it to the new set. The fault comes from outside
# the Windows process: a preloaded library in a wineserver of our own (wineserver carries out
# every rename, removal and creation for Wine) lets the first N renames in the folder through and
# then refuses renames, removals and new files there, as a folder without write permission does.
source "$(dirname "$0")/e2e_lib.sh"
synth="$SRC/build/native/vexasynth"
[ -x "$synth" ] || skip "no native vexasynth in $SRC/build/native"
[ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/system.reg" ] || skip "no Wine prefix in WINEPREFIX"
command -v gcc >/dev/null || skip "no gcc for the preloaded library"

# The wineserver binary (Debian starts it through a shell script) and its word size.
ws=$(readlink -f "$(command -v wineserver)")
if [ "$(head -c 4 "$ws" | od -An -c | tr -d ' ')" != "177ELF" ]; then
  for w in "${ws%/*}/wineserver64" "${ws%/*}/wineserver32"; do
    [ -x "$w" ] && { ws=$w; break; }
  done
fi
case $(od -An -tu1 -j4 -N1 "$ws" | tr -d ' ') in
  1) bits=32 ;;
  2) bits=64 ;;
  *) skip "cannot tell the word size of $ws" ;;
esac
shim="$WORK/readonly_folder.so"
gcc -m$bits -shared -fPIC -nostdlib -O2 -Wall -o "$shim" "$SRC/tests/e2e/readonly_folder_shim.c" -l:libc.so.6 ||
  skip "cannot build a $bits-bit preload library"

# A prefix of our own (hard links to the shared one's files) so that our wineserver serves only
# this script's processes.
prefix="$WORK/prefix"
mkdir -p "$prefix/dosdevices"
cp -p "$WINEPREFIX"/*.reg "$WINEPREFIX/.update-timestamp" "$prefix/"
cp -al "$WINEPREFIX/drive_c" "$prefix/drive_c" 2>/dev/null || ln -s "$WINEPREFIX/drive_c" "$prefix/drive_c"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"
server_stop() {
  WINEPREFIX=$prefix "$ws" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$ws" -w 2>/dev/null || true
}
trap 'server_stop; rm -rf "$WORK"' EXIT
# server_start [N AT_NEXT]: a wineserver for the prefix; with N the folder rec/ turns read-only
# after N renames (AT_NEXT=1: only when the next rename is tried).
server_start() {
  server_stop
  rm -f "$WORK/shim.log"
  if [ $# -eq 0 ]; then
    WINEPREFIX=$prefix "$ws" -p
  else
    WINEPREFIX=$prefix LD_PRELOAD=$shim RO_FOLDER_DIR="$WORK/rec" RO_FOLDER_AFTER=$1 RO_FOLDER_AT_NEXT=$2 \
      RO_FOLDER_LOG="$WORK/shim.log" "$ws" -p
  fi
}

# Respiration, pulse and ECG traces: the trend file, two respiration files, the pulse drop table.
rec="$WORK/rec"
mkdir -p "$rec" "$WORK/ini"
printf '%s\r\n' "[BIOINFO]" "AnalyCh=3" "AnalyTime=5000" \
  "[ANALYCH1]" "AnalyType=11" "Label=Resp Flow" "Signal=8" \
  "[ANALYCH2]" "AnalyType=12" "Label=Pleth" "Signal=13" \
  "[ANALYCH3]" "AnalyType=3" "Label=ECG" "Signal=7" >"$WORK/ini/KVEXALOGX.INI"
set_files=(night.TNDCDM night.TNDRSP1 night.TNDRSPPK1 night.TNDPLSPK2)
# Two nights of the same length: the earlier set comes from the first, the new one from the second.
"$synth" --out "$WORK/first.edf" --hours 0.1 --seed 3 >/dev/null || fail "vexasynth failed"
"$synth" --out "$WORK/second.edf" --hours 0.1 --seed 4 >/dev/null || fail "vexasynth failed"

# play ARGS...: a batch run over rec/night.edf with fresh settings; exit status in $status.
play() {
  rm -rf "$WORK/settings" "$WORK/data" "$WORK/out"
  mkdir -p "$WORK/settings" "$WORK/data" "$WORK/out"
  cp "$WORK/ini/KVEXALOGX.INI" "$WORK/settings/"
  set +e
  (cd "$BUILD" && WINEPREFIX=$prefix wine vexahost.exe --batch "Z:$rec/night.edf" --settings "Z:$WORK/settings" \
     --data "Z:$WORK/data" --out "Z:$WORK/out" "$@") >"$WORK/host.log" 2>&1
  status=$?
  set -e
}
# snapshot DIR: the set's files as they are now.
snapshot() {
  rm -rf "$1"
  mkdir -p "$1"
  for f in "${set_files[@]}"; do
    [ -s "$rec/$f" ] || { cat "$WORK/host.log"; fail "result file $f missing"; }
    cp -p "$rec/$f" "$1/"
  done
}
# put_old: the folder as the first night's run left it, with the second night's recording.
put_old() {
  rm -rf "$rec"
  mkdir -p "$rec"
  cp -p "$WORK/old/"* "$rec/"
  cp "$WORK/second.edf" "$rec/night.edf"
}
# same_file A B: the same result file; a respiration sample file may differ in its time of writing.
same_file() {
  case $1 in
    *.TNDRSP[0-9]*)
      /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys
def content(path):
    b = bytearray(open(path, "rb").read())
    pos = 24
    for _ in range(struct.unpack_from("<i", b, 12)[0]):
        item, element, kind, value = struct.unpack_from("<iiii", b, pos)
        if item == 11:  # the local time of writing
            b[pos + 12:pos + 16] = bytes(4)
        pos += 16 + (value if kind == 1 else 0)
    return bytes(b)
try:
    sys.exit(0 if content(sys.argv[1]) == content(sys.argv[2]) else 1)
except (OSError, struct.error):
    sys.exit(1)
PY
      ;;
    *) cmp -s "$1" "$2" ;;
  esac
}
# same_as DIR: every file of the set is the one in DIR.
same_as() {
  for f in "${set_files[@]}"; do same_file "$rec/$f" "$1/$f" || return 1; done
}
describe() {
  for f in "${set_files[@]}"; do
    if cmp -s "$rec/$f" "$WORK/old/$f"; then echo "  $f: old"
    elif same_file "$rec/$f" "$WORK/new/$f"; then echo "  $f: new"
    else echo "  $f: neither"; fi
  done
  ls -la "$rec"
}

server_start
mkdir -p "$rec"
cp "$WORK/first.edf" "$rec/night.edf"
play
[ "$status" -eq 0 ] || { cat "$WORK/host.log"; fail "the first night's run exited with $status"; }
snapshot "$WORK/old"
put_old
play
[ "$status" -eq 0 ] || { cat "$WORK/host.log"; fail "the second night's run exited with $status"; }
snapshot "$WORK/new"
for f in "${set_files[@]}"; do
  same_file "$WORK/old/$f" "$WORK/new/$f" && fail "$f is the same for both nights: old and new cannot be told apart"
done
# The same run again gives the same set: a file that is neither old nor new is a damaged one.
put_old
play
same_as "$WORK/new" || { describe; fail "a second run over the second night gave other files"; }

failed_text='結果ファイルの保存に失敗しました。'  # the result files could not be saved
old_stays='以前の結果が残っています。'
new_next_open='新しい結果は次に開くときに完成します。'
# N renames succeed, then the folder is read-only: at once (AT_NEXT 0) or from the next rename
# tried on (AT_NEXT 1, removals and new files before it still succeed).
#   0 0  read-only before the save: no new file can be made
#   0 1  the journal cannot be put in place
#   1 0  only the journal is in place
#   1 1  the journal is in place and the trend file removed, but its new file cannot take its place
#   3 0  the journal and two of the four files are in place
#   5 0  every file is in place, the journal cannot be removed
#   6 0  the run's save is whole; the save at the close (the trend file) is not
for test_case in "0 0" "0 1" "1 0" "1 1" "3 0" "5 0" "6 0"; do
  read -r n at_next <<<"$test_case"
  echo "--- the folder turns read-only after $n renames (at the next rename: $at_next)"
  put_old
  server_start "$n" "$at_next"
  play
  cat "$WORK/host.log"
  echo "preloaded library:"
  cat "$WORK/shim.log" 2>/dev/null || true
  [ "$(grep -c '^rename ok ' "$WORK/shim.log")" -eq "$n" ] || fail "not $n renames before the folder turned read-only"
  first_refused=$(grep -m1 ' EACCES ' "$WORK/shim.log" || true)
  [ -n "$first_refused" ] || fail "nothing was refused in the folder"
  [ "$at_next" -eq 0 ] || [[ $first_refused == "rename "* ]] || fail "the first call refused is not a rename"
  [ "$status" -eq 8 ] || fail "exit status $status after a save into a read-only folder (8 expected)"
  [ "$n" -ge 5 ] || grep -q "plug-in: $failed_text" "$WORK/host.log" ||
    fail "the plug-in's status text after the run is not the save-failed text"
  last_text=$(tr -d '\r' <"$WORK/host.log" | grep "^vexahost: $failed_text" | tail -1)
  describe
  if [ -e "$rec/night.TNDSET" ]; then
    pending=1
    [ "$last_text" = "vexahost: $failed_text$new_next_open" ] ||
      fail "the journal is left, but the host's last text is not that the next open completes the new results"
  else
    pending=0
    [ "$last_text" = "vexahost: $failed_text$old_stays" ] ||
      fail "no journal is left, but the host's last text is not that the earlier results stay"
    same_as "$WORK/old" || fail "no journal is left, yet the set on disk is not the earlier one"
  fi
  # The folder is writable again: opening the recording settles the set, and nothing is saved over it.
  server_start
  play --no-run
  [ "$status" -eq 0 ] || { cat "$WORK/host.log"; fail "the open after the failed save exited with $status"; }
  echo "after the next open:"
  describe
  [ ! -e "$rec/night.TNDSET" ] || fail "the journal is still there after the next open"
  if [ "$pending" -eq 1 ]; then
    same_as "$WORK/new" || fail "the journal was left, but the next open did not complete the new set"
  else
    same_as "$WORK/old" || fail "the earlier set changed at the next open"
  fi
done
echo "PASS"
