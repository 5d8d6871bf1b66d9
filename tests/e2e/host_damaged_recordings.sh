#!/usr/bin/env bash
# Damaged recordings and a damaged result folder in batch mode: each is refused or reported with
# its own message and exit status instead of running as if nothing were wrong.
source "$(dirname "$0")/e2e_lib.sh"
synth="$SRC/build/native/vexasynth"
[ -x "$synth" ] || skip "no native vexasynth in $SRC/build/native"
"$synth" --out "$WORK/base.edf" --hours 0.1 --seed 5 || fail "vexasynth failed"

# damage NAME PYTHON: a copy of base.edf changed by a few lines of Python (h = the header bytes).
damage() {
  /usr/bin/python3 - "$WORK/base.edf" "$WORK/$1" "$2" <<'PY'
import sys
src, dst, code = sys.argv[1:4]
b = bytearray(open(src, 'rb').read())
ns = int(b[252:256].decode().strip())
def field(off, width, text):
    b[off:off + width] = text.ljust(width).encode()
exec(code)
open(dst, 'wb').write(b)
PY
}
# expect NAME STATUS TEXT [args]: the batch host exits with STATUS and says TEXT.
expect() {
  local rec=$1 want=$2 text=$3 status=0
  shift 3
  host "$rec" demo "$@" || status=$?
  [ "$status" = "$want" ] || { cat "$WORK/host.log"; fail "$rec: exit $status, expected $want"; }
  grep -q "$text" "$WORK/host.log" || { cat "$WORK/host.log"; fail "$rec: no message '$text'"; }
  echo "ok: $rec exits $want with '$text'"
}

damage zero-records.edf "field(236, 8, '0')"
expect zero-records.edf 2 "holds no data records"
damage zero-duration.edf "field(244, 8, '0')"
expect zero-duration.edf 2 "duration of 0 s"
# Physical limits of the first signal beyond what 32-bit tenths can hold.
damage huge-range.edf "field(256 + ns * 104, 8, '-9e9'); field(256 + ns * 112, 8, '9e9')"
expect huge-range.edf 0 "does not fit 32 bits"
# A hypnogram file without any sleep stage (the recording's own copy with its annotations blanked).
damage no-stages.edf "b[:] = b.replace(b'Sleep stage', b'Nothing  xx')"
expect base.edf 2 "holds no sleep stages" --hypnogram "Z:$WORK/no-stages.edf"
# A folder where the trend result file belongs: the result files cannot be saved as a set.
mkdir -p "$WORK/base.TNDCDM"
expect base.edf 8 "保存に失敗しました"
[ -d "$WORK/base.TNDCDM" ] || fail "the folder in place of the trend file was moved"
[ ! -e "$WORK/base.TNDCDM.bak" ] || fail "a .bak was left beside the folder"
ls "$WORK" | grep -qE '\.(tmp|new|TNDSET)$' && fail "temporary files or a journal were left"
echo "all damaged inputs refused or reported"
