#!/usr/bin/env bash
# CI check of the browser view: installs the npm packages from cli/web's lock file, checks that the
# checked-in page template is what its sources build, runs a small demo and drives its
# thickness.html in Debian's chromium, headless, through puppeteer-core (no browser download).
# Needs Debian's chromium, nodejs and npm (scripts/install-deps.sh all) and a built default preset
# (built here when missing). Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# VORN_CAE_PROGRAM may name another build's program (with its plug-in beside it).
program=${VORN_CAE_PROGRAM:-build/default/bin/vorn-cae}
if [ -z "${VORN_CAE_PROGRAM:-}" ] && { [ ! -x "$program" ] || [ ! -f build/default/bin/libvorn_cae.so ]; }; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target vorn-cae vorn_cae
fi
for tool in node npm chromium; do
  command -v "$tool" >/dev/null || { echo "check-browser: $tool is not installed" >&2; exit 1; }
done

(cd cli/web && npm ci --no-audit --no-fund --loglevel=error)
(cd cli/web && node build-template.mjs --check)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" demo --out "$work" --triangles 2000 --size 480x300 >"$work/summary.txt"
grep -q 'thickness.html' "$work/summary.txt" || { echo "check-browser: the demo wrote no thickness.html" >&2; exit 1; }
(cd cli/web && VORN_VIEW_DIR="$work" node --test --test-reporter=spec test/)
