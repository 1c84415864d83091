#!/usr/bin/env bash
# Builds the Windows x64 bundle (cross-built with mingw-w64) and its release archive:
#   build/win/VST3/KV_Tarvic.vst3                    the bundle folder
#   build/win/KV_Tarvic-<version>-x86_64-win.zip     the same folder, zipped
# On Windows the bundle folder goes into C:\Program Files\Common Files\VST3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset win >/dev/null
cmake --build --preset win --target KV_Tarvic kv_zip
echo "Bundle:  $(pwd)/build/win/VST3/KV_Tarvic.vst3"
echo "Archive: $(ls "$(pwd)"/build/win/KV_Tarvic-*-x86_64-win.zip)"
