#!/usr/bin/env bash
# Builds the PMS record fuzz target with clang and runs it for a while
# (default 60 s): tools/lockdesk-pms/fuzz/run-fuzz.sh [seconds] [build folder]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
SECS="${1:-60}"
BUILD="${2:-$ROOT/build-fuzz}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLOCKDESK_FUZZ=ON \
  -DLOCKDESK_BUILD_TESTS=OFF -DLOCKDESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_pms_records -j "$(nproc)"
CORPUS="$BUILD/fuzz/pms-corpus"
mkdir -p "$CORPUS"
# A link start and a key request as seeds (the first byte chooses the chunk size).
printf '\x07\x02LS|DA261213|TI120000|\x03' >"$CORPUS/link-start"
printf '\x03\x02KR|RN101|KTN|GNDoe|GA261213|GD261215|K#2|\x03\x02LA|\x03' >"$CORPUS/key-request"
"$BUILD/fuzz/fuzz_pms_records" -max_total_time="$SECS" -max_len=8192 "$CORPUS"
