#!/usr/bin/env bash
# Builds the frame-parser fuzz target with clang and runs it for a while
# (default 60 s): tools/dorvask/fuzz/run-fuzz.sh [seconds] [build folder]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
SECS="${1:-60}"
BUILD="${2:-$ROOT/build-fuzz}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLOCKDESK_FUZZ=ON \
  -DLOCKDESK_BUILD_TESTS=OFF -DLOCKDESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_rmt_frames -j "$(nproc)"
CORPUS="$BUILD/fuzz/rmt-corpus"
mkdir -p "$CORPUS"
# One well-formed Authenticate request as a seed.
printf '\x00\x00\x00\x1a\x01\x00\x00\x00\x0cAuthenticate\x01\x02\x00\x00\x00\x03abc' >"$CORPUS/authenticate"
"$BUILD/fuzz/fuzz_rmt_frames" -max_total_time="$SECS" -max_len=4096 "$CORPUS"
