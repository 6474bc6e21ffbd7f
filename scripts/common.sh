#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, build, lay out build/app/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LOCKDESK_BUILD_DIR:-$ROOT/build}"
APP="$BUILD/app"
# Every checkout shares the compiler cache: paths inside it are hashed
# relative to the build folder, wherever the checkout lies, and the build
# folder's own path is left out of the hash.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
CMAKE_EXTRA_ARGS=()

BUILD_PACKAGES=(cmake g++ make pkg-config ccache
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-charts-dev libqt6opengl6-dev qt6-multimedia-dev qt6-qpa-plugins
  libsodium-dev libxlsxwriter-dev zlib1g-dev libhidapi-dev
  fonts-wqy-microhei fonts-dejavu-core qt6-translations-l10n)

log() { printf '\033[1m== %s\033[0m\n' "$*"; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages of the arguments that are not installed yet.
install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    log "Installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_all() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  log "Configuring and building in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CMAKE_EXTRA_ARGS[@]}" >/dev/null
  cmake --build "$BUILD" -j "$jobs"
  mkdir -p "$APP/Language" "$APP/pic"
}
