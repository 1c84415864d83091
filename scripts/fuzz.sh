#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan+UBSan) and runs each for a bounded time
# from the project's seed corpus: scripts/fuzz.sh [seconds per target] [target...]
# Longer runs by hand: scripts/fuzz.sh 3600 fuzz_audio
# Two targets run at a time (KV_FUZZ_JOBS to change it). Each run works in
# build/fuzz/runs/<target>/ (its corpus grows there, never in the repository);
# a failing input is left there as crash-*, leak-* or timeout-*, and the run's
# log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=${KV_FUZZ_JOBS:-2}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target kv_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in build/fuzz/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi

out=build/fuzz/runs
mkdir -p "$out"

run_one() {
  local t=$1 work=$out/$1
  local seeds=fuzz/corpus/${t#fuzz_}
  rm -rf "$work" && mkdir -p "$work/corpus"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/"
  # The shipped description is a seed of the reader's target, as it stands now.
  [ "$t" = fuzz_uidesc ] && cp resource/plug.uidesc "$work/corpus/shipped.uidesc"
  local extra=()
  [ -f "fuzz/${t#fuzz_}.dict" ] && extra+=("-dict=$(pwd)/fuzz/${t#fuzz_}.dict")
  local start=$SECONDS status=0
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
     UBSAN_OPTIONS=print_stacktrace=1 \
     "../../fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 -max_len=8192 \
     "${extra[@]}" corpus >log.txt 2>&1) || status=$?
  echo "$status $((SECONDS - start))" >"$work/result"
}

echo "=== fuzzing ${targets[*]}: ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-24s %8s %14s %8s  %s\n' target seconds inputs corpus result
for t in "${targets[@]}"; do
  work=$out/$t
  read -r status took <"$work/result"
  units=$(grep -oE "stat::number_of_executed_units: *[0-9]+" "$work/log.txt" | grep -oE "[0-9]+$" || echo "?")
  corpus=$(find "$work/corpus" -type f | wc -l)
  crashes=$(ls "$work" | grep -cE '^(crash|leak|timeout|oom)-' || true)
  if [ "$status" -eq 0 ] && [ "$crashes" -eq 0 ]; then
    result="ok, 0 crashes"
  else
    result="FAILED (exit $status, $crashes failing inputs; $work/log.txt)"
    failed=1
  fi
  printf '%-24s %8s %14s %8s  %s\n' "$t" "$took" "$units" "$corpus" "$result"
done
if [ "$failed" -ne 0 ]; then
  for t in "${targets[@]}"; do
    read -r status _ <"$out/$t/result"
    if [ "$status" -ne 0 ]; then
      echo "--- $t: end of its log"
      tail -n 40 "$out/$t/log.txt"
    fi
  done
fi
exit $failed
