#!/usr/bin/env bash
# Fails when a C or C++ source file differs from the committed .clang-format style.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || "$PWD/tools/install-deps.sh"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
# A merge that left its conflict markers behind (in any tracked text file).
if git grep -n -I -E '^(<<<<<<< |>>>>>>> [^ ]|=======$)' -- . ':!*.png' >/dev/null; then
  echo "conflict markers left in:" >&2
  git grep -n -I -E '^(<<<<<<< |>>>>>>> [^ ]|=======$)' -- . >&2
  exit 1
fi
