#!/usr/bin/env bash
# Builds the Debian package lockdesk_<version>_<arch>.deb in build-package/:
# a Release build without tests and benchmarks, installed below /usr by CPack;
# the dependencies on shared libraries are computed from the binaries
# (dpkg-shlibdeps). Then lintian checks the package.
#   scripts/package.sh             install what is missing, build, package, lintian
#   scripts/package.sh --no-lint   the same without lintian
set -euo pipefail
export LOCKDESK_BUILD_DIR="${LOCKDESK_PACKAGE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-package}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LINT=1
for a in "$@"; do
  case "$a" in
    --no-lint) LINT=0 ;;
    *) echo "usage: scripts/package.sh [--no-lint]" >&2; exit 2 ;;
  esac
done

PACKAGE_TOOLS=(dpkg-dev file)
[ "$LINT" = 1 ] && PACKAGE_TOOLS+=(lintian)
install_missing "${BUILD_PACKAGES[@]}" "${PACKAGE_TOOLS[@]}"

# Debian's compiler and linker flags (hardening included) for what ships.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"

log "Configuring and building the Release build in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLOCKDESK_BUILD_TESTS=OFF -DLOCKDESK_BUILD_BENCH=OFF -DLOCKDESK_FUZZ=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)"

log "Packaging"
rm -f "$BUILD"/lockdesk_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
deb="$(ls "$BUILD"/lockdesk_*.deb)"
log "Built $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

if [ "$LINT" = 1 ]; then
  log "lintian"
  # Errors fail the build; the warnings left are listed in docs/install.md.
  lintian --fail-on error --info "$deb"
fi
echo "$deb"
