#!/usr/bin/env bash
# Builds every release file from this tree into build/dist/, with their checksums:
#   kv-tarvic_<version>_amd64.deb                Debian package (bundle and renderer)
#   KV_Tarvic-<version>-x86_64-linux.tar.gz      the same for other distributions, with a note
#   KV_Tarvic-<version>-x86_64-win.zip           the Windows bundle folder
#   KV_Tarvic-<version>-x86_64-win-setup.exe     the Windows installer
#   SHA256SUMS                                   sha256sum -c SHA256SUMS checks them
# The Linux files come from build/dist-linux, built against a Debian 11 root (glibc 2.31;
# scripts/bullseye-root.sh makes it once and keeps it outside the clone) with this machine's
# clang, the C++ runtime linked statically: they run on glibc 2.31 and later. The Windows ones
# come from build/win (cross-built with mingw-w64; the module information and editor
# snapshots of its bundle are written under wine64). The version comes from source/version.h.
#
# The same commit gives the same bytes in any folder: SOURCE_DATE_EPOCH is the last commit's
# time, the archives hold their files in a fixed order with fixed times, and no path of the
# build is compiled in (tests/release/check_reproducible.sh builds twice and compares).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
version=$(sed -n 's/^#define KV_VERSION_STR "\(.*\)"$/\1/p' source/version.h)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)
fi
export SOURCE_DATE_EPOCH
# Compiled objects from an earlier build of the same sources, in any folder, are reused.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$(pwd) CCACHE_NOHASHDIR=1
fi

echo "=== release $version: Linux (against Debian 11)"
status=0
KV_BULLSEYE_ROOT=$(scripts/bullseye-root.sh) || status=$?
if [ "$status" -ne 0 ]; then
  echo "release: no Debian 11 root (above why): the Linux release files cannot be built for glibc 2.31" >&2
  exit 1
fi
export KV_BULLSEYE_ROOT
cmake --preset dist-linux >/dev/null
# Everything: cpack's install step wants the whole build.
cmake --build --preset dist-linux
(cd build/dist-linux && cpack -G DEB >/dev/null)
cmake --build --preset dist-linux --target kv_tarball

echo "=== release $version: Windows"
scripts/build-win.sh

dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build/dist-linux/kv-tarvic_"$version"_amd64.deb \
   build/dist-linux/KV_Tarvic-"$version"-x86_64-linux.tar.gz \
   build/win/KV_Tarvic-"$version"-x86_64-win.zip \
   build/win/KV_Tarvic-"$version"-x86_64-win-setup.exe \
   "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)

echo "=== release $version: $(pwd)/$dist"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{ printf "%10d  %s\n", $5, $NF }')
