#!/usr/bin/env bash
# Writes the expected outputs of the `vorn-cae run` examples anew, after an intended change of
# the plug-in's or the runner's behaviour: examples/scenarios/NAME.expected.json and
# examples/scenarios/limits/NAME.expected.json (the document, with --trace) and examples/scenarios/malformed/NAME.expected.txt (the refusal on stderr).
# Review the diff against what the plug-in is meant to do before committing it.
#   bash scripts/regenerate-expected.sh [PRESET]     (default: default)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target vorn-cae vorn_cae
program="$PWD/build/$preset/bin/vorn-cae"

for scenario in examples/scenarios/*.json examples/scenarios/limits/*.json; do
  case $scenario in *.expected.json) continue ;; esac
  "$program" run "$scenario" --trace >"${scenario%.json}.expected.json"
done

cd examples/scenarios/malformed
for scenario in *.json; do
  status=0
  "$program" run "$scenario" >/dev/null 2>"${scenario%.json}.expected.txt" || status=$?
  if [ "$status" -ne 2 ]; then
    echo "$scenario: exit status $status, expected 2 (a malformed scenario must be refused)" >&2
    exit 1
  fi
done
cd - >/dev/null

git status --short -- examples/scenarios
