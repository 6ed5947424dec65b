#!/usr/bin/env bash
# Runs the whole test program of the default build under valgrind's memcheck: no memory error and
# nothing definitely lost, or the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite --suppressions=scripts/memcheck-suppressions.supp \
  "$build/bin/vorn_cae_tests" --gtest_brief=1
