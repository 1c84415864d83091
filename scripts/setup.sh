#!/usr/bin/env bash
# Installs what building and testing kv Tarvic needs on Debian 12, from
# Debian's packages only. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config file
  juce-modules-source-data            # the VST 3 SDK core (interfaces, base, public.sdk parts)
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libcairo2-dev libexpat1-dev libfontconfig-dev fonts-dejavu-core
  libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev # the editor's keys, in the keyboard's layout
  libsndfile1-dev libebur128-dev       # the renderer's audio files; the loudness meter its tests hold it to
  lv2-dev                             # the LV2 edition: LV2's headers and vocabularies
  liblilv-dev lilv-utils sordi        # ... read back as hosts read it (lilv, lv2apply, sord_validate)
  libgtk-3-dev                        # ... its GTK 3 UI (the editor in a GTK 3 widget)
  gstreamer1.0-tools gstreamer1.0-plugins-bad # ... run by GStreamer's lv2 element (gst-launch-1.0)
  gstreamer1.0-plugins-good           #     reading and writing WAV files there (wavparse, wavenc)
  xvfb xauth libxcb-xtest0-dev        # editor tests in a real X server
  libxcb-keysyms1-dev                 # ... typing into it
  clang libclang-rt-14-dev            # fuzzing and sanitizer runtimes
  libpixman-1-dev                     # held by the test programs in sanitizer builds
  g++-mingw-w64-x86-64-posix googletest # the Windows bundle, cross-built, with its tests
  wine64 python3-pefile               # ... run under Wine; its PE file read back
  wine64-preloader                    # ... which reserves Windows' fixed addresses before the heap
                                      #     can take them (without it, 1 start in a few thousand fails)
  nsis                                # the Windows installer (makensis)
  7zip                                # ... unpacked by the release check (7zz reads NSIS)
  debootstrap                         # the Debian 11 root that the Linux release files are built
                                      #     against and tested in (scripts/bullseye-root.sh)
  lintian                             # the release check: Debian's checks of the .deb
  ccache                              # the release check's second build (reproducibility)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
