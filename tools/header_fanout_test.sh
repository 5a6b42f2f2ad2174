#!/usr/bin/env bash
# Runs tools/header_fanout.py on a small configured project: the objects'
# header counts come out the same from the compiler before the build
# (--preprocess, with a precompiled header not built yet) and from ninja's
# record after it, headers of the build folder and of the system are left
# out, and the objects of the last build are summed from .ninja_log.
set -uo pipefail
script="$(cd "$(dirname "$0")" && pwd)/header_fanout.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {  # description, expected, actual
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1: expected [$2], got [$3]"
    failed=$((failed + 1))
  fi
}

src="$work/src"
mkdir -p "$src/lib"
printf '#pragma once\ninline int A() { return 1; }\n' >"$src/lib/a.h"
printf '#pragma once\n#include "lib/a.h"\ninline int B() { return A() + 1; }\n' >"$src/lib/b.h"
printf '#include "lib/b.h"\n#include "gen.h"\nint X() { return B() + G(); }\n' >"$src/lib/x.cpp"
printf '#include "lib/a.h"\nint Y() { return A(); }\n' >"$src/lib/y.cpp"
printf '#include <vector>\nint Z() { return int(std::vector<int>(3).size()); }\n' >"$src/lib/z.cpp"
cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(fanout CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
file(WRITE ${CMAKE_BINARY_DIR}/gen.h "#pragma once\ninline int G() { return 2; }\n")
add_library(fan STATIC lib/x.cpp lib/y.cpp lib/z.cpp)
target_include_directories(fan PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
target_precompile_headers(fan PRIVATE <vector>)
CMAKE
# The build folder inside the tree, as the project's are.
build="$src/build/t"
if ! cmake -S "$src" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log"
  echo "FAILED: the sample project does not configure"
  exit 1
fi

# The rows of a listing: "count header" per line.
rows() { awk 'NR > 2 { print $1, $3 }' <<<"$1" | sort -k2; }
expected="$(printf '2 lib/a.h\n1 lib/b.h')"

unbuilt="$(python3 "$script" "$build")"
check "objects before the build, unasked" "objects: 0 of 3 (3 without a dependency record; --preprocess asks the compiler)" \
  "$(head -n 1 <<<"$unbuilt")"
check "rows before the build, unasked" "" "$(rows "$unbuilt")"
asked="$(python3 "$script" "$build" --preprocess 2>&1)"
check "objects before the build, asked" "objects: 3 of 3 (0 without a dependency record)" "$(head -n 1 <<<"$asked")"
check "rows before the build, asked" "$expected" "$(rows "$asked")"

if ! cmake --build "$build" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "FAILED: the sample project does not build"
  exit 1
fi
built="$(python3 "$script" "$build")"
check "objects after the build" "objects: 3 of 3 (0 without a dependency record)" "$(head -n 1 <<<"$built")"
check "rows after the build" "$expected" "$(rows "$built")"
# Each header's time is the sum of its objects' build times.
sums="$(python3 - "$build" <<'PY'
import sys
times = {}
for line in open(sys.argv[1] + "/.ninja_log"):
    f = line.rstrip("\n").split("\t")
    if not line.startswith("#") and len(f) >= 4:
        times[f[3]] = (int(f[1]) - int(f[0])) / 1000.0
x = sum(v for k, v in times.items() if k.endswith("x.cpp.o"))
y = sum(v for k, v in times.items() if k.endswith("y.cpp.o"))
print("%.1f lib/a.h" % (x + y))
print("%.1f lib/b.h" % x)
PY
)"
check "summed compile times" "$sums" "$(awk 'NR > 2 { print $2, $3 }' <<<"$built" | sort -k2)"
check "one header asked for" "1 lib/b.h" "$(python3 "$script" "$build" --header lib/b.h | awk 'NR > 2 { print $1, $3 }')"

echo "header_fanout_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
