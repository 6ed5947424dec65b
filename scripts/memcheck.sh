#!/usr/bin/env bash
# Runs the test programs of the default build (the plug-in's and sandbox's, and the CLI's) under
# valgrind's memcheck: no memory error and nothing definitely lost, or the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
for program in vorn_cae_tests vorn_cli_tests; do
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --suppressions=scripts/memcheck-suppressions.supp \
    "$build/bin/$program" --gtest_brief=1
done
