#!/usr/bin/env bash
# The whole test run, as CI does it: installs the Debian packages, then builds and tests every
# preset (default, asan, windows under Wine), checks the formatting, runs the suite under
# valgrind's memcheck, the short fuzz runs, the demo's file checks and a smoke run of the
# benchmarks. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh all

started=$SECONDS
step() { printf '\n==== %s (at %ds)\n' "$*" $((SECONDS - started)); }

for preset in default asan; do
  step "preset $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

for check in check-format memcheck fuzz check-demo check-analyse check-browser check-install bench-smoke \
  check-windows; do
  if [ -f "scripts/$check.sh" ]; then
    step "$check"
    bash "scripts/$check.sh"
  fi
done

step "all checks passed"
