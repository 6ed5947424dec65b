#!/usr/bin/env bash
# The main job: installs what the demo needs, builds the default preset and runs the demo.
# The pictures and files land in out/ (or the folder given with --out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake --preset default >/dev/null
cmake --build --preset default --target vorn-cae vorn_cae
exec build/default/bin/vorn-cae demo "$@"
