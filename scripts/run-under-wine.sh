#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and for scripts/check-windows.sh, with the program's
# own exit status, stdout and stderr.
#
# Under parallel test runs Wine now and then fails to start a program at all: it exits 1 (or
# 131) without the program having written a byte. Every program of ours writes something before
# it can fail (a test program its banner, vorn-cae its one-line refusal), so a failure with no
# output at all is Wine's and the program is started again, up to three times; a failure of the
# program itself repeats and is reported as it stands.
set -uo pipefail

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
for _ in 1 2 3; do
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then break; fi
done
cat "$out"
cat "$err" >&2
exit "$status"
