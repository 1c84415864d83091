#!/usr/bin/env bash
# The Windows build's tests: the whole cross build, its test programs under wine64
# (a prefix of its own in build/win/wineprefix, headless but for the editor test,
# which brings its X server), the PE file read back on this machine, and the same
# host calls through the Linux and the Windows bundle compared, and their moduleinfo.json
# (both need build/release). Every test that fails fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$PWD/build/win/wineprefix
# One Wine server for the prefix from the first program to the last (the build runs some
# too): one that ended by itself between two programs could take the next one with it.
# Ended however the stage ends, and so is that of the editor tests' prefix.
endWine() {
  scripts/wine-run.sh "$prefix" --end-server
  KV_WINE_XVFB=1 scripts/wine-run.sh "$prefix" --end-server
}
trap endWine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cmake --preset win >/dev/null
scripts/wine-run.sh "$prefix" --start-server
cmake --build --preset win

status=0
log=build/win/ctest.log
echo "=== win: tests under wine64 (whole output in $log)"
ctest --preset win -V >"$log" 2>&1 || status=$?
sed -n '/tests passed/,$p' "$log"
if [ "$status" -ne 0 ]; then
  # What the failed programs printed, from the whole log.
  for n in $(sed -n 's/^\t *\([0-9]*\) - .*/\1/p' "$log"); do
    echo "--- test $n, as it ran:"
    grep "^$n: " "$log" | tail -60 || true
  done
fi
grep -A40 'check_pe.py' "$log" | grep -E '^[0-9]+: (exports|imports|export table|fixed|  |string tables|translation|PE time)' || true

if [ -x build/release/tests/engine/kv_crosscheck ]; then
  echo "=== Linux against Windows: the same host calls through both bundles"
  out=build/win/crosscheck
  mkdir -p "$out"
  build/release/tests/engine/kv_crosscheck record build/release/VST3/KV_Tarvic.vst3 \
    "$out/session.bin" "$out/linux.bin" 3
  scripts/wine-run.sh "$prefix" build/win/tests/engine/kv_crosscheck.exe replay \
    build/win/VST3/KV_Tarvic.vst3 "$out/session.bin" "$out/windows.bin"
  build/release/tests/engine/kv_crosscheck compare "$out/linux.bin" "$out/windows.bin" | tee "$out/summary.txt"
  rm -f "$out/session.bin" "$out/linux.bin" "$out/windows.bin"
fi

info=Contents/Resources/moduleinfo.json
if [ -f build/release/VST3/KV_Tarvic.vst3/$info ]; then
  # The same records and class identifiers: the Windows module's digits in COM order read back.
  if cmp build/release/VST3/KV_Tarvic.vst3/$info build/win/VST3/KV_Tarvic.vst3/$info; then
    echo "=== moduleinfo.json: the same in the Linux and the Windows bundle"
  else
    echo "=== moduleinfo.json: the Linux and the Windows bundle differ"
    diff build/release/VST3/KV_Tarvic.vst3/$info build/win/VST3/KV_Tarvic.vst3/$info || true
    status=1
  fi
fi
exit "$status"
