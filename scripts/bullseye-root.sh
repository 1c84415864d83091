#!/usr/bin/env bash
# Makes (or reuses) a Debian 11 "bullseye" root, the oldest system that the Linux release
# files are built for (glibc 2.31, like Ubuntu 20.04), and prints its path. The release
# build compiles against it (cmake/bullseye-sysroot.cmake) and the release stage installs
# and runs the release files inside it (tests/release/bullseye_check.sh).
#
#   scripts/bullseye-root.sh            prints the root's path; exit 3 when it cannot be made
#
# The root is made once by debootstrap from Debian's registry, as root, and kept outside the
# clone in ${KV_BULLSEYE_CACHE:-${XDG_CACHE_HOME:-~/.cache}/kv-tarvic}/bullseye-root-<hash>,
# keyed by a hash of the package list below: the same list is reused, a changed one makes a
# new root. Exit 3 (and the reason on standard error) when this machine cannot make it: not
# root, no debootstrap, or no way to the registry.
set -euo pipefail

# What building needs (GCC 10's C++ runtime, which is statically linked, and the headers of
# the libraries the modules link), and what the checks run there (lv2apply).
packages=(
  g++-10 libc6-dev
  libcairo2-dev libxcb1-dev libexpat1-dev libfontconfig-dev
  libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev
  libsndfile1-dev libebur128-dev lv2-dev
  libgtk-3-dev dbus-x11                   # the LV2 edition's GTK 3 UI (dbus-x11: the session bus that
                                          # GTK's settings service needs, which debootstrap does not pick)
  libxcb-xtest0-dev libxcb-keysyms1-dev   # the snapshot writer run while building
  lilv-utils
)
mirror=${KV_BULLSEYE_MIRROR:-http://deb.debian.org/debian}

cache=${KV_BULLSEYE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kv-tarvic}
key=$(printf '%s\n' bullseye "${packages[@]}" | sha256sum | cut -c1-12)
root=$cache/bullseye-root-$key

# The root serves as a sysroot too: links that point to absolute paths (such as
# /usr/lib64/ld-linux-x86-64.so.2 -> /lib/x86_64-linux-gnu/ld-2.31.so) would lead the linker
# out of it, into this machine's files. Made relative, they lead to the same files from
# inside and outside.
relative_links() {
  local link target
  find "$1/usr/lib" "$1/usr/lib64" -lname '/*' 2>/dev/null | while read -r link; do
    target=$(readlink "$link")
    ln -sfr "$1$target" "$link"
  done
}

if [ -f "$root/.kv-complete" ]; then
  relative_links "$root"
  echo "$root"
  exit 0
fi

cannot() {
  echo "bullseye root: cannot make it on this machine: $*" >&2
  exit 3
}
[ "$(id -u)" -eq 0 ] || cannot "debootstrap and chroot need root"
command -v debootstrap >/dev/null || cannot "no debootstrap (apt-get install debootstrap)"
curl -fsI --max-time 20 "$mirror/dists/bullseye/Release" >/dev/null 2>&1 ||
  cannot "the registry $mirror does not answer"

mkdir -p "$cache"
work=$root.partial
rm -rf "$work"
log=$cache/bullseye-root-$key.log
echo "bullseye root: making $root with debootstrap (log in $log)" >&2
list=$(IFS=,; echo "${packages[*]}")
if ! debootstrap --variant=minbase --include="$list" bullseye "$work" "$mirror" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  rm -rf "$work"
  cannot "debootstrap failed"
fi
# Downloaded packages are not needed again; apt in the root answers from the registry.
rm -rf "$work"/var/cache/apt/archives/*.deb
relative_links "$work"
touch "$work/.kv-complete"
mv "$work" "$root"
echo "$root"
