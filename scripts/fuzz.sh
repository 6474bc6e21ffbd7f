#!/usr/bin/env bash
# Builds the four libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs each for a bounded
# time, starting from a few well-formed inputs:
#   fuzz_rmt_frames           device-server frames, status datagrams, record texts
#   fuzz_pms_records          the PMS record reader and the link fed by it
#   fuzz_roomboard_datagrams  status datagrams through the room board's listener
#   fuzz_cardimage            card images of the simulated encoder
#
#   scripts/fuzz.sh [seconds] [target...]   60 seconds each, every target
#
# CI runs it after the sanitizer suites (.ci/run). A finding stops the target
# and fails the run; the input that caused it is kept in build-fuzz/fuzz/
# (crash-*, leak-*, timeout-*) and can be replayed with
#   build-fuzz/fuzz/<target> <file>
# The corpora grow in build-fuzz/fuzz/<target>-corpus/ from run to run.
set -euo pipefail
SECONDS_EACH="${1:-${LOCKDESK_FUZZ_SECONDS:-60}}"
case "$SECONDS_EACH" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds] [target...]" >&2; exit 2 ;;
esac
shift || true
export LOCKDESK_BUILD_DIR="${LOCKDESK_FUZZ_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-fuzz}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ALL_TARGETS=(fuzz_rmt_frames fuzz_pms_records fuzz_roomboard_datagrams fuzz_cardimage)
TARGETS=("$@")
[ "${#TARGETS[@]}" -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")
for t in "${TARGETS[@]}"; do
  case " ${ALL_TARGETS[*]} " in
    *" $t "*) ;;
    *) echo "unknown fuzz target $t (one of: ${ALL_TARGETS[*]})" >&2; exit 2 ;;
  esac
done

install_missing "${BUILD_PACKAGES[@]}" clang libclang-rt-dev

log "Configuring and building the fuzz targets in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLOCKDESK_FUZZ=ON \
  -DLOCKDESK_BUILD_TESTS=OFF -DLOCKDESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target "${TARGETS[@]}"

OUT="$BUILD/fuzz"
mkdir -p "$OUT"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# Seeds: one well-formed input or a few per target, written into its corpus.
seed() {
  local target="$1" corpus="$OUT/$1-corpus"
  mkdir -p "$corpus"
  case "$target" in
    fuzz_rmt_frames)
      # An Authenticate request.
      printf '\x00\x00\x00\x1a\x01\x00\x00\x00\x0cAuthenticate\x01\x02\x00\x00\x00\x03abc' >"$corpus/authenticate" ;;
    fuzz_pms_records)
      # A link start and a key request (the first byte chooses the chunk size).
      printf '\x07\x02LS|DA261213|TI120000|\x03' >"$corpus/link-start"
      printf '\x03\x02KR|RN101|KTN|GNDoe|GA261213|GD261215|K#2|\x03\x02LA|\x03' >"$corpus/key-request" ;;
    fuzz_roomboard_datagrams)
      # A lock event, a door report and a switch report.
      printf '\x02\x01\x02\x0a\x0b\x11\x02\x00\x3c\x2b\x1a\x32\x01\x1a\x0c\x0c\x0a\x1e\x00\x00\x01\x03' >"$corpus/lock-event"
      printf '\x02\x01\x01\x0a\x0b\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x03' >"$corpus/door"
      printf '\x02\x02\x0c\x0d\x11\x01\x00\x3c\x2b\x1a\x00\x00\x00\x03\x00\x03' >"$corpus/switch" ;;
    fuzz_cardimage)
      # The sample cards.
      cp "$ROOT"/tools/encoder-sim/fuzz/corpus/* "$corpus/" ;;
  esac
}

max_len() {
  case "$1" in
    fuzz_rmt_frames) echo 4096 ;;
    fuzz_pms_records) echo 8192 ;;
    fuzz_roomboard_datagrams) echo 65507 ;; # the largest UDP payload
    fuzz_cardimage) echo 16384 ;;
  esac
}

# Where each target's executable is put.
binary() {
  local b
  for b in "$OUT/$1" "$APP/$1"; do
    if [ -x "$b" ]; then echo "$b"; return; fi
  done
  echo "fuzz target $1 was not built" >&2
  return 1
}

passed=0
failed=0
for t in "${TARGETS[@]}"; do
  seed "$t"
  exe="$(binary "$t")"
  log "Fuzzing $t for $SECONDS_EACH s"
  # The room board's look-ups find no database; Qt says so on every input.
  status=0
  (cd "$OUT" && "$exe" -max_total_time="$SECONDS_EACH" -max_len="$(max_len "$t")" \
    -artifact_prefix="$OUT/" -print_final_stats=1 "$OUT/$t-corpus") >"$OUT/$t.log" 2>&1 || status=$?
  grep -v 'QSqlQuery::prepare: database not open' "$OUT/$t.log" | tail -n 12 || true
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$t FAILED (exit $status): its whole output is in $OUT/$t.log" >&2
    grep -v 'QSqlQuery::prepare: database not open' "$OUT/$t.log" | grep -A40 -m1 -E 'ERROR:|runtime error|deadly signal' >&2 || true
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
