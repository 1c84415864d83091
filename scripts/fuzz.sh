#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan+UBSan) and runs each for a bounded time
# from the project's seed corpus: scripts/fuzz.sh [seconds per target] [target...]
# Longer runs by hand: scripts/fuzz.sh 3600 fuzz_audio
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in build/fuzz/fuzz/fuzz_*; do targets+=("$(basename "$exe")"); done
fi

out=build/fuzz/runs
mkdir -p "$out"
status=0
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/${t#fuzz_}
  work=$out/$t
  rm -rf "$work" && mkdir -p "$work/corpus"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/"
  echo "=== $t: ${seconds}s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "../../fuzz/$t" -max_total_time="$seconds" \
        -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 corpus >log.txt 2>&1); then
    status=1
    echo "!!! $t failed; see $work/log.txt"
    tail -n 40 "$work/log.txt"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/log.txt" | sed "s/^/$t /" || true
done
exit $status
