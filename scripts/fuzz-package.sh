#!/usr/bin/env bash
# Builds the package-opening fuzzer with clang (libFuzzer, ASan, UBSan) and runs it.
# Usage: scripts/fuzz-package.sh [seconds] (default 120). Crashes land in build/fuzz/crashes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"
cd "$root"

seconds="${1:-120}"
out="$root/build/fuzz"
command -v clang++ >/dev/null || die "clang++ is needed for libFuzzer"

log "building the package fuzzer"
[ -f "$out/build.ninja" ] || CC=clang CXX=clang++ cmake -S engine/fuzz -B "$out" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
cmake --build "$out" --target package_open_fuzzer package_fuzz_seeds -j "$(jobs_count)"

corpus="$out/corpus"
mkdir -p "$corpus" "$out/crashes"
"$out/engine/package_fuzz_seeds" --write-seeds "$corpus"

log "fuzzing for $seconds seconds"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$out/engine/package_open_fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -artifact_prefix="$out/crashes/" -print_final_stats=1 "$corpus"
