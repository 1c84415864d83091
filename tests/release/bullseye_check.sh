#!/usr/bin/env bash
# Checks the Linux release files on the oldest system they are built for, Debian 11
# (glibc 2.31), in the root that scripts/bullseye-root.sh makes or reuses (chroot; as root):
#   - apt installs the .deb, resolving its dependencies from Debian 11's packages;
#   - the installed kv-tarvic-render renders the demo through the installed VST 3 bundle,
#     the same samples as the native build's renderer and bundle give on this machine;
#   - Debian 11's lv2apply (lilv-utils) runs the installed LV2 bundle on a file, and its
#     samples are the same, bit for bit, as lv2apply's on this machine through the LV2 bundle
#     of the native build (build/release);
#   - every module of the installed LV2 bundle loads (dlopen, then lv2_descriptor or
#     lv2ui_descriptor), by a small C program compiled in the root;
#   - the renderer runs from the unpacked archive, with the bundle beside it.
# Then apt removes the package again.
#
#   tests/release/bullseye_check.sh [dist folder, default build/dist] [native build, default build/release]
#
# Exit 0 when all passed, 1 on a failure, 77 (with the reason) when this machine cannot make
# the root: the checks are skipped then, not passed.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$(pwd)
dist=$(realpath "${1:-build/dist}")
native=$(realpath "${2:-build/release}")
begin=$SECONDS

version=$(sed -n 's/^#define KV_VERSION_STR "\(.*\)"$/\1/p' source/version.h)
uri=$(sed -n 's/^#define KV_LV2_URI "\(.*\)"$/\1/p' source/version.h)
deb=kv-tarvic_${version}_amd64.deb
tgz=KV_Tarvic-${version}-x86_64-linux.tar.gz

if [ "$(id -u)" -ne 0 ]; then
  echo "bullseye: SKIPPED, the Debian 11 checks did not run: chroot and mount need root"
  exit 77
fi
status=0
root=$(scripts/bullseye-root.sh) || status=$?
if [ "$status" -eq 3 ]; then
  echo "bullseye: SKIPPED, the Debian 11 checks did not run: no Debian 11 root on this machine (above why)"
  exit 77
elif [ "$status" -ne 0 ]; then
  exit 1
fi
echo "bullseye: root $root (ready after $((SECONDS - begin)) s)"

failures=()
check() { # check NAME COMMAND...: runs it, records a failure
  local name=$1
  shift
  if "$@"; then
    echo "bullseye: ok   $name"
  else
    echo "bullseye: FAIL $name"
    failures+=("$name")
  fi
}
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# What the programs need of the system: /proc (the renderer finds its folder through
# /proc/self/exe), /dev, and the name server for apt.
work=/tmp/kv-bullseye-check
mounts=()
cleanup() {
  in_root apt-get purge -y -qq kv-tarvic >/dev/null 2>&1 || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" || umount -l "${mounts[i]}" || true; done
  rm -rf "${root:?}$work"
}
trap cleanup EXIT
for m in proc dev; do
  if ! mountpoint -q "$root/$m"; then
    if [ "$m" = proc ]; then mount -t proc proc "$root/proc"; else mount --bind /dev "$root/dev"; fi
    mounts+=("$root/$m")
  fi
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
rm -rf "${root:?}$work"
mkdir -p "$root$work/home" "$root$work/archive"
cp "$dist/$deb" "$dist/$tgz" tests/release/loadmodules.c "$root$work/"

# The input for both lv2apply runs, and the reference outputs on this machine (Debian 12,
# the native build's renderer and bundles).
"$native/bin/kv-tarvic-render" --quiet --demo --bypass --bits float "$root$work/input.wav" >/dev/null
"$native/bin/kv-tarvic-render" --quiet --demo "$root$work/native-demo.wav" >/dev/null
LV2_PATH="$native/LV2" lv2apply -i "$root$work/input.wav" -o "$root$work/native.wav" "$uri"

# apt resolves the package's dependencies from Debian 11's packages (it asks the registry
# only for what the root does not have yet).
apt_log=$root$work/apt.log
install_deb() {
  in_root apt-get install -y -q --no-install-recommends "$work/$deb" >"$apt_log" 2>&1 ||
    { in_root apt-get update -q >>"$apt_log" 2>&1 &&
      in_root apt-get install -y -q --no-install-recommends "$work/$deb" >>"$apt_log" 2>&1; } ||
    { tail -n 20 "$apt_log"; return 1; }
  in_root dpkg-query -W -f='${Status}\n' kv-tarvic | grep -q "install ok installed"
}
check "apt installs $deb" install_deb

render_vst3() {
  local json
  json=$(in_root env HOME=$work/home kv-tarvic-render --quiet --json --demo "$work/demo.wav") || return 1
  python3 -c 'import json, sys; p = json.loads(sys.argv[1])["plugin"]["path"]; print("  through", p); sys.exit(p != "/usr/lib/vst3/KV_Tarvic.vst3")' "$json" || return 1
  python3 tests/release/same_samples.py "$root$work/native-demo.wav" "$root$work/demo.wav" | sed 's/^/  /'
  return "${PIPESTATUS[0]}"
}
check "kv-tarvic-render renders the demo through /usr/lib/vst3/KV_Tarvic.vst3, as on Debian 12" render_vst3

lv2apply_same() {
  in_root lv2apply -i "$work/input.wav" -o "$work/bullseye.wav" "$uri" || return 1
  python3 tests/release/same_samples.py "$root$work/native.wav" "$root$work/bullseye.wav" | sed 's/^/  /'
  return "${PIPESTATUS[0]}"
}
check "lv2apply through /usr/lib/lv2/KV_Tarvic.lv2 gives Debian 12's samples" lv2apply_same

load_modules() {
  in_root gcc-10 -O1 -o "$work/loadmodules" "$work/loadmodules.c" -ldl || return 1
  local modules
  modules=$(cd "$root" && ls usr/lib/lv2/KV_Tarvic.lv2/*.so | sed 's|^|/|')
  in_root "$work/loadmodules" $modules | sed 's/^/  /'
  return "${PIPESTATUS[0]}"
}
check "every module of the LV2 bundle loads (lv2_descriptor, lv2ui_descriptor)" load_modules

archive_renders() {
  tar -xzf "$root$work/$tgz" -C "$root$work/archive" || return 1
  local top=$work/archive/KV_Tarvic-${version}-x86_64-linux json
  json=$(in_root env HOME=$work/home "$top/bin/kv-tarvic-render" --quiet --json --demo "$work/archive-demo.wav") ||
    return 1
  python3 -c 'import json, sys; p = json.loads(sys.argv[1])["plugin"]["path"]; print("  through", p); sys.exit(p != sys.argv[2])' \
    "$json" "$top/lib/vst3/KV_Tarvic.vst3"
}
check "the unpacked archive's renderer renders the demo through the bundle beside it" archive_renders

echo "bullseye: $((SECONDS - begin)) s"
if [ ${#failures[@]} -ne 0 ]; then
  printf 'bullseye: FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "bullseye: the release files install and run on Debian 11"
