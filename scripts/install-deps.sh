#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12: Debian packages, the C
# library sources the WebAssembly build compiles, and the pinned npm modules.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"

packages=(
  # native toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates
  # C++ test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # desktop shell: GTK 3 window with a WebKitGTK view; EGL to list the graphics devices
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev
  # HTTP client with TLS, signatures, compressed assets
  libcurl4-openssl-dev libsodium-dev libbrotli-dev
  # updater tests: installer signatures and a loopback HTTPS certificate made at test time
  minisign openssl
  # backend: storage, JSON, HTTP server
  libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev
  # engine codecs (native side; the WebAssembly side builds the same sources)
  zlib1g-dev libpcre2-dev
  # WebAssembly toolchain and the node that runs its tools and tests
  emscripten nodejs npm
  # headless display for the desktop shell tests, browser for page tests, PDF checks
  xvfb xauth chromium poppler-utils
  # window captures of the desktop shell under the headless display (xwd); key presses of
  # the editor benchmark's desktop host (X test extension)
  x11-apps libxtst-dev
  # network namespaces for the page reader's end-to-end run
  iproute2
  # metric-compatible fonts: Arimo/Tinos/Cousine, Carlito, Caladea
  fonts-croscore fonts-crosextra-carlito fonts-crosextra-caladea
  # apt-get source
  dpkg-dev
  # libFuzzer for the engine's fuzz targets (scripts/fuzz-package.sh)
  clang libclang-rt-14-dev
  # engine editing tests: an independent XML parser re-reads edited parts, and a word
  # processor opens edited documents
  libxml2-dev libreoffice-writer-nogui
  # layout comparison tool: text widths from the installed fonts, as fontconfig picks them
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # nodejs/npm may come from elsewhere on a developer machine; accept working commands
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$p")
  fi
done

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  log "installing Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Sources of the C libraries compiled to WebAssembly, from Debian's own source packages.
"$root/scripts/fetch-sources.sh"

# npm modules, exactly as pinned by the lock file.
if [ ! -f "$root/web/node_modules/.package-lock.json" ] || \
   [ "$root/web/package-lock.json" -nt "$root/web/node_modules/.package-lock.json" ]; then
  log "installing npm modules"
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
log "dependencies ready"
