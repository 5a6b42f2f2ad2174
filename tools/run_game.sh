#!/usr/bin/env bash
# Builds the game and its sample data, then starts it; options go to the
# game (paths as given from where this is started), e.g.
#   tools/run_game.sh --input-script tools/replay/campaign.txt
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIS_TESTS=OFF -DTAVIS_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/release"
bin="$root/build/release/bin"
# A replayed run starts as a first start does and keeps nothing of the
# player's: its saves, platform files and home folder (the sample player's,
# whose music the script picks) live in a folder of its own, removed at the
# end, so the player's own saves are never read or overwritten.
for arg in "$@"; do
  if [ "$arg" = "--input-script" ]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/home"
    chmod 700 "$scratch/runtime"
    cp -R "$bin/playerhome/." "$scratch/home/"
    status=0
    XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch/home" \
      "$bin/tavis" "$@" || status=$?
    exit "$status"
  fi
done
# The game finds its data beside itself wherever it is started from.
exec "$bin/tavis" "$@"
