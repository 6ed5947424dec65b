#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzzer for SECONDS (default 60) from its seed corpus, copied
# into a scratch folder so that what a run adds stays out of the tree. Fails when a fuzzer reports
# a crash, a sanitizer error or a failed check; the input that did it is kept in
# build/fuzz/artifacts/<fuzzer>/ and can be replayed with `build/fuzz/bin/<fuzzer> <file>`.
#
#   scripts/fuzz.sh            60 seconds each, as CI runs it
#   scripts/fuzz.sh 3600       an hour each
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target operations_fuzzer scenario_parser_fuzzer

# The sanitizers' runtime is a shared library here, loaded after the C++ runtime.
export ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run_fuzzer NAME SEED_FILES... [-- EXTRA_OPTIONS...]
run_fuzzer() {
  local name=$1
  shift
  local corpus=$scratch/$name artifacts=build/fuzz/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    cp "$1" "$corpus/"
    shift
  done
  [ $# -gt 0 ] && shift
  local seeds
  seeds=$(ls "$corpus" | wc -l)
  printf '\n==== %s: %s s from %s seeds\n' "$name" "$seconds" "$seeds"
  local log=$scratch/$name.log status=0
  "build/fuzz/bin/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$log" || true
  printf '%s: corpus now %s inputs\n' "$name" "$(ls "$corpus" | wc -l)"
  if [ "$status" -ne 0 ]; then
    echo "$name failed (exit $status); the last lines of its log:" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

run_fuzzer operations_fuzzer fuzz/corpus/operations/* -- -max_len=8192
run_fuzzer scenario_parser_fuzzer examples/scenarios/*.json examples/scenarios/malformed/*.json \
  -- -max_len=16384 -dict=fuzz/scenario.dict
