#!/usr/bin/env bash
# Sets up and starts LockDesk on the embedded database with the simulated encoder.
#   scripts/run.sh            install what is missing, build, lay out build/app/, start the program
#   scripts/run.sh --prepare  everything but the start
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PREPARE_ONLY=0
for a in "$@"; do
  case "$a" in
    --prepare) PREPARE_ONLY=1 ;;
    *) echo "usage: scripts/run.sh [--prepare]" >&2; exit 2 ;;
  esac
done

install_missing "${BUILD_PACKAGES[@]}"
build_all

if [ -x "$APP/lockdeskctl" ] && [ ! -e "$APP/db/lock.db" ] && [ ! -e "$APP/Tamberlyn.ini" ]; then
  log "Creating the demo hotel"
  "$APP/lockdeskctl" demo || echo "warning: the demo hotel could not be created" >&2
fi

if [ "$PREPARE_ONLY" = 1 ]; then
  log "The program folder is ready: $APP"
  exit 0
fi
log "Starting $APP/lockdesk"
exec "$APP/lockdesk"
