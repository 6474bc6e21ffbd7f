#!/usr/bin/env bash
# Sets up and runs every test suite: installs what is missing (PostgreSQL 15
# too), checks the layout of the sources and the direction of their includes,
# builds, starts a throw-away PostgreSQL server on 127.0.0.1, runs ctest and
# stops the server again.
#   scripts/test.sh             the release build in build/ (what CI runs)
#   scripts/test.sh --sanitize  everything built with AddressSanitizer and
#                               UndefinedBehaviorSanitizer in build-sanitize/
#   scripts/test.sh --sanitize-ci
#                               the same build of only the suites labelled
#                               sanitize-ci (parsing and card paths: core,
#                               cards, function cards, network, PMS, handsets,
#                               without the window suites; tests/CMakeLists.txt)
#                               and the programs they run: what CI runs after
#                               the release build
set -euo pipefail
SANITIZE=0
SUBSET=0
for a in "$@"; do
  case "$a" in
    --sanitize) SANITIZE=1 ;;
    --sanitize-ci) SANITIZE=1 SUBSET=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize | --sanitize-ci]" >&2; exit 2 ;;
  esac
done
if [ "$SANITIZE" = 1 ]; then
  export LOCKDESK_BUILD_DIR="${LOCKDESK_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-sanitize}"
fi
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TEST_PACKAGES=(postgresql-15 postgresql-client-15 poppler-utils unzip sqlite3 clang-format)
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

log "Checking the source layout"
bash "$ROOT/scripts/check-format.sh"
bash "$ROOT/scripts/check-layers.sh"

if [ "$SANITIZE" = 1 ]; then
  CMAKE_EXTRA_ARGS=(-DLOCKDESK_SANITIZE=ON -DLOCKDESK_BUILD_BENCH=OFF)
  # Leak reports are left to a tool of their own: Qt's and fontconfig's
  # process-wide caches are never freed and would drown them.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
if [ "$SUBSET" = 1 ]; then
  # build_all's steps, for one target only.
  log "Configuring and building the sanitize-ci suites in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CMAKE_EXTRA_ARGS[@]}" >/dev/null
  cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target lockdesk_sanitize_ci
  mkdir -p "$APP/Language" "$APP/pic"
  CTEST_ARGS=(-L '^sanitize-ci$')
else
  build_all
  CTEST_ARGS=()
fi

PGBIN=/usr/lib/postgresql/15/bin
PGPORT="${LOCKDESK_TEST_PG_PORT:-55432}"
# The server's files live in /tmp so that the postgres account can reach them
# wherever the checkout is.
PGDIR="/tmp/lockdesk-pgtest-$PGPORT"
PGUSER_OS=postgres
run_pg() {
  if [ "$(id -u)" = 0 ]; then runuser -u "$PGUSER_OS" -- "$@"; else "$@"; fi
}

stop_pg() {
  if [ -f "$PGDIR/data/postmaster.pid" ]; then
    run_pg "$PGBIN/pg_ctl" -D "$PGDIR/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$PGDIR"
}

# A server left over by an interrupted run is stopped and thrown away.
stop_pg
trap stop_pg EXIT

log "Starting a throw-away PostgreSQL on 127.0.0.1:$PGPORT"
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
while port_busy "$PGPORT"; do PGPORT=$((PGPORT + 1)); done
mkdir -p "$PGDIR/data" "$PGDIR/sock"
chmod 755 "$PGDIR"
if [ "$(id -u)" = 0 ]; then chown -R "$PGUSER_OS" "$PGDIR"; fi
PGPASS="$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
run_pg "$PGBIN/initdb" -D "$PGDIR/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$PGDIR/initdb.log"
run_pg "$PGBIN/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $PGPORT -k $PGDIR/sock -c fsync=off" start >/dev/null
run_pg psql -h "$PGDIR/sock" -p "$PGPORT" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
  -c "CREATE ROLE lockdesk_test LOGIN CREATEDB PASSWORD '$PGPASS'"

export LOCKDESK_TEST_PG="host=127.0.0.1 port=$PGPORT user=lockdesk_test password=$PGPASS"
export QT_QPA_PLATFORM=offscreen

log "Running the test suites"
cd "$BUILD"
ctest --output-on-failure --timeout 900 "${CTEST_ARGS[@]}"
