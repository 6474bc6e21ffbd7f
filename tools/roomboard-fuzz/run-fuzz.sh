#!/usr/bin/env bash
# Builds the status-datagram fuzz target of the room board with clang and runs
# it for a while (default 60 s): tools/roomboard-fuzz/run-fuzz.sh [seconds] [build folder]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECS="${1:-60}"
BUILD="${2:-$ROOT/build-fuzz}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLOCKDESK_FUZZ=ON \
  -DLOCKDESK_BUILD_TESTS=OFF -DLOCKDESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_roomboard_datagrams -j "$(nproc)"
CORPUS="$BUILD/fuzz/roomboard-corpus"
mkdir -p "$CORPUS"
# A lock event, a door report and a switch report as seeds.
printf '\x02\x01\x02\x0a\x0b\x11\x02\x00\x3c\x2b\x1a\x32\x01\x1a\x0c\x0c\x0a\x1e\x00\x00\x01\x03' >"$CORPUS/lock-event"
printf '\x02\x01\x01\x0a\x0b\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x03' >"$CORPUS/door"
printf '\x02\x02\x0c\x0d\x11\x01\x00\x3c\x2b\x1a\x00\x00\x00\x03\x00\x03' >"$CORPUS/switch"
# Datagrams up to the largest UDP payload.
"$BUILD/fuzz/fuzz_roomboard_datagrams" -max_total_time="$SECS" -max_len=65507 "$CORPUS" 2>&1 \
  | grep -v 'QSqlQuery::prepare: database not open'
