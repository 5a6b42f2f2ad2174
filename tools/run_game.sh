#!/usr/bin/env bash
# Builds the game and its sample data, then starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIS_TESTS=OFF -DTAVIS_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/release"
cd "$root/build/release/bin"
exec ./tavis "$@"
