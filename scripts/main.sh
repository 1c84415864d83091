#!/usr/bin/env bash
# Sets up the machine, builds the plug-in (VST 3 and LV2) and its renderer,
# installs them for this user (~/.vst3, ~/.lv2 and ~/.local/bin) and renders the
# built-in demo through the installed bundle: the summary is printed, the audio
# and its plot are left in build/release/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
# What it installs and runs only (the target kv_shipped); scripts/test.sh builds the rest.
cmake --build --preset release --target kv_shipped
cmake --install build/release >/dev/null

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
if [ ! -x "$bin_dir/kv-tarvic-render" ]; then
  # A build folder configured with a prefix installs there instead.
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/release/CMakeCache.txt)
  vst3_dir="$prefix/lib/vst3"
  lv2_dir="$prefix/lib/lv2"
  bin_dir="$prefix/bin"
fi
echo "Installed the VST 3 bundle to $vst3_dir/KV_Tarvic.vst3, the LV2 bundle to $lv2_dir/KV_Tarvic.lv2"
echo "and the renderer to $bin_dir/kv-tarvic-render"

demo_dir=build/release/demo
mkdir -p "$demo_dir"
echo
"$bin_dir/kv-tarvic-render" --plugin "$vst3_dir/KV_Tarvic.vst3" \
  --demo "$demo_dir/demo-limited.wav" --plot "$demo_dir/demo-limited.png"
echo
echo "Demo audio: $(pwd)/$demo_dir/demo-limited.wav"
echo "Plot:       $(pwd)/$demo_dir/demo-limited.png"
