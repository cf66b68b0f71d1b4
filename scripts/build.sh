#!/usr/bin/env bash
# Builds the engine's WebAssembly module, the web interface and then the given native
# presets (default: native), whose shell embeds the web build, each with its tests and
# tools. Usage: scripts/build.sh [native|asan ...]
#   scripts/build.sh --app   only what the application needs (engine module, web interface,
#                            shell and backend in the native preset): no tests, no tools.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"
cd "$root"

app_only=false
if [ "${1:-}" = "--app" ]; then
  app_only=true
  shift
fi
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native)
$app_only && presets=(native)

if $app_only; then steps=4; else steps=$((2 + ${#presets[@]})); fi
step=0
started=$SECONDS
step_begin() {  # step_begin <what>
  step=$((step + 1))
  step_started=$SECONDS
  log "($step/$steps) $1"
}
step_end() { log "($step/$steps) done in $((SECONDS - step_started)) s"; }

step_begin "engine as WebAssembly"
[ -f build/wasm/build.ninja ] || emcmake cmake --preset wasm >/dev/null
if $app_only; then
  cmake --build --preset wasm -j "$(jobs_count)" --target docx_engine_bg
else
  cmake --build --preset wasm -j "$(jobs_count)"
fi
step_end

# The web build starts from nothing each time; the application's is only redone when a
# source of it (or the engine module it embeds) is newer than its last complete build.
web_stamp=build/web-app.stamp
web_up_to_date() {
  [ -f "$web_stamp" ] && [ -f web/dist/index.html ] || return 1
  [ -z "$(find web/app web/docx-editor web/documents web/assistant web/public web/index.html \
            web/vite.config.ts web/tsconfig.json web/package-lock.json build/wasm/engine/wasm \
            -newer "$web_stamp" -print -quit 2>/dev/null)" ]
}

step_begin "web interface"
if $app_only && web_up_to_date; then
  log "($step/$steps) up to date"
elif $app_only; then
  rm -f "$web_stamp"
  (cd web && npx vite build --logLevel warn)
  touch "$web_stamp"
else
  # Type checks and the editor's test page belong to the tests, not to the application.
  rm -f "$web_stamp"
  (cd web && npx tsc --noEmit -p tsconfig.json && npx vite build --logLevel warn &&
    npx vite build --mode harness --logLevel warn)
  touch "$web_stamp"
fi
step_end

# The shell embeds the web build, so the C++ build comes last.
if $app_only; then
  [ -f build/native/build.ninja ] || cmake --preset native >/dev/null
  step_begin "backend (core-engine)"
  cmake --build --preset native -j "$(jobs_count)" --target core-engine
  step_end
  step_begin "desktop shell"
  cmake --build --preset native -j "$(jobs_count)" --target quillory
  step_end
else
  for preset in "${presets[@]}"; do
    step_begin "C++ ($preset)"
    [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(jobs_count)"
    step_end
  done
fi
log "built in $((SECONDS - started)) s"
