#!/usr/bin/env bash
# Installs the binary packages of PACKAGE_DIR into a throw-away copy of this machine's root,
# runs the autopkgtest checks of the source package beside them (its .dsc) there against the
# installed packages, purges them and lists what they left behind. The copy is an overlay of / whose changes live in memory, in a mount
# namespace of its own: the machine's own root is never written.
#   throwaway_root.sh PACKAGE_DIR
# Prints what it does; exits non-zero when a check fails or a file is left.
set -euo pipefail
packages="$(realpath "$1")"
dsc="$(cd "$packages" && ls ./*.dsc)"
[ "$(echo "$dsc" | wc -l)" -eq 1 ] || { echo "$packages: not one source package (.dsc) but: $dsc" >&2; exit 1; }

if [ "${WORMPIT_IN_THROWAWAY_ROOT:-}" != 1 ]; then
  # Root makes the namespace itself; anyone else through a user namespace, as root in it.
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
  exec env WORMPIT_IN_THROWAWAY_ROOT=1 unshare --mount --propagation private "${as_root[@]}" "$0" "$@"
fi

layers="$(mktemp -d)"
trap 'umount -R "$layers" 2>/dev/null || true; rm -rf "$layers"' EXIT
mount -t tmpfs -o mode=0755 wormpit-layers "$layers"
mkdir "$layers"/{changes,work,root}
mount -t overlay -o "lowerdir=/,upperdir=$layers/changes,workdir=$layers/work" wormpit-root "$layers/root"
root="$layers/root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
# A fresh /tmp and /run: no service of this machine is seen as running there.
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
mkdir "$root/tmp/packages"
mount --bind -o ro "$packages" "$root/tmp/packages"

debs=()
for deb in "$packages"/*.deb; do debs+=("/tmp/packages/$(basename "$deb")"); done
names=()
for deb in "$packages"/*.deb; do names+=("$(dpkg-deb -f "$deb" Package)"); done

echo "== installing ${names[*]}"
chroot "$root" dpkg -i "${debs[@]}"

echo "== autopkgtest against the installed packages"
# The null runner in the copy runs debian/tests/control of the source package there; what the
# tests depend on is installed already, so it installs nothing.
chroot "$root" autopkgtest --no-built-binaries "/tmp/packages/${dsc#./}" -- null

echo "== purging ${names[*]}"
chroot "$root" dpkg --purge "${names[@]}"

# Everything the packages changed, seen as the overlay's own files; dpkg's and apt's records of
# what happened are kept, and so are the caches their triggers rebuild.
left="$(cd "$layers/changes" && find . -path ./tmp -prune -o -path ./run -prune -o -print |
  { grep -i wormpit || true; } | { grep -v -E '^\./var/(lib/dpkg|log|cache/apt|lib/apt)/' || true; })"
if [ -n "$left" ]; then
  echo "left behind after the purge:" >&2
  echo "$left" >&2
  exit 1
fi
echo "the purge left nothing of ${names[*]} behind"
