#!/usr/bin/env bash
# The main job: installs what the demo needs (scripts/install-deps.sh demo), builds the plug-in and
# vorn-cae with the `demo` preset (no tests, no benchmarks) and runs the demo. The pictures and
# files land in out/ (or the folder given with --out); every argument goes to `vorn-cae demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo --target vorn-cae vorn_cae
exec build/demo/bin/vorn-cae demo "$@"
