#!/usr/bin/env bash
# Builds the Windows x64 bundle (cross-built with mingw-w64), its archive and its installer:
#   build/win/VST3/KV_Tarvic.vst3                        the bundle folder
#   build/win/KV_Tarvic-<version>-x86_64-win.zip         the same folder, zipped
#   build/win/KV_Tarvic-<version>-x86_64-win-setup.exe   the installer (NSIS)
# On Windows the bundle folder goes into C:\Program Files\Common Files\VST3. Its
# moduleinfo.json and editor snapshots are written by the DLL's own build run under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset win >/dev/null
cmake --build --preset win --target kv_bundle kv_zip kv_installer
echo "Bundle:    $(pwd)/build/win/VST3/KV_Tarvic.vst3"
echo "Archive:   $(ls "$(pwd)"/build/win/KV_Tarvic-*-x86_64-win.zip)"
echo "Installer: $(ls "$(pwd)"/build/win/KV_Tarvic-*-x86_64-win-setup.exe)"
