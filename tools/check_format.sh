#!/usr/bin/env bash
# Fails when a C or C++ source file differs from the committed .clang-format style.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || "$PWD/tools/install-deps.sh"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
