#!/usr/bin/env bash
# Proves the Debian package on a brand-new minimal Debian 12 (a debootstrap
# root entered with chroot), as root:
#   scripts/check-package.sh [build-package/lockdesk_<version>_<arch>.deb]
#   scripts/check-package.sh --from-source
#       the README's way: the checkout (committed or not) is copied into the
#       root and the package is built there with scripts/package.sh first
# apt installs the package, two operators of the group lockdesk create the demo
# hotel, start the program offscreen and work on the same database, the program
# loads its encoder library and starts dorvask only from root-owned paths of
# the package (not from what an operator planted in the shared folder), the device
# server runs as its own user on the shared folder, the modes of the program
# folder are checked, systemd-analyze verifies the service unit, and apt
# removes the package again.
# The root lives in $FRESH_PKG_DIR (default /tmp/fresh-pkg); its base tar is
# copied from $FRESH_BASE_TAR when that exists, else made with debootstrap.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FROM_SOURCE=0
if [ "${1:-}" = --from-source ]; then
  FROM_SOURCE=1
  deb=
else
  deb="${1:-$(find "$ROOT/build-package" -maxdepth 1 -name 'lockdesk_*.deb' 2>/dev/null | sort | tail -n 1)}"
  if [ -z "$deb" ] || [ ! -f "$deb" ]; then echo "no package: run scripts/package.sh first" >&2; exit 2; fi
fi
[ "$(id -u)" = 0 ] || { echo "run as root (chroot)" >&2; exit 2; }

work="${FRESH_PKG_DIR:-/tmp/fresh-pkg}"
base="$work/base.tar"
root="$work/root"
seed_tar="${FRESH_BASE_TAR:-/tmp/fresh-debian/base.tar}"
mkdir -p "$work"

mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

cleanup() {
  for m in dev/pts dev/shm dev proc sys; do
    if mountpoint -q "$root/$m" 2>/dev/null; then umount -l "$root/$m" || true; fi
  done
}
trap cleanup EXIT

if [ ! -s "$base" ]; then
  if [ -s "$seed_tar" ]; then
    cp "$seed_tar" "$base.part" && mv "$base.part" "$base"
  else
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    rm -rf "$work/seed"
    debootstrap --variant=minbase bookworm "$work/seed" "$mirror" >"$work/debootstrap.log" 2>&1
    tar -C "$work/seed" -cf "$base" . && rm -rf "$work/seed"
  fi
fi

cleanup; rm -rf "$root"; mkdir -p "$root"; tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/" 2>/dev/null || true
if [ -f /etc/apt/sources.list ]; then cp /etc/apt/sources.list "$root/etc/apt/sources.list"; fi
rm -f "$root"/etc/apt/sources.list.d/*.disabled* 2>/dev/null || true
cp "$ROOT/scripts/check-package-inside.sh" "$root/root/"
mount -t proc proc "$root/proc"; mount --rbind /sys "$root/sys"; mount --rbind /dev "$root/dev"
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8 bash -c "$1"
}

if [ "$FROM_SOURCE" = 1 ]; then
  mkdir -p "$root/project"
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf -) | tar -C "$root/project" -xf -
  echo "== fresh Debian: scripts/package.sh (log: $work/package.log)"
  if ! in_root "cd /project && scripts/package.sh" >"$work/package.log" 2>&1; then
    echo "   FAILED:"; tail -n 30 "$work/package.log" | sed 's/^/   | /'; exit 1
  fi
  echo "   passed"
  deb="$(find "$root/project/build-package" -maxdepth 1 -name 'lockdesk_*.deb' | sort | tail -n 1)"
else
  cp "$deb" "$root/root/"
  deb="$root/root/$(basename "$deb")"
fi

echo "== fresh Debian: installing and exercising $(basename "$deb") (log: $work/check.log)"
if in_root "bash /root/check-package-inside.sh ${deb#"$root"}" >"$work/check.log" 2>&1; then
  grep '^ok ' "$work/check.log" | sed 's/^/   /'
  echo "   passed"
else
  echo "   FAILED:"; tail -n 40 "$work/check.log" | sed 's/^/   | /'; exit 1
fi

