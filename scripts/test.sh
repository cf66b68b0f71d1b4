#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: C++ (GoogleTest under
# ASan/UBSan through CTest), the WebAssembly module and end-to-end runs (node --test with
# Debian's Chromium and the shell under Xvfb), and the TypeScript units (Vitest).
# The last line is the total as "N passed, N failed"; the exit code is non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/common.sh"
cd "$root"

passed=0
failed=0
logs="$root/build/test-logs"

"$root/scripts/install-deps.sh" || die "dependency installation failed"
mkdir -p "$logs"
if ! "$root/scripts/build.sh" asan; then
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
fi
export QUILLORY_BUILD_NATIVE="$root/build/asan"

count() {  # count <passed> <failed> <runner>
  passed=$((passed + $1)); failed=$((failed + $2))
  log "$3: $1 passed, $2 failed"
}

# C++
log "running C++ tests"
ctest --preset asan -j "$(jobs_count)" 2>&1 | tee "$logs/ctest.log"
summary="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest.log" | tail -n 1)"
if [ -n "$summary" ]; then
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
  bad="$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")"
  count $((total - bad)) "$bad" ctest
else
  count 0 1 ctest
fi

# Vitest
log "running TypeScript unit tests"
(cd web && npx vitest run --reporter=default --reporter=json --outputFile="$logs/vitest.json") 2>&1 | tee "$logs/vitest.log"
if [ -f "$logs/vitest.json" ]; then
  read -r ok bad < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests + (r.success===false && r.numFailedTests===0 ? 1 : 0))' "$logs/vitest.json")
  count "$ok" "$bad" vitest
else
  count 0 1 vitest
fi

# node --test: the WebAssembly module and the end-to-end runs
log "running node tests"
mapfile -t node_tests < <(find engine e2e web/app web/docx-editor web/documents web/assistant -name '*.test.mjs' -not -path '*/node_modules/*' 2>/dev/null | sort)
if [ ${#node_tests[@]} -gt 0 ]; then
  node --test --test-reporter=tap --test-concurrency=1 "${node_tests[@]}" 2>&1 | tee "$logs/node.log"
  ok="$(grep -E '^# pass [0-9]+' "$logs/node.log" | tail -n 1 | awk '{print $3}')"
  bad="$(grep -E '^# fail [0-9]+' "$logs/node.log" | tail -n 1 | awk '{print $3}')"
  if [ -n "$ok" ] && [ -n "$bad" ]; then count "$ok" "$bad" "node --test"; else count 0 1 "node --test"; fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
