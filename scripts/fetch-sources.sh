#!/usr/bin/env bash
# Unpacks the Debian source packages of the C libraries that the WebAssembly build
# compiles itself, at the same version as the installed native library, into
# third_party/src/<name>. Adds a deb-src entry mirroring the machine's own sources.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"

# source package -> binary package whose installed version it must match
declare -A sources=( [zlib]=zlib1g [pcre2]=libpcre2-8-0 )
dest="$root/third_party/src"
mkdir -p "$dest"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

ensure_deb_src() {
  local list=/etc/apt/sources.list.d/quillory-deb-src.sources
  [ -f "$list" ] && return 0
  local tmp; tmp="$(mktemp)"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$tmp"
  elif [ -f /etc/apt/sources.list ]; then
    # one-line format: turn each deb line into a deb-src stanza
    awk '$1=="deb" { opts=""; i=2; if ($2 ~ /^\[/) { opts=$2; i=3 }
         printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i+1);
         for (j=i+2; j<=NF; j++) printf " %s", $j; printf "\n\n" }' /etc/apt/sources.list > "$tmp"
  else
    die "no apt sources found to mirror as deb-src"
  fi
  as_root install -m 0644 "$tmp" "$list"
  rm -f "$tmp"
  as_root apt-get update -qq
}

for name in "${!sources[@]}"; do
  bin="${sources[$name]}"
  version="$(dpkg-query -W -f='${Version}' "$bin" 2>/dev/null || true)"
  [ -n "$version" ] || die "$bin is not installed"
  stamp="$dest/$name.version"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -d "$dest/$name" ]; then
    continue
  fi
  ensure_deb_src
  log "fetching source package $name=$version"
  work="$(mktemp -d)"
  # The exact version first; a mirror may lack a security revision's source, and then
  # any revision of the same upstream release will do (the library code is the same).
  upstream="${version#*:}"; upstream="${upstream%-*}"
  candidates=("$version")
  while read -r v; do
    [ "$v" != "$version" ] && candidates+=("$v")
  done < <(apt-cache showsrc "$name" | awk '/^Version:/ {print $2}' | sort -rV | \
           while read -r v; do u="${v#*:}"; [ "${u%-*}" = "$upstream" ] && echo "$v"; done)
  fetched=""
  for v in "${candidates[@]}"; do
    if (cd "$work" && apt-get source -qq "$name=$v" >/dev/null 2>&1); then fetched="$v"; break; fi
    rm -rf "${work:?}"/*
  done
  [ -n "$fetched" ] || die "apt-get source $name failed for ${candidates[*]}"
  dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$dir" ] || die "apt-get source $name produced no folder"
  rm -rf "${dest:?}/$name"
  mv "$dir" "$dest/$name"
  rm -rf "$work"
  echo "$version" > "$stamp"
  log "$name source $fetched unpacked"
done
