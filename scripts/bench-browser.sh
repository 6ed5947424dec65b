#!/usr/bin/env bash
# Benchmark of the browser view (not part of the test run): writes the demo at 1,000,000 triangles
# (or $1) and prints how soon its thickness.html is interactive in headless chromium and its size
# per face triangle. Needs what scripts/check-browser.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
triangles=${1:-1000000}
program=${VORN_CAE_PROGRAM:-build/default/bin/vorn-cae}
if [ -z "${VORN_CAE_PROGRAM:-}" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j 4 --target vorn-cae vorn_cae >/dev/null
fi
[ -d cli/web/node_modules ] || (cd cli/web && npm ci --no-audit --no-fund --loglevel=error)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" demo --out "$work" --triangles "$triangles" >/dev/null 2>&1
node cli/web/bench/interactive.mjs "$work/thickness.html" 3
