#!/usr/bin/env bash
# Installs what is missing, builds what the application needs (no tests: scripts/test.sh
# builds those) and starts the desktop application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  die "no graphical display: Quillory opens a desktop window (set DISPLAY, or run under xvfb-run)"
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --app
exec "$root/build/native/shell/quillory" "$@"
