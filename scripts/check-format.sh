#!/usr/bin/env bash
# Fails when a C++ source of the tree is not as clang-format (with the root's .clang-format) would
# write it, naming the places; `clang-format -i FILE` mends them.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-format: the places above are not formatted (clang-format -i FILE)" >&2
  exit 1
fi
echo "check-format: ${#sources[@]} sources formatted"
