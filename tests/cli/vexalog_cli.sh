#!/usr/bin/env bash
# The native command's arguments, exit statuses and outputs, and the hand-over of `cohort` to the
# Python runner. Arguments: VEXALOG_BINARY VEXASYNTH_BINARY.
set -uo pipefail
VEXALOG=$1
SYNTH=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexa-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$SYNTH" --out "$WORK/night.edf" --hours 0.1 --seed 2 >/dev/null || fail "vexasynth failed"
head -c 200 "$WORK/night.edf" >"$WORK/cut.edf"

# status, then a part of the message on standard error, then the arguments
expect() {
  local want=$1 text=$2
  shift 2
  "$VEXALOG" "$@" >"$WORK/out.log" 2>"$WORK/err.log"
  local got=$?
  [ "$got" = "$want" ] || { cat "$WORK/err.log"; fail "vexalog $*: exit $got, expected $want"; }
  [ -z "$text" ] || grep -qF -- "$text" "$WORK/err.log" || { cat "$WORK/err.log"; fail "vexalog $*: no '$text'"; }
}
expect 2 "usage:"
expect 2 "unknown command" analyse-all x.edf
expect 2 "no recording given" analyse
expect 2 "--format must be" analyse "$WORK/night.edf" --format xml
expect 2 "--page-seconds must be" analyse "$WORK/night.edf" --page-seconds 0
expect 2 "unknown option" analyse "$WORK/night.edf" --fast
expect 2 "cut.edf: " analyse "$WORK/cut.edf" --out "$WORK/o1"
expect 2 "unknown trace preset" analyse "$WORK/night.edf" --traces ecg --out "$WORK/o1"
expect 5 "refused" analyse "$WORK/night.edf" --page-seconds 7 --out "$WORK/o7"  # not a multiple of the 5-s epoch

expect 0 "" analyse "$WORK/night.edf" --out "$WORK/tidy" --format tidy
[ -s "$WORK/tidy/night-TIDY.csv" ] || fail "no tidy table"
[ -s "$WORK/tidy/night.TNDCDM" ] || fail "no trend result file with --format tidy"
[ ! -e "$WORK/tidy/night-TREND.CSV" ] || fail "a native CSV with --format tidy"
grep -q "wrote $WORK/tidy/night-TIDY.csv" "$WORK/out.log" || fail "the written files are not listed"
expect 0 "" analyse "$WORK/night.edf" --out "$WORK/native"
[ -s "$WORK/native/night-TREND.CSV" ] || fail "no native CSV by default"
[ ! -e "$WORK/native/night-TIDY.csv" ] || fail "a tidy table without --format"
# A run works on a copy of the caller's settings: a preset never changes the caller's file.
mkdir -p "$WORK/own"
printf '[BIOINFO]\r\n' >"$WORK/own/KVEXALOGX.INI"
cp "$WORK/own/KVEXALOGX.INI" "$WORK/own.ini"
expect 0 "" analyse "$WORK/night.edf" --settings "$WORK/own" --traces hr --out "$WORK/hr"
cmp -s "$WORK/own/KVEXALOGX.INI" "$WORK/own.ini" || fail "the caller's settings file was changed"
sed -n 4p "$WORK/hr/night-TREND.CSV" | tr -d '\r' | grep -q '^Epoch,Clock,Time,Stage,Reject,HR\[ECG\],$' ||
  fail "the hr preset did not give one HR trace: $(sed -n 4p "$WORK/hr/night-TREND.CSV")"

# cohort: the rest of the arguments go to python3 -m vexalog.cohort with the package folder beside
# the program on PYTHONPATH.
mkdir -p "$WORK/bin/python/vexalog"
cp "$VEXALOG" "$WORK/bin/vexalog"
: >"$WORK/bin/python/vexalog/__init__.py"
printf 'import os, sys\nprint("args", sys.argv[1:])\nprint("path", os.environ["PYTHONPATH"])\nsys.exit(3)\n' \
  >"$WORK/bin/python/vexalog/cohort.py"
PYTHONPATH=/elsewhere "$WORK/bin/vexalog" cohort recs --out "a b" >"$WORK/cohort.log" 2>&1
status=$?
[ "$status" = 3 ] || { cat "$WORK/cohort.log"; fail "cohort exit $status, expected the runner's 3"; }
grep -qF "args ['recs', '--out', 'a b']" "$WORK/cohort.log" || { cat "$WORK/cohort.log"; fail "arguments not handed over"; }
grep -qF "path $WORK/bin/python:/elsewhere" "$WORK/cohort.log" || { cat "$WORK/cohort.log"; fail "PYTHONPATH not set"; }
echo PASS
