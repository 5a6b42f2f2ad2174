#!/usr/bin/env bash
# Fails when an #include points up a layer, naming the file and the line.
#
#   tools/check_layers.sh [ROOT]    (ROOT: the tree to check; default this one)
#
# Dependencies point one way: modules -> common systems -> engine and
# middleware -> native. The rules, for every .h/.hpp/.c/.cc/.cpp file (tests
# included) below native/, engine/, middleware/, common/ and tools/ (the
# programs beside the game, which may use any layer):
#   - native/ (the OS layer) includes nothing of engine/, middleware/ or common/;
#   - engine/ and middleware/ include nothing of common/, nor of each other
#     (neither library links the other);
#   - common/source/system/ includes nothing of common/source/utility/,
#     common/source/module/ or common/source/game/ (start-up and the frame
#     loop, the top, which may include every layer); common/source/utility/
#     nothing of the modules or of game/; the modules nothing of game/;
#   - our own headers are named from the repository root: a "../" in an
#     include would slip past the rules above;
#   - SDL headers (<SDL.h>, <SDL_*.h>, <SDL2/...>) are included only inside
#     native/, except by the files listed in SDL_ALLOWED below, each with
#     its reason. A listed file that is gone or no longer includes SDL fails
#     too, so that the list stays true.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Files outside native/ that may include SDL themselves: "path  reason", one
# per line. TAVIS_LAYERS_SDL_ALLOWED replaces the list (the script's own test
# uses it on its temporary trees).
SDL_ALLOWED_DEFAULT=''
SDL_ALLOWED="${TAVIS_LAYERS_SDL_ALLOWED-$SDL_ALLOWED_DEFAULT}"

dirs=()
for d in native engine middleware common tools; do
  [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || {
  echo "check_layers: no source folders below $root" >&2
  exit 2
}

# Every include line as "file:line:text" (grep's 1 means none: not an error).
status=0
includes="$(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' \
  --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${dirs[@]}")" || status=$?
[ "$status" -le 1 ] || exit 2

printf '%s\n' "$includes" |
  awk -v allowed="$SDL_ALLOWED" '
    BEGIN {
      n = split(allowed, lines, "\n")
      for (i = 1; i <= n; ++i) {
        if (lines[i] ~ /^[[:space:]]*$/) continue
        split(lines[i], fields, " ")
        listed[fields[1]] = 1
      }
      bad = 0
    }
    function fail(file, line, why, target) {
      printf "%s:%s: %s (#include %s)\n", file, line, why, target
      ++bad
    }
    function under(path, prefix) { return substr(path, 1, length(prefix)) == prefix }
    {
      # grep prints "file:line:text"; file names here hold no colon.
      first = index($0, ":")
      file = substr($0, 1, first - 1)
      rest = substr($0, first + 1)
      second = index(rest, ":")
      line = substr(rest, 1, second - 1)
      text = substr(rest, second + 1)
      if (!match(text, /[<"][^>"]+[>"]/)) next
      target = substr(text, RSTART, RLENGTH)
      path = substr(target, 2, RLENGTH - 2)

      if (path ~ /(^|\/)\.\.\//) {
        fail(file, line, "name our headers from the repository root, not with ../", target)
        next
      }
      if (path ~ /^SDL2\// || path ~ /^SDL(_[A-Za-z0-9_]+)?\.h$/) {
        if (under(file, "native/")) next
        if (file in listed) { includes_sdl[file] = 1; next }
        fail(file, line, "SDL is included only inside native/ (or by a file the checker lists)", target)
        next
      }
      if (under(file, "native/")) {
        if (under(path, "engine/") || under(path, "middleware/") || under(path, "common/"))
          fail(file, line, "native/ includes nothing of engine/, middleware/ or common/", target)
      } else if (under(file, "engine/")) {
        if (under(path, "common/") || under(path, "middleware/"))
          fail(file, line, "engine/ includes nothing of common/ or middleware/", target)
      } else if (under(file, "middleware/")) {
        if (under(path, "common/") || under(path, "engine/"))
          fail(file, line, "middleware/ includes nothing of common/ or engine/", target)
      } else if (under(file, "common/source/system/")) {
        if (under(path, "common/source/utility/") || under(path, "common/source/module/") ||
            under(path, "common/source/game/"))
          fail(file, line, "common/source/system/ includes nothing of the layout engine, the modules or game/", target)
      } else if (under(file, "common/source/utility/")) {
        if (under(path, "common/source/module/") || under(path, "common/source/game/"))
          fail(file, line, "common/source/utility/ includes nothing of the modules or game/", target)
      } else if (under(file, "common/source/module/")) {
        if (under(path, "common/source/game/"))
          fail(file, line, "the modules include nothing of common/source/game/", target)
      }
    }
    END {
      for (file in listed) {
        if (!(file in includes_sdl)) {
          printf "%s: listed as including SDL, but it does not (any more): drop it from the list\n", file
          ++bad
        }
      }
      if (bad > 0) {
        printf "check_layers: %d include(s) against the layer rules\n", bad
        exit 1
      }
    }'
