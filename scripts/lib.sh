# Shared by scripts/test and scripts/demo: an X server and a Wine prefix of our own.
# Source it, then call wine_env_start; wine_env_stop runs on exit.
#
# Several sessions may use one checkout's prefix at once (scripts/test, a landing run, a developer's
# ctest of the same worktree); they share its wineserver. Each session records its shell's process
# id in build/wineprefix.users, and only the last one to end stops the wineserver: stopping it
# earlier kills the other sessions' Windows programs (a host run then exits with status 1).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
XVFB_PID=""

wine_env_start() {
  local dfile
  dfile=$(mktemp)
  exec 3>"$dfile"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$dfile")"
  rm -f "$dfile"
  export WINEPREFIX="$ROOT/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export LC_ALL=ja_JP.UTF-8
  mkdir -p "$WINEPREFIX.users"
  ( flock 9; : >"$WINEPREFIX.users/$$" ) 9>"$WINEPREFIX.users.lock"
  trap wine_env_stop EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$ROOT/build"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed   /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    wineserver -w 2>/dev/null || true
  fi
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# True when a session other than this shell's, still running, uses the prefix; forgets ended ones.
wine_other_sessions() {
  local f found=1
  for f in "$WINEPREFIX.users"/*; do
    [ -e "$f" ] || continue
    [ "${f##*/}" = "$$" ] && continue
    if kill -0 "${f##*/}" 2>/dev/null; then found=0; else rm -f "$f"; fi
  done
  return $found
}

wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    (
      flock 9
      rm -f "$WINEPREFIX.users/$$"
      wine_other_sessions || wineserver -k 2>/dev/null 9>&- || true
    ) 9>"$WINEPREFIX.users.lock"
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}

# VEXA_JOBS caps the compile jobs (several worktrees building at once share one machine's memory).
build_all() {
  local jobs
  jobs=${VEXA_JOBS:-$(nproc)}
  cmake -G Ninja -S "$ROOT" -B "$ROOT/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_SANITIZE=ON >/dev/null
  ninja -C "$ROOT/build/native" -j "$jobs" >"$ROOT/build/native-build.log" 2>&1 || { cat "$ROOT/build/native-build.log"; return 1; }
  cmake -G Ninja -S "$ROOT" -B "$ROOT/build/win32" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
  ninja -C "$ROOT/build/win32" -j "$jobs" >"$ROOT/build/win32-build.log" 2>&1 || { cat "$ROOT/build/win32-build.log"; return 1; }
  # Without sanitizers (ASan does not load into Python): the Python package in build/release/python
  # and the command that hands cohorts to it.
  cmake -G Ninja -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVEXA_PYTHON=ON >/dev/null
  ninja -C "$ROOT/build/release" -j "$jobs" vexalog_py vexalog >"$ROOT/build/release-build.log" 2>&1 || { cat "$ROOT/build/release-build.log"; return 1; }
}

# The libFuzzer targets of the readers of outside data (clang), run for a bounded time each.
build_fuzz() {
  CC=clang CXX=clang++ cmake -G Ninja -S "$ROOT" -B "$ROOT/build/fuzz" -DVEXA_FUZZ=ON \
        -DVEXA_FUZZ_SECONDS="${VEXA_FUZZ_SECONDS:-10}" >/dev/null
  # ccache's preprocessor mode does not see the coverage ignore list: it is hashed as an extra file.
  CCACHE_EXTRAFILES="$ROOT/tests/fuzz/coverage_ignore.txt" \
    ninja -C "$ROOT/build/fuzz" -j "${VEXA_JOBS:-$(nproc)}" >"$ROOT/build/fuzz-build.log" 2>&1 || { cat "$ROOT/build/fuzz-build.log"; return 1; }
}
