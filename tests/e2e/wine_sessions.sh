#!/usr/bin/env bash
# Sessions of the Wine environment sharing one prefix: ending one stops the wineserver only when no
# other session of the prefix still runs, and the records of sessions that ended are forgotten.
# Runs on a prefix of its own with wineserver replaced by a recorder: the real one is not touched.
source "$(dirname "$0")/e2e_lib.sh"
source "$SRC/scripts/lib.sh"
export WINEPREFIX="$WORK/prefix"
mkdir -p "$WINEPREFIX.users"
wineserver() { echo "$*" >>"$WORK/calls"; }
: >"$WORK/calls"
stops() { grep -c -- '-k' "$WORK/calls" || true; }

sleep 120 &
other=$!
trap 'kill "$other" 2>/dev/null || true; rm -rf "$WORK"' EXIT
sleep 0 &
ended=$!
wait "$ended"
touch "$WINEPREFIX.users/$$" "$WINEPREFIX.users/$other" "$WINEPREFIX.users/$ended"

wine_env_stop
[ "$(stops)" = 0 ] || fail "the wineserver was stopped while session $other still runs"
[ ! -e "$WINEPREFIX.users/$$" ] || fail "the ending session is still recorded"
[ -e "$WINEPREFIX.users/$other" ] || fail "the running session's record was removed"
[ ! -e "$WINEPREFIX.users/$ended" ] || fail "the record of a session that ended was kept"

kill "$other"
wait "$other" 2>/dev/null || true
touch "$WINEPREFIX.users/$$"
wine_env_stop
[ "$(stops)" = 1 ] || fail "the last session did not stop the wineserver (stops: $(stops))"
[ -z "$(ls -A "$WINEPREFIX.users")" ] || fail "records left: $(ls "$WINEPREFIX.users")"
echo "PASS: the wineserver stops with the last session only"
