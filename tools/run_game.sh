#!/usr/bin/env bash
# Builds the game and its sample data, then starts it; options go to the
# game (paths as given from where this is started), e.g.
#   tools/run_game.sh --input-script tools/replay/campaign.txt
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIS_TESTS=OFF -DTAVIS_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/release"
# The game finds its data beside itself wherever it is started from.
exec "$root/build/release/bin/tavis" "$@"
