#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, installs the bundle and runs audio through it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
cmake --install build/release
echo "Installed the bundle to $(cmake -L -N build/release 2>/dev/null | sed -n 's/^KV_VST3_INSTALL_DIR:PATH=//p')"
