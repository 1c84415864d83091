#!/usr/bin/env bash
# Builds every release file from this tree into build/dist/, with their checksums:
#   kv-tarvic_<version>_amd64.deb                Debian package (bundle and renderer)
#   KV_Tarvic-<version>-x86_64-linux.tar.gz      the same for other distributions, with a note
#   KV_Tarvic-<version>-x86_64-win.zip           the Windows bundle folder
#   KV_Tarvic-<version>-x86_64-win-setup.exe     the Windows installer
#   SHA256SUMS                                   sha256sum -c SHA256SUMS checks them
# The Linux files come from build/release, the Windows ones from build/win (cross-built with
# mingw-w64; the module information and editor snapshots of its bundle are written under
# wine64). The version comes from source/version.h.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
version=$(sed -n 's/^#define KV_VERSION_STR "\(.*\)"$/\1/p' source/version.h)

echo "=== release $version: Linux"
cmake --preset release >/dev/null
# Everything: cpack's install step wants the whole build.
cmake --build --preset release
(cd build/release && cpack -G DEB >/dev/null)
cmake --build --preset release --target kv_tarball

echo "=== release $version: Windows"
scripts/build-win.sh

dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build/release/kv-tarvic_"$version"_amd64.deb \
   build/release/KV_Tarvic-"$version"-x86_64-linux.tar.gz \
   build/win/KV_Tarvic-"$version"-x86_64-win.zip \
   build/win/KV_Tarvic-"$version"-x86_64-win-setup.exe \
   "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)

echo "=== release $version: $(pwd)/$dist"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{ printf "%10d  %s\n", $5, $NF }')
