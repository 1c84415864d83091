#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine64, as CTest's emulator:
#   wine-run.sh <prefix folder> <program.exe> [arguments...]
# The prefix is the build tree's own (made on first use, once, under a lock), the
# run is headless, quiet (WINEDEBUG=-all) and under a time limit (KV_WINE_TIMEOUT
# seconds, default 900).
#
# Left alone, Wine ends its own processes (services, the desktop) with the last program
# of the prefix and its server about three seconds later, and starts them again with the
# next program; one that starts just as they end can fail before it runs. A run of many
# programs therefore keeps one server, and with it those processes, for its whole length:
#   wine-run.sh <prefix folder> --start-server   makes the prefix if missing, ends any
#                                                server it has and starts one that stays
#                                                (wineserver -p)
#   wine-run.sh <prefix folder> --end-server     ends it, with anything still running there
# scripts/test-win.sh does so around the whole Windows stage, and CTest's fixture
# "wine_server" around the tests of the prefix.
# KV_WINE_XVFB=1 (the editor tests): the program gets an X server of its own (Xvfb)
# and a prefix of its own beside the shared one, whose Wine server is ended with
# the X server after the run.
set -euo pipefail

prefix=$1
shift
# Wine takes only an absolute prefix.
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;
esac

wine=${KV_WINE:-}
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "wine-run.sh: wine64 not found (scripts/setup.sh installs it)" >&2
  exit 127
fi

wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Wine's loader must start through its preloader (package wine64-preloader), which reserves the
# addresses that Windows keeps at fixed places (the shared user data at 0x7ffe0000 among
# them) before anything else is mapped. Without it wine64 reserves them only after the C
# library's heap exists, and the kernel places that heap anywhere in the gigabyte above
# wine64's own image (at 0x7d000000): about one start in a few thousand, the heap covers
# 0x7ffe0000 and wine64 ends at once with status 1, silently under WINEDEBUG=-all.
preloader=$(dirname "$wine")/wine64-preloader
if [ -z "${KV_WINE:-}" ] && [ ! -x "$preloader" ]; then
  echo "wine-run.sh: $preloader not found (scripts/setup.sh installs wine64-preloader)" >&2
  exit 127
fi

# Runs the program under the time limit with its output in files, passed on when it ends:
# Wine's own processes take the standard error of the program that starts them and, with
# the server kept, outlive it; holding the caller's pipe, they would keep CTest waiting for
# the end of the output. A failed program says its status.
runProgram() {
  out=$(mktemp)
  errors=$(mktemp)
  passOn() {
    cat "$out"
    cat "$errors" >&2
    rm -f "$out" "$errors"
  }
  trap 'kill -TERM "$program" 2>/dev/null; wait "$program" || true; passOn; exit 143' TERM
  trap 'kill -INT "$program" 2>/dev/null; wait "$program" || true; passOn; exit 130' INT
  started=$(date +%s%N)
  timeout -k 10 "${KV_WINE_TIMEOUT:-900}" "$wine" "$@" >"$out" 2>"$errors" &
  program=$!
  status=0
  wait "$program" || status=$?
  elapsed=$((($(date +%s%N) - started) / 1000000))
  passOn
  if [ "$status" -ne 0 ]; then
    echo "wine-run.sh: ${1##*/} ended with status $status after $elapsed ms" >&2
  fi
  return "$status"
}

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs them, and they would ask. No
# debugger on a crash either: it would wait for the time limit instead of failing.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe=d"}
unset WINEARCH

display=${KV_WINE_XVFB:-0}
if [ "$display" = 1 ]; then
  prefix=$prefix-display
  export WINEPREFIX=$prefix
else
  unset DISPLAY
fi

if [ "${1:-}" = --end-server ]; then
  if [ -d "$prefix" ]; then
    timeout 30 "$wineserver" -k 2>/dev/null || true
  fi
  exit 0
fi

mkdir -p "$prefix"
# Parallel tests share one prefix; the first one to arrive creates it.
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    timeout -k 10 300 "$wine" wineboot --init >/dev/null 2>&1 || true
    # Nothing of the set-up session may linger: a program that joined it would find its
    # desktop process started without the display it brings.
    timeout 30 "$wineserver" -k 2>/dev/null || true
  fi
  if [ "${1:-}" = --start-server ]; then
    # A server left by an interrupted run may be one that ends by itself: replace it.
    timeout 30 "$wineserver" -k 2>/dev/null || true
    # It returns once the server takes connections. The server stays: it must hold none of
    # our descriptors (this lock, CTest's pipes).
    if ! timeout 60 "$wineserver" -p </dev/null >/dev/null 2>&1 9>&-; then
      echo "wine-run.sh: the Wine server for $prefix did not start" >&2
      exit 1
    fi
  fi
) 9>"$prefix.lock"
if [ "${1:-}" = --start-server ]; then
  exit 0
fi

if [ "$display" != 1 ]; then
  status=0
  runProgram "$@" || status=$?
  exit "$status"
fi

# One program with a display at a time per prefix (the tests that need one run serially).
exec 8>"$prefix.display.lock"
flock 8
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
finish() {
  timeout 30 "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$fdfile"
}
trap finish EXIT
for _ in $(seq 100); do
  [ -s "$fdfile" ] && break
  sleep 0.1
done
if [ ! -s "$fdfile" ]; then
  echo "wine-run.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$fdfile")
status=0
runProgram "$@" || status=$?
exit "$status"
