#!/usr/bin/env bash
# CI check of the browser view: installs the npm packages from cli/web's lock file, checks that the
# checked-in page template is what its sources build, runs two small demos and drives their
# thickness.html in Debian's chromium, headless, through puppeteer-core (no browser download), with
# their thickness.glb (and that of an analysed part with gaps) validated and drawn by three.js;
# then analyses a part with a spot of no result (cli/web/part_with_gaps.mjs) and runs the page's
# tools' tests on it.
# Needs Debian's chromium, nodejs, npm and occt-misc (scripts/install-deps.sh all) and a built default preset
# (built here when missing). Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# VORN_CAE_PROGRAM may name another build's program (with its plug-in beside it).
program=${VORN_CAE_PROGRAM:-build/default/bin/vorn-cae}
if [ -z "${VORN_CAE_PROGRAM:-}" ] && { [ ! -x "$program" ] || [ ! -f build/default/bin/libvorn_cae.so ]; }; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j 4 --target vorn-cae vorn_cae
fi
for tool in node npm chromium; do
  command -v "$tool" >/dev/null || { echo "check-browser: $tool is not installed" >&2; exit 1; }
done

(cd cli/web && npm ci --no-audit --no-fund --loglevel=error)
(cd cli/web && node build-template.mjs --check)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo as it comes, and with a legend of its own and another first view.
run() {
  local name=$1 view=$2
  shift 2
  "$program" demo --out "$work/$name" --triangles 2000 --size 480x300 --view "$view" "$@" \
    >"$work/$name.txt"
  grep -q 'thickness.html' "$work/$name.txt" ||
    { echo "check-browser: the demo ($name) wrote no thickness.html" >&2; exit 1; }
  echo "check-browser: the page of the demo ($name: --view $view${*:+ $*})"
  (cd cli/web && VORN_VIEW_DIR="$work/$name" VORN_VIEW_DIRECTION="$view" \
    node --test --test-reporter=dot test/)
}
run default iso
run bands top --bands 7 --range=1:4

# thickness.glb of an analysed part with spots without result (one ray per node; walls beyond
# 12 mm get none): validated and drawn by GLTFLoader as the demos' are above.
part=/usr/share/opencascade/data/stl/sh2.stl
[ -f "$part" ] || { echo "check-browser: $part missing (occt-misc)" >&2; exit 1; }
"$program" analyse "$part" --method ray --max-thickness 12 --threads 2 --size 480x300 \
  --out "$work/analysed" >"$work/analysed.txt"
echo "check-browser: the glTF file of an analysed part with gaps ($(basename "$part"))"
(cd cli/web && VORN_VIEW_DIR="$work/analysed" node --test --test-reporter=dot test/glb.test.mjs)

# An analysed part, closed, with a spot too thick for --max-thickness: no result there.
if "$program" analyse --help >/dev/null 2>&1; then
  node cli/web/part_with_gaps.mjs "$work/part_with_gaps.stl"
  "$program" analyse "$work/part_with_gaps.stl" --max-thickness 4.5 --threads 2 --size 480x300 \
    --out "$work/gaps" >"$work/gaps.txt"
  grep -Eq '^no result +[1-9][0-9]* face elements' "$work/gaps.txt" ||
    { echo "check-browser: the analysed part has no spot of no result" >&2; cat "$work/gaps.txt" >&2; exit 1; }
  echo "check-browser: the page's tools on an analysed part ($(grep -E '^no result' "$work/gaps.txt" | sed 's/  */ /g'))"
  (cd cli/web && VORN_VIEW_DIR="$work/gaps" VORN_VIEW_PART="an analysed part with a spot of no result" \
    node --test --test-reporter=dot test/tools.test.mjs)
else
  echo "check-browser: this build has no analyse command; the analysed part is left out"
fi
