#!/usr/bin/env bash
# Runs every test:
#   1. the Release build's suite (what ships);
#   2. the same suite under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the thread stress test (setState/getState against process) under
#      ThreadSanitizer, the only thing built in that tree;
#   4. every fuzz target for a bounded time (KV_FUZZ_SECONDS, default 60 each);
#   5. the Windows build's tests under wine64, and Linux against Windows (test-win.sh);
#   6. the release files (scripts/release.sh), checked (tests/release/check_release.py, with
#      lintian), installed and run on Debian 11 in a root of their own
#      (tests/release/bullseye_check.sh) and built a second time in another folder, which must
#      give the same bytes (tests/release/check_reproducible.sh).
# Each sanitizer run ends with its figures: tests run and sanitizer reports.
set -euo pipefail
cd "$(dirname "$0")/.."
begin=$SECONDS

scripts/setup.sh

# What the sanitizers print when they find something.
readonly reportPattern='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|SUMMARY: UndefinedBehaviorSanitizer'
figures=()

build() {
  echo "=== $1: build"
  cmake --preset "$1" >/dev/null
  shift
  cmake --build --preset "$@"
}

# ctest with the whole output in a log; a summary on the console, the output of
# the failing tests again if any, and the test and report counts.
run_suite() {
  local preset=$1 log=build/$1/ctest.log status=0
  echo "=== $preset: tests (whole output in $log)"
  ctest --preset "$preset" -V >"$log" 2>&1 || status=$?
  sed -n '/tests passed/,$p' "$log"
  local total skipped reports
  total=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  skipped=$(grep -cE '^\s*[0-9]+ - .*\(Skipped\)$' "$log" || true)
  reports=$(grep -cE "$reportPattern" "$log" || true)
  if [ "$status" -ne 0 ]; then
    ctest --preset "$preset" --rerun-failed --output-on-failure || true
  fi
  figures+=("$preset: $((total - skipped)) tests run ($skipped skipped), exit $status, sanitizer reports: $reports")
  echo "${figures[-1]}"
  [ "$status" -eq 0 ] && [ "$reports" -eq 0 ]
}

build release release
run_suite release

build asan asan
run_suite asan

build tsan tsan --target stress_test
echo "=== tsan: thread stress test"
tsanLog=build/tsan/stress.log
tsanStatus=0
KV_STRESS_BLOCKS=${KV_STRESS_BLOCKS:-50000} TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1" \
  build/tsan/tests/reliability/stress_test >"$tsanLog" 2>&1 || tsanStatus=$?
grep -E '^stress|^\[  (PASSED|FAILED)' "$tsanLog" || true
tsanReports=$(grep -cE "$reportPattern" "$tsanLog" || true)
if [ "$tsanStatus" -ne 0 ]; then
  tail -n 80 "$tsanLog"
fi
figures+=("tsan: stress test exit $tsanStatus, sanitizer reports: $tsanReports")
echo "${figures[-1]}"
[ "$tsanStatus" -eq 0 ] && [ "$tsanReports" -eq 0 ]

scripts/fuzz.sh "${KV_FUZZ_SECONDS:-60}"

winStatus=0
scripts/test-win.sh || winStatus=$?
figures+=("win: tests under wine64 exit $winStatus")
echo "${figures[-1]}"
[ "$winStatus" -eq 0 ]

# The release files (the Linux ones built against Debian 11, the Windows ones from the tree
# built above), checked as a user gets them.
releaseStatus=0
releaseBegin=$SECONDS
{ scripts/release.sh && /usr/bin/python3 tests/release/check_release.py build/dist; } || releaseStatus=$?
figures+=("release: build/dist made and checked (lintian too), exit $releaseStatus, $((SECONDS - releaseBegin)) s")
echo "${figures[-1]}"
[ "$releaseStatus" -eq 0 ]

# ... on Debian 11, against the native build's samples; skipped (and said so) where this
# machine cannot make the root. 77: skipped.
stageBegin=$SECONDS
bullseyeStatus=0
tests/release/bullseye_check.sh build/dist build/release || bullseyeStatus=$?
case $bullseyeStatus in
  0) figures+=("bullseye: the release files installed and ran on Debian 11 ($((SECONDS - stageBegin)) s)") ;;
  77) figures+=("bullseye: SKIPPED, no Debian 11 root on this machine (see above)") ;;
  *) figures+=("bullseye: Debian 11 checks FAILED, exit $bullseyeStatus") ;;
esac
echo "${figures[-1]}"
[ "$bullseyeStatus" -eq 0 ] || [ "$bullseyeStatus" -eq 77 ]

# ... and made again from the same commit in another folder: the same bytes.
stageBegin=$SECONDS
reproStatus=0
tests/release/check_reproducible.sh build/dist || reproStatus=$?
case $reproStatus in
  0) figures+=("reproducible: a second release build gave the same four files ($((SECONDS - stageBegin)) s)") ;;
  77) figures+=("reproducible: SKIPPED, uncommitted changes (see above)") ;;
  *) figures+=("reproducible: the second release build DIFFERS, exit $reproStatus") ;;
esac
echo "${figures[-1]}"
[ "$reproStatus" -eq 0 ] || [ "$reproStatus" -eq 77 ]

echo "=== all passed in $(((SECONDS - begin) / 60)) min $(((SECONDS - begin) % 60)) s"
printf '%s\n' "${figures[@]}"
