#!/usr/bin/env bash
# Records tools/replay/campaign.txt again: the keyed campaign playthrough
# (CampaignPlayTest, optimized configuration) plays as a replayed run does
# and writes its inputs and checkpoints as the script; files the session
# placed in the player's home folder go to tools/replay/campaign.home/.
# Run it after changing the playthrough or the sample campaign, then check
# the replay with ReplayPlayTest (or watch it with tools/run_game.sh
# --input-script tools/replay/campaign.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/optimized"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DTAVIS_SANITIZER=none >/dev/null
fi
nice cmake --build "$build" --target tavis sampledata tavis_game_tests
export TAVIS_RECORD_SCRIPT="$root/tools/replay/campaign.txt"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest -R '^CampaignPlayTest\.' --output-on-failure
echo "recorded $TAVIS_RECORD_SCRIPT"
