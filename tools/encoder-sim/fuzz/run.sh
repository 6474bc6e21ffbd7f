#!/usr/bin/env bash
# Runs the card-image fuzz target for a while (default 60 seconds) in a clang
# build of its own (build-fuzz/ beside build/), starting from the sample cards
# in corpus/. Exits non-zero when the fuzzer finds a crash.
#   tools/encoder-sim/fuzz/run.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-60}"
build="${LOCKDESK_FUZZ_BUILD_DIR:-$root/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DLOCKDESK_FUZZ=ON \
  -DLOCKDESK_BUILD_TESTS=OFF -DLOCKDESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_cardimage >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here"/corpus/* "$work"/
cd "$work"
"$build/app/fuzz_cardimage" -max_total_time="$seconds" -max_len=16384 "$work"
