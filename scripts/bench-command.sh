#!/usr/bin/env bash
# The analyse command end to end as a user runs it: a closed tube of SIZE triangles (default
# 1002000) made by scripts/tube-stl.py, `vorn-cae analyse --method cone` on it as a process, and
# its phase table with the wall time and peak memory. Usage: bench-command.sh [SIZE] [BUILD]
# (BUILD defaults to build/default). The part and the files go to a temporary folder, removed
# afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1002000}
build=${2:-build/default}
program="$build/bin/vorn-cae"
[[ -x "$program" ]] || { echo "bench-command: build $program first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "bench-command: needs GNU time (/usr/bin/time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 scripts/tube-stl.py "$size" "$work/tube.stl"
status=0
/usr/bin/time -v -o "$work/time.txt" "$program" analyse "$work/tube.stl" --method cone \
  --out "$work/out" >"$work/summary.txt" 2>"$work/errors.txt" || status=$?
if [[ $status -ne 0 ]]; then
  cat "$work/errors.txt" >&2
  echo "bench-command: vorn-cae analyse ended with status $status" >&2
  exit 1
fi
# The phase table: from its heading to the blank line after it.
sed -n '/^phase /,/^$/p' "$work/summary.txt"
triangles=$(sed -n 's/.*: \([0-9]*\) triangles, .*/\1/p' "$work/summary.txt" | head -1)
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
echo "triangles          $triangles"
echo "wall               $wall"
awk -v kb="$peak_kb" -v t="$triangles" \
  'BEGIN { printf "peak memory        %.2f GB, %.0f bytes per triangle\n", kb * 1024 / 1e9, kb * 1024 / t }'
du -sh "$work/out" | awk '{ print "files              " $1 }'
