#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite under a virtual X server (Mesa's software
# OpenGL, SDL's dummy audio driver).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIS_SANITIZE=ON >/dev/null
cmake --build "$build"
# intercept_tls_get_addr=0: the sanitizer misreads the thread-local storage
# of the LLVM library that Mesa's software renderer loads.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export MESA_GL_VERSION_OVERRIDE=4.5COMPAT
# No on-disk shader cache: its writer thread, still busy when a test
# program exits, trips LeakSanitizer's exit-time scan.
export MESA_SHADER_CACHE_DISABLE=true
cd "$build"
jobs="$(nproc)"
if [ -n "${DISPLAY:-}" ] && [ "${TAVIS_USE_DISPLAY:-0}" = 1 ]; then
  ctest --output-on-failure -j "$jobs" "$@"
else
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" "$@"
fi
