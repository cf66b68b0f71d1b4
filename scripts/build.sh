#!/usr/bin/env bash
# Builds the engine's WebAssembly module, the web interface and then the given native
# presets (default: native), whose shell embeds the web build. Usage: scripts/build.sh [native|asan ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"
cd "$root"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native)

log "building the engine as WebAssembly"
[ -f build/wasm/build.ninja ] || emcmake cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(jobs_count)"

log "building the web interface"
(cd web && npx tsc --noEmit -p tsconfig.json && npx vite build --logLevel warn)

# The shell embeds the web build, so the C++ build comes last.
for preset in "${presets[@]}"; do
  log "building C++ ($preset)"
  [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs_count)"
done
