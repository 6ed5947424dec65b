#!/usr/bin/env bash
# Builds the fuzz preset and runs both fuzzers, side by side, from their seed inputs and the inputs
# kept in fuzz/regressions/<fuzzer>/; what a run adds to the corpus goes to a scratch folder and
# stays out of the tree. Fails when a fuzzer reports a crash, a sanitizer error or a failed check;
# the input that did it is kept in build/fuzz/artifacts/<fuzzer>/, replayed with
# `build/fuzz/bin/<fuzzer> <file>`. Copy it into fuzz/regressions/<fuzzer>/ to make it a test:
# ctest replays every file there in the default and asan builds.
#
#   scripts/fuzz.sh                      the run of the test run: a fixed seed, a fixed number of
#                                        executions per fuzzer (seed 1, 500,000 executions)
#   scripts/fuzz.sh --seed S --runs N    the same with another seed or depth
#   scripts/fuzz.sh --random SECONDS     a campaign to hunt with: a random seed, SECONDS per fuzzer
#                                        (the seed it took is printed, to repeat a find with --seed)
#
# The fixed run turns the address space randomisation off for the fuzzers, since the comparison
# values the fuzzer learns from include addresses, so that runs of one build take (nearly) the
# same path through the same inputs; with no time limit and no random seed the verdict depends on
# the commit, not on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

seed=1
runs=500000
seconds=
while [ $# -gt 0 ]; do
  case $1 in
    --seed) seed=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --random) seconds=$2; shift 2 ;;
    *) echo "usage: scripts/fuzz.sh [--seed S] [--runs N] | [--random SECONDS]" >&2; exit 2 ;;
  esac
done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 4 --target operations_fuzzer scenario_parser_fuzzer

# The sanitizers' runtime is a shared library here, loaded after the C++ runtime.
export ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

if [ -n "$seconds" ]; then
  budget=(-max_total_time="$seconds")
  launch=()
  printf '\nfuzzing with a random seed for %s s per fuzzer\n' "$seconds"
else
  # No corpus reloads: they come at fixed times, not at fixed points of the run.
  budget=(-seed="$seed" -runs="$runs" -reload=0)
  launch=(setarch "$(uname -m)" -R)
  if ! "${launch[@]}" true 2>/dev/null; then
    echo "setarch -R is not permitted here: the run keeps the address space randomisation" >&2
    launch=()
  fi
  printf '\nfuzzing with seed %s, %s executions per fuzzer\n' "$seed" "$runs"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# start_fuzzer NAME SEED_FILES... -- EXTRA_OPTIONS...: starts the fuzzer in the background.
start_fuzzer() {
  local name=$1
  shift
  local corpus=$scratch/$name artifacts=build/fuzz/artifacts/$name kept=fuzz/regressions/$name
  mkdir -p "$corpus" "$artifacts"
  while [ "$1" != "--" ]; do
    cp "$1" "$corpus/"
    shift
  done
  shift
  local inputs=("$corpus")
  [ -d "$kept" ] && inputs+=("$kept")
  "${launch[@]}" "build/fuzz/bin/$name" "${budget[@]}" -print_final_stats=1 -timeout=25 \
    -artifact_prefix="$artifacts/" "$@" "${inputs[@]}" >"$scratch/$name.log" 2>&1 &
  echo $! >"$scratch/$name.pid"
}

# finish_fuzzer NAME: waits for the fuzzer and reports what it did; fails when it failed.
finish_fuzzer() {
  local name=$1 status=0
  wait "$(cat "$scratch/$name.pid")" || status=$?
  local log=$scratch/$name.log
  printf '\n==== %s\n' "$name"
  grep -E '^INFO: Seed: |^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units' "$log" || true
  printf '%s: corpus now %s inputs\n' "$name" "$(ls "$scratch/$name" | wc -l)"
  if [ "$status" -ne 0 ]; then
    echo "$name failed (exit $status); the last lines of its log:" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

start_fuzzer operations_fuzzer fuzz/corpus/operations/* -- -max_len=8192
# The runner's examples are its seeds (the same folders ctest replays as the harness's seeds).
start_fuzzer scenario_parser_fuzzer examples/scenarios/*.json examples/scenarios/malformed/*.json \
  examples/scenarios/limits/*.json -- -max_len=16384 -dict=fuzz/scenario.dict
failed=0
finish_fuzzer operations_fuzzer || failed=1
finish_fuzzer scenario_parser_fuzzer || failed=1
exit "$failed"
