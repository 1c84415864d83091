#!/usr/bin/env bash
# Builds the release files a second time, from the same commit in another folder (a clone in
# build/repro/kv-tarvic), and compares them byte for byte with those in the dist folder: the
# .deb, the Linux archive, the Windows zip and the installer must be the same files.
# ccache (scripts/release.sh uses it) makes the second build cheap on a machine that built
# the first.
#
#   tests/release/check_reproducible.sh [dist folder, default build/dist]
#
# Exit 0 when all four are identical, 1 when any differs, 77 (with the reason) when the work
# tree has uncommitted changes: the first build had them and the commit does not.
set -euo pipefail
cd "$(dirname "$0")/../.."
dist=$(realpath "${1:-build/dist}")
begin=$SECONDS

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: SKIPPED, not compared: the work tree has uncommitted changes (git status)"
  exit 77
fi
commit=$(git rev-parse HEAD)
second=build/repro/kv-tarvic

# The second tree goes, with the Wine server of its Windows build's prefix first: a server
# still ending writes into the prefix while it is removed.
remove_second() {
  local prefix=$second/build/win/wineprefix wineserver
  if [ -d "$prefix" ]; then
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    WINEPREFIX=$(realpath "$prefix") timeout 30 "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$(realpath "$prefix") timeout 30 "$wineserver" -w 2>/dev/null || true
  fi
  rm -rf "$second" 2>/dev/null || { sleep 2; rm -rf "$second"; }
}
remove_second
mkdir -p build/repro
git clone -q --shared --no-checkout . "$second"
git -C "$second" checkout -q --detach "$commit"
log=$(pwd)/build/repro/release.log
echo "reproducible: building $commit again in $(pwd)/$second (log in $log)"
if ! (cd "$second" && scripts/release.sh) >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "reproducible: the second build failed"
  exit 1
fi

status=0
for file in $(cd "$dist" && ls -- *.deb *.tar.gz *.zip *.exe); do
  if cmp -s "$dist/$file" "$second/build/dist/$file"; then
    echo "reproducible: identical  $file ($(stat -c %s "$dist/$file") bytes)"
  else
    echo "reproducible: DIFFERENT  $file: $(cmp "$dist/$file" "$second/build/dist/$file" | head -n 1)"
    status=1
  fi
done
echo "reproducible: second build and comparison in $((SECONDS - begin)) s"
if [ "$status" -eq 0 ]; then
  remove_second
fi
exit "$status"
