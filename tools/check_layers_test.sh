#!/usr/bin/env bash
# Runs tools/check_layers.sh on small temporary trees: a tree that keeps the
# rules passes; each include against a rule fails, with the file and line
# named; the list of files allowed to include SDL is kept true.
set -uo pipefail
checker="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

# A tree whose includes follow every rule, one file per layer.
make_tree() {
  local t="$1"
  rm -rf "$t"
  mkdir -p "$t"/native "$t"/engine/math "$t"/middleware/mware/fs "$t"/common/source/system/core \
    "$t"/common/source/game "$t"/common/source/utility/drawing/layoutanime \
    "$t"/common/source/module/flow
  printf '#include <SDL.h>\n#include <SDL_keyboard.h>\n#include <cstdint>\n' >"$t"/native/window.h
  printf '#include "native/window.h"\n' >"$t"/engine/math/vector.h
  printf '#include "native/window.h"\n' >"$t"/middleware/mware/fs/mwfs.h
  printf '#include "engine/math/vector.h"\n#include "middleware/mware/fs/mwfs.h"\n' \
    >"$t"/common/source/system/core/app.h
  printf '#include "common/source/system/core/app.h"\n' \
    >"$t"/common/source/utility/drawing/layoutanime/layout.h
  printf '#include "common/source/utility/drawing/layoutanime/layout.h"\n' \
    >"$t"/common/source/module/flow/flow.cpp
  printf '#include "common/source/module/flow/flow.h"\n#include "native/window.h"\n' \
    >"$t"/common/source/game/startup.cpp
  mkdir -p "$t"/tools/layoutsample
  printf '#include "common/source/utility/drawing/layoutanime/layout.h"\n' \
    >"$t"/tools/layoutsample/main.cpp
}

# run TREE ALLOWED: the checker's exit status in $rc, its output in $out.
run() {
  out="$(TAVIS_LAYERS_SDL_ALLOWED="$2" "$checker" "$1" 2>&1)"
  rc=$?
}

tree="$work/tree"
make_tree "$tree"
run "$tree" ""
if [ "$rc" -eq 0 ]; then pass; else fail "a tree that keeps the rules was refused: $out"; fi

# Each case: file, the line put as its second line, what the report says.
cases=(
  'native/bad.cpp|#include "engine/math/vector.h"|native/ includes nothing'
  'native/bad.h|#include "middleware/mware/fs/mwfs.h"|native/ includes nothing'
  'native/sub/bad.cpp|  #  include "common/source/system/core/app.h"|native/ includes nothing'
  'engine/math/bad.cpp|#include "common/source/system/core/app.h"|engine/ includes nothing'
  'engine/math/bad.cpp|#include "middleware/mware/fs/mwfs.h"|engine/ includes nothing'
  'middleware/mware/fs/bad.cpp|#include "engine/math/vector.h"|middleware/ includes nothing'
  'middleware/mware/fs/bad.h|#include <common/source/system/core/app.h>|middleware/ includes nothing'
  'common/source/system/core/bad.cpp|#include "common/source/module/flow/flow.h"|common/source/system/ includes nothing'
  'common/source/system/core/bad.cpp|#include "common/source/game/startup.h"|common/source/system/ includes nothing'
  'common/source/system/core/bad.cpp|#include "common/source/utility/drawing/layoutanime/layout.h"|common/source/system/ includes nothing'
  'common/source/utility/drawing/layoutanime/bad.cpp|#include "common/source/module/flow/flow.h"|common/source/utility/ includes nothing'
  'common/source/module/flow/bad_test.cpp|#include "common/source/game/startup.h"|the modules include nothing'
  'common/source/utility/drawing/layoutanime/bad.cpp|#include "common/source/game/startup.h"|common/source/utility/ includes nothing'
  'engine/math/bad.cpp|#include "../../common/source/system/core/app.h"|name our headers from the repository root'
  'common/source/system/core/bad.cpp|#include <SDL.h>|SDL is included only inside native/'
  'engine/math/bad_test.cpp|#include <SDL_keyboard.h>|SDL is included only inside native/'
  'middleware/mware/fs/bad.h|#include <SDL2/SDL_audio.h>|SDL is included only inside native/'
  'common/source/game/bad.cpp|#include "SDL.h"|SDL is included only inside native/'
  'tools/layoutsample/bad.cpp|#include <SDL.h>|SDL is included only inside native/'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$c"
  make_tree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '#include <cstdint>\n%s\n' "$include" >"$tree/$file"
  run "$tree" ""
  if [ "$rc" -eq 1 ] && grep -qF "$file:2: $expected" <<<"$out"; then
    pass
  else
    fail "[$file] $include: status $rc, report: $out"
  fi
done

# The list of files allowed to include SDL: a listed file passes, and an
# entry that is gone or includes SDL no more fails.
make_tree "$tree"
printf '#include <SDL.h>\n' >"$tree/common/source/system/core/box.cpp"
allowed='common/source/system/core/box.cpp  shows the system message box'
run "$tree" "$allowed"
if [ "$rc" -eq 0 ]; then pass; else fail "a listed SDL include was refused: $out"; fi
printf '#include <cstdio>\n' >"$tree/common/source/system/core/box.cpp"
run "$tree" "$allowed"
if [ "$rc" -eq 1 ] && grep -qF "common/source/system/core/box.cpp: listed as including SDL" <<<"$out"; then
  pass
else
  fail "a stale list entry was not reported: status $rc, report: $out"
fi
rm "$tree/common/source/system/core/box.cpp"
run "$tree" "$allowed"
if [ "$rc" -eq 1 ]; then pass; else fail "an entry for a missing file was not reported: $out"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
