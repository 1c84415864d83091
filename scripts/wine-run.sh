#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine64, as CTest's emulator:
#   wine-run.sh <prefix folder> <program.exe> [arguments...]
# The prefix is the build tree's own (made on first use, once, under a lock), the
# run is headless unless DISPLAY is set, quiet (WINEDEBUG=-all) and under a time
# limit (KV_WINE_TIMEOUT seconds, default 900). Wine's own server ends by itself a
# few seconds after the last program; scripts/test.sh also ends it explicitly.
set -euo pipefail

prefix=$1
shift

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

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs them, and they would ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
unset WINEARCH

mkdir -p "$prefix"
# Parallel tests share one prefix; the first one to arrive creates it.
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    timeout -k 10 300 "$wine" wineboot --init >/dev/null 2>&1 || true
  fi
) 9>"$prefix.lock"

exec timeout -k 10 "${KV_WINE_TIMEOUT:-900}" "$wine" "$@"
