#!/bin/sh
# Runs a Windows program under Wine for CTest. The first call starts one persistent wineserver and
# Wine's helper services detached from CTest's pipes, so later calls cost a tenth of a second.
: "${WINEPREFIX:?WINEPREFIX is not set (run through scripts/test)}"
: "${DISPLAY:?DISPLAY is not set (run through scripts/test)}"
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX DISPLAY WINEDEBUG WINEDLLOVERRIDES
(
  flock 9
  if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"${WINEPREFIX}.lock"
exec wine "$@"
