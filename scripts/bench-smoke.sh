#!/usr/bin/env bash
# A quick run of every benchmark at the smallest part (10,000 triangles), one repetition each, as
# CI runs it: the benchmark program builds, every benchmark runs and passes its own result check.
# Figures from this run mean nothing; docs/performance.md says how to measure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

cmake --build "$build" --target vorn_cae_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/vorn_cae_bench" --benchmark_filter='/10000($|/)' --benchmark_repetitions=1 \
  --benchmark_min_time=0.05 --benchmark_out="$out" --benchmark_out_format=json

# A benchmark whose check fails reports an error but does not change the exit status.
if grep -q '"error_occurred": true' "$out"; then
  echo "bench-smoke: a benchmark's result check failed" >&2
  exit 1
fi
expected=(BM_Setup BM_UpdateUnchanged BM_UpdateHalfChanged BM_RangeMesh BM_Filler
          BM_BaselineBuild BM_BaselineUpdate BM_BaselineRangeWalk BM_BaselineRangeWalkPlain
          BM_ReadScenario BM_RunScenario)
# The toolkit's benchmarks are there when the toolkit was found at configure time.
if grep -q '"name": "BM_VtkBuildItem/10000"' "$out"; then
  expected+=(BM_VtkUpdate BM_VtkSetupSameWork BM_VtkUpdateSameWork)
fi
for name in "${expected[@]}"; do
  if ! grep -q "\"name\": \"$name/10000\"" "$out"; then
    echo "bench-smoke: $name/10000 did not run" >&2
    exit 1
  fi
done
# The part analysis's benchmarks take the thread count as a second argument; they exist where
# Embree and assimp (and, for its peer, CGAL) are installed.
listed=$("$build/bin/vorn_cae_bench" --benchmark_list_tests)
for name in BM_AnalyseRays BM_EmbreeRaysLimit BM_AnalysePart BM_CgalSdf BM_AnalyseCommand BM_Files; do
  if grep -q "^$name/" <<<"$listed" && ! grep -q "\"name\": \"$name/10000/1/" "$out"; then
    echo "bench-smoke: $name/10000/1 did not run" >&2
    exit 1
  fi
done
# The command's phases beside their plain work, where the analyse command is built.
for name in BM_ReadPart BM_PlainStlRead BM_MergeNodes BM_PlainMerge BM_PlainCsv BM_PlainMsh BM_Writer \
  BM_ReadBack BM_PlainReadBack BM_PlainVtu BM_PlainHtml BM_PlainPicture; do
  if grep -q "^$name/" <<<"$listed" && ! grep -q "\"name\": \"$name/10000[/\"]" "$out"; then
    echo "bench-smoke: $name/10000 did not run" >&2
    exit 1
  fi
done
echo "bench-smoke: all benchmarks ran and passed their checks"
