# Shared helpers for the project's scripts. Sourced, never run.
root="${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
log() { printf '[quillory] %s\n' "$*" >&2; }
die() { printf '[quillory] error: %s\n' "$*" >&2; exit 1; }
# QUILLORY_JOBS caps build parallelism when several builds share one machine.
jobs_count() { echo "${QUILLORY_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
# Debian's emscripten runs its JS tools with the machine's node, which must see
# the node modules Debian ships.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export CHROMIUM_PATH="${CHROMIUM_PATH:-/usr/bin/chromium}"
