# Shared by the end-to-end scripts: run from CTest of the Win32 build with the Wine environment
# of scripts/test (WINEPREFIX, DISPLAY). Arguments: BUILD_DIR SOURCE_DIR.
set -euo pipefail
BUILD=$1
SRC=$2
DATA="$SRC/../shared/data"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexa-e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
need_data() { [ -f "$DATA/$1" ] || skip "recording absent: $1"; }
# host NAME.edf PRESET [args...]: plays $WORK/NAME.edf in batch mode; output in $WORK/out.
host() {
  local rec=$1 preset=$2
  shift 2
  mkdir -p "$WORK/settings" "$WORK/data" "$WORK/out"
  (cd "$BUILD" && wine vexahost.exe --batch "Z:$WORK/$rec" --traces "$preset" --settings "Z:$WORK/settings" \
     --data "Z:$WORK/data" --out "Z:$WORK/out" "$@") >"$WORK/host.log" 2>&1
}
