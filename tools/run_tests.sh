#!/usr/bin/env bash
# Builds and runs the tests in three configurations, each in a build folder
# of its own (ccache is shared between them), under a virtual X server with
# Mesa's software OpenGL and SDL's dummy audio driver:
#
#   build/test       Debug with AddressSanitizer and UndefinedBehaviorSanitizer,
#                    built with Clang: every test but the every-screen walk.
#   build/tsan       ThreadSanitizer, built with Clang: the tests of the
#                    libraries that run threads (OS layer, middleware, system
#                    services, telemetry, layout engine) and the engine's
#                    threaded parts.
#   build/optimized  RelWithDebInfo, as the game and the benchmarks ship
#                    (line tables only, to keep the build short), built with
#                    GCC: every test, and the benchmarks are built (not run).
#
# TAVIS_TEST_CONFIGS picks some of them (all three by default); further
# arguments go to every ctest run.
#
# TAVIS_BUILD_DEADLINE (seconds since the epoch, unset by default) bounds
# the ThreadSanitizer and optimized builds for a runner with a wall-clock
# limit: a build still running at the deadline is stopped and its tests are
# reported as not run, without failing the run. Everything it compiled stays
# in the compiler cache, so the next run picks up where it stopped. The
# AddressSanitizer configuration, which runs every test, is never cut short;
# a build that ends in time runs all of its tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
configs="${TAVIS_TEST_CONFIGS:-address thread optimized}"
# TAVIS_JOBS bounds the build jobs (all cores by default), for a
# machine shared with other work.
jobs="${TAVIS_JOBS:-$(nproc)}"
# Test processes at once (TAVIS_TEST_JOBS): one more than the jobs. A test
# waits at times (on its loads and worker threads, the play tests on the
# frame pace), so one process a core left the cores partly idle: on two
# pinned cores the address tests kept 81 % of them busy and took 753 s,
# 644 s at three processes; the optimized tests 73 % and 502 s, 352 s at
# three and 358 s at four.
test_jobs="${TAVIS_TEST_JOBS:-$((jobs + 1))}"
# The sample data's synthesised sounds and pieces are kept between builds
# (tools/sampledata/memo.py), beside the compiler cache: each configuration
# generates the data set, and the synthesis was about 45 of its 50
# processor seconds.
export TAVIS_SAMPLEDATA_CACHE="${TAVIS_SAMPLEDATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavis-sampledata}"

export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export MESA_GL_VERSION_OVERRIDE=4.5COMPAT
# One rendering thread per test program: ctest runs a program per core, and
# the software renderer's default of a thread per core in each of them
# spent about twice the processor time on the same frames (a play test:
# 54 s of processor time against 26 s), which a busy machine pays in wall
# time.
export LP_NUM_THREADS="${LP_NUM_THREADS:-1}"
# Mesa's on-disk shader cache is off by default here; the address and
# optimized configurations turn it on for their tests (see shader_cache).
# ThreadSanitizer would watch its writer thread race nothing of ours.
export MESA_SHADER_CACHE_DISABLE=true
# intercept_tls_get_addr=0: the sanitizer misreads the thread-local storage
# of the LLVM library that Mesa's software renderer loads.
# symbolize=0: every test program exits with the leaks of the system
# libraries it loaded (suppressed by library name, which needs no symbols);
# symbolizing their stacks from the programs' debug information was about a
# quarter of a short OpenGL test's run. Failed tests are run again with
# symbols (rerun_failed_with_symbols), so their reports stay readable.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:symbolize=0"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A report fails the test program (exit code 66) once it has run to the end.
# atexit_sleep_ms=0: no extra second at every exit, which would count
# against the shutdown deadlines the process-exit tests measure.
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp:print_suppressions=0:second_deadlock_stack=1:history_size=4:atexit_sleep_ms=0"

# The libraries whose tests run under ThreadSanitizer (their ctest labels),
# and of the engine only its threaded parts (critical sections, threads,
# stack traces, the effect worker pool, the COLLADA importer): its OpenGL
# tests, drawn by Mesa's uninstrumented renderer, would take most of CI's
# time under ThreadSanitizer.
tsan_libraries=(native mware tavis_system tavis_telemetry layoutanime)
tsan_engine_suites='CriticalSection|ConditionVariable|DavThread|StackTrace|Effect[A-Za-z]*|Collada[A-Za-z]*'
tsan_engine="^($tsan_engine_suites)\\."

# Of the battle only its loader threads: scenes loaded one ahead of the
# one on screen, a load that fails, an abort during a scene's set-up, the
# exit job and the battle-asset preload.
tsan_battle_libraries=(tavis_battle tavis_battlescene)
tsan_battle_suites='BattleLoaderTest|BtlAssetLoaderTest|SceneLoaderTest|ScenePlayerTest'
tsan_battle="^($tsan_battle_suites)\\."
# Their test programs compile only the sources of those suites
# (TAVIS_TEST_SUITES_<library> in cmake/TavisLibrary.cmake); should the
# names match no source's suites, ctest finds nothing to run, which fails
# the run (--no-tests=error).
tsan_only_suites=("-DTAVIS_TEST_SUITES_dav_core=^($tsan_engine_suites)\$")
for library in "${tsan_battle_libraries[@]}"; do
  tsan_only_suites+=("-DTAVIS_TEST_SUITES_$library=^($tsan_battle_suites)\$")
done
# The crash-log tests crash child processes on purpose; the crash handler
# then writes its record from inside the fatal signal's handler, where
# ThreadSanitizer reports every allocation and ends a worker's stack
# overflow with its own exit status. They run in the other configurations.
tsan_skip='^CrashLogFile\.'

# The every-screen walk checks what the sample data holds and what the
# screens draw, which no sanitizer changes; each of its rows starts the
# whole game, so it runs in the optimized configuration only, where a row
# takes a fraction of its sanitized time. So does the campaign's
# playthrough, which plays the whole game from start-up into the sample
# stage (over 80 s sanitized on an idle core; over five minutes with every
# core busy). The shorter play tests, which go through the same screens'
# code, run under the sanitizers.
optimized_only='^(SampleData/EveryScreenTest|CampaignPlayTest|ReplayPlayTest)\.'
# The gallery's play test walks the same way into the sample stage before
# it opens the gallery.
optimized_only="$optimized_only|^GalleryPlayTest\\."
# So does the between-stages playthrough, from the top menu.
optimized_only="$optimized_only|^BetweenStagesPlayTest\\."
# The campaign's end (two stages and the staff roll in one case) likewise.
optimized_only="$optimized_only|^CampaignEndPlayTest\\."

# build_config's answer for a configuration whose build met its deadline.
cut_short=75

run_ctest() {
  if [ -n "${DISPLAY:-}" ] && [ "${TAVIS_USE_DISPLAY:-0}" = 1 ]; then
    ctest --output-on-failure -j "$test_jobs" "$@"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$test_jobs" "$@"
  fi
}

# After a failed ctest run in the current build folder: the failed tests
# again, with symbolized sanitizer reports. The run still counts as failed.
rerun_failed_with_symbols() {
  echo "== the failed tests again, with symbolized reports"
  ASAN_OPTIONS="${ASAN_OPTIONS/symbolize=0/symbolize=1}" run_ctest --rerun-failed || true
  return 1
}

# Builds a configuration (cmake --build arguments), stopping at
# TAVIS_BUILD_DEADLINE when one is set: answers cut_short when the deadline
# passed before or during the build, the build's own failure otherwise.
build_until_deadline() {
  local name="$1"
  shift
  if [ -z "${TAVIS_BUILD_DEADLINE:-}" ]; then
    cmake --build "$@"
    return
  fi
  local left=$((TAVIS_BUILD_DEADLINE - $(date +%s)))
  if [ "$left" -le 0 ]; then
    echo "== $name: not built or tested: the build deadline has passed"
    return "$cut_short"
  fi
  local built=0
  timeout --signal=INT "$left" cmake --build "$@" || built=$?
  if [ "$built" = 124 ]; then
    echo "== $name: build stopped at its deadline; tests not run (the compiled part stays cached)"
    return "$cut_short"
  fi
  return "$built"
}

# A build folder configured with another compiler than the one asked for
# starts afresh: CMake fixes a folder's compiler when it first configures it.
use_compiler() {
  local folder="$1" cc="$2" cxx="$3"
  local cache="$folder/CMakeCache.txt"
  [ -f "$cache" ] || return 0
  if ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$cxx\$" "$cache" ||
    ! grep -q "^CMAKE_C_COMPILER:[A-Z]*=.*/$cc\$" "$cache"; then
    rm -rf "$cache" "$folder/CMakeFiles"
  fi
}

# Configures and builds a configuration: answers cut_short when its build
# met the deadline, the build's own failure otherwise. Called as the left
# side of "||", where errexit does not apply: every step returns its own
# failure.
build_config() {
  local name="$1"
  case "$name" in
    address)
      # The benchmarks are built in the optimized configuration, where their
      # timings mean something.
      # Line tables only (-g1): the sanitizers' reports name functions,
      # files and lines from them, and full debug information made the
      # objects, precompiled headers and test programs three to four times
      # larger (over 8 GB for this folder alone) and slower to compile.
      # Clang: unoptimised and instrumented, it compiles this configuration
      # in about a third of GCC's processor time (GCC spends most of it
      # allocating registers in the instrumented test bodies), and its
      # sanitizers check what GCC's do and more (enum loads, the function
      # types of indirect calls). The thread configuration builds with
      # Clang too; the optimized configuration stays with GCC, so every
      # change is compiled by both.
      # The libraries at -O1, their test programs unoptimised
      # (TAVIS_LIBRARY_OPTIMIZE in cmake/TavisLibrary.cmake): the tests run
      # the libraries' code, and take over a third less processor time.
      use_compiler "$root/build/test" clang clang++
      cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DTAVIS_LIBRARY_OPTIMIZE=-O1 \
        -DTAVIS_SANITIZER=address -DTAVIS_BENCHMARKS=OFF >/dev/null || return
      cmake --build "$root/build/test" -j "$jobs" || return
      ;;
    thread)
      # -O1: ThreadSanitizer's own advice, and the threaded tests run
      # several times faster than unoptimized. The libraries only
      # (TAVIS_LIBRARY_OPTIMIZE), as in the address configuration: the test
      # programs' own sources unoptimised compiled in 260 step seconds
      # against 680 from an empty cache (the whole build 811 processor
      # seconds against 1,227), and the tests, which run the libraries'
      # code, took about 10 % longer (145 s against 132 s on two pinned
      # cores).
      # Clang: from an empty cache on two pinned cores it built these
      # targets in about the time GCC took (545 s of wall against 566 s),
      # and their tests ran in two thirds of the wall and half the
      # processor time (119 s and 130 s against 185 s and 252 s).
      use_compiler "$root/build/tsan" clang clang++
      cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DTAVIS_LIBRARY_OPTIMIZE=-O1 \
        -DTAVIS_SANITIZER=thread -DTAVIS_BENCHMARKS=OFF "${tsan_only_suites[@]}" >/dev/null || return
      local targets=(sampledata dav_core_tests)
      for library in "${tsan_libraries[@]}" "${tsan_battle_libraries[@]}"; do
        targets+=("${library}_tests")
      done
      build_until_deadline "$name" "$root/build/tsan" -j "$jobs" --target "${targets[@]}" || return
      ;;
    optimized)
      # GCC by name, whatever CC and CXX say: it is the one configuration
      # that compiles every change with GCC.
      use_compiler "$root/build/optimized" gcc g++
      cmake -S "$root" -B "$root/build/optimized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        -DTAVIS_SANITIZER=none -DTAVIS_BENCHMARKS=ON >/dev/null || return
      build_until_deadline "$name" "$root/build/optimized" -j "$jobs" || return
      ;;
  esac
}

# Runs a built configuration's tests; further arguments go to every ctest
# run. Answers the tests' failure.
test_config() {
  local name="$1"
  case "$name" in
    address)
      # The shared shader cache (see the optimized configuration): most
      # test programs draw, and compiling their shaders in the software
      # renderer was up to two thirds of a drawing test's processor time.
      (cd "$root/build/test" && export MESA_SHADER_CACHE_DISABLE=false \
        MESA_SHADER_CACHE_DIR="$shader_cache" &&
        { run_ctest -E "$optimized_only" "${@:2}" || rerun_failed_with_symbols; }) || return
      ;;
    thread)
      local labels
      labels="^($(IFS='|'; echo "${tsan_libraries[*]}"))\$"
      (cd "$root/build/tsan" && run_ctest -L "$labels" -E "$tsan_skip" "${@:2}" &&
        run_ctest -L '^dav_core$' -R "$tsan_engine" --no-tests=error "${@:2}" &&
        run_ctest -L "^($(IFS='|'; echo "${tsan_battle_libraries[*]}"))\$" -R "$tsan_battle" --no-tests=error \
          "${@:2}") || return
      ;;
    optimized)
      # Mesa's shader cache in a folder of this run's own: the test
      # programs (the every-screen rows above all, each a whole game)
      # compile the same shaders, which the software renderer otherwise
      # compiles again in every program. The folder starts empty, so no
      # run depends on what an earlier one left, and goes at the end.
      (cd "$root/build/optimized" && export MESA_SHADER_CACHE_DISABLE=false \
        MESA_SHADER_CACHE_DIR="$shader_cache" && run_ctest "${@:2}") || return
      ;;
  esac
}

# The build folder of each configuration.
build_folder() {
  case "$1" in
    address) echo "$root/build/test" ;;
    thread) echo "$root/build/tsan" ;;
    optimized) echo "$root/build/optimized" ;;
  esac
}

# Free space where the builds and the compiler cache write, said before the
# run and after every configuration: a full disk fails the build with the
# compiler's "No space left on device", which the report then explains.
report_disk() {
  df -h "$root" "${CCACHE_DIR:-$HOME/.cache/ccache}" 2>/dev/null | awk '!seen[$0]++' | sed 's/^/== disk: /' || true
}

# What failed in a configuration's output: the tests ctest names, the
# build's failed steps and compiler errors, the assertions and sanitizer
# reports. Said again after the summary, so that the end of a long log
# (all a CI report may keep) tells what went wrong.
# Its pipelines end early at head, which leaves sed and awk a broken pipe:
# under pipefail that status would end the whole run before its summary,
# so the digest runs without it and never fails.
failure_digest() (
  set +o pipefail
  local log="$1"
  sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log" | head -n 40
  grep -E '^FAILED: |error: |\[  FAILED  \]|^(==[0-9]+==)?(ERROR|WARNING): [A-Za-z]+Sanitizer|runtime error:|\*\*\*Timeout' \
    "$log" | awk '!seen[$0]++' | head -n 40
  # An assertion's own lines follow its "Failure" line: the values
  # compared and the first line of what the test streamed after it.
  grep -E -A5 'Failure$' "$log" | head -n 60
  return 0
)

logs="$(mktemp -d)"
shader_cache="$(mktemp -d)"
# The processes below a process (its children, theirs and so on), all
# listed before any is stopped: a build tool stopped first would leave its
# compilers to their new parent.
descendants() {
  local found=() next=($(pgrep -P "$1" 2>/dev/null || true)) pid
  while [ "${#next[@]}" -gt 0 ]; do
    found+=("${next[@]}")
    local children=()
    for pid in "${next[@]}"; do
      children+=($(pgrep -P "$pid" 2>/dev/null || true))
    done
    next=("${children[@]}")
  done
  echo "${found[@]}"
}
# Stops the processes below a process (and that process itself when it is
# not this run's own shell). Some have ended by the time they are stopped
# (the listing's own subshells among them).
stop_tree() {
  local found=($(descendants "$1"))
  if [ "$1" != $$ ]; then
    found+=("$1")
  fi
  if [ "${#found[@]}" -gt 0 ]; then
    kill "${found[@]}" 2>/dev/null || true
  fi
}
stop_started() {
  stop_tree $$
}
# A run that ends early (a failure, a signal) leaves no build or test
# running behind it, the one building in the background (below) included.
trap 'stop_started; rm -rf "$logs" "$shader_cache"' EXIT
# A run stopped by a signal ends through the exit trap too.
trap 'exit 130' INT
trap 'exit 143' TERM
read -r -a config_list <<<"$configs"
if [ "${#config_list[@]}" = 0 ]; then
  echo "no test configuration named (TAVIS_TEST_CONFIGS: address, thread or optimized)" >&2
  exit 2
fi
for config in "${config_list[@]}"; do
  case "$config" in
    address | thread | optimized) ;;
    *)
      echo "unknown test configuration: $config (address, thread or optimized)" >&2
      exit 2
      ;;
  esac
done

# Each configuration's build writes its output to its log and its status and
# wall time beside it. The first is built on its own; each next one is built
# while the tests of the one before run, at the lowest scheduling priority,
# so that it takes only the processor time those tests leave (they wait on
# their threads, the X server and their files, and a run's last long tests
# leave cores idle) and the tests' own timing is barely changed. Its output
# is shown when its configuration's turn comes.
own_niceness="$(nice)"
start_build() {
  local name="$1" niceness="$2"
  build_started=$SECONDS
  (
    renice -n "$niceness" -p "$BASHPID" >/dev/null
    record_build "$name" >"$logs/$name.build.log" 2>&1
  ) &
  build_pid=$!
}

# Builds a configuration, recording its status and its time since the
# build started (its background part included) for finish_build.
record_build() {
  local result=0
  build_config "$1" || result=$?
  echo "$((SECONDS - build_started))" >"$logs/$1.build.seconds"
  echo "$result" >"$logs/$1.build.status"
}

# Gives a background build still running the run's own priority back: at
# the lowest one, the work of other programs on a busy machine would hold
# it back without end once the tests it yielded to have ended. Answers
# whether it could (raising a priority takes a privilege most runners do
# not grant). The build's tool and compilers are raised twice, so that one
# started between the listing and its tool's own raise is caught.
raise_build() {
  renice -n "$own_niceness" -p "$1" >/dev/null 2>&1 || return
  local pid _
  for _ in 1 2; do
    for pid in $(descendants "$1"); do
      renice -n "$own_niceness" -p "$pid" >/dev/null 2>&1 || true
    done
  done
}

# Waits for the build started last and shows its output as the
# configuration's first lines. A build still running when the tests before
# have ended goes on at the run's own priority; where that cannot be given,
# it is stopped and goes on in the foreground (what it compiled is kept:
# the build tool's record and the compiler cache; a compile stopped halfway
# starts again).
finish_build() {
  local name="$1" foreground=0
  if [ -n "${build_pid:-}" ]; then
    if [ ! -f "$logs/$name.build.status" ] && ! raise_build "$build_pid"; then
      stop_tree "$build_pid"
      foreground=1
    fi
    wait "$build_pid" || true
    build_pid=
  fi
  cat "$logs/$name.build.log" 2>/dev/null | tee "$logs/$name.log"
  if [ "$foreground" = 1 ]; then
    echo "== $name: the rest of its build, in the foreground" | tee -a "$logs/$name.log"
    record_build "$name" 2>&1 | tee -a "$logs/$name.log"
  fi
  result="$(cat "$logs/$name.build.status" 2>/dev/null || echo 1)"
  built="$(cat "$logs/$name.build.seconds" 2>/dev/null || echo 0)"
  if [ "$result" = 0 ]; then
    echo "== $name: built in $built s" | tee -a "$logs/$name.log"
  fi
}

status=0
summary=()
digests=()
report_disk
run_start=$SECONDS
build_pid=
# The first configuration's build shows its progress as it goes.
(
  started=$SECONDS
  result=0
  build_config "${config_list[0]}" || result=$?
  echo "$((SECONDS - started))" >"$logs/${config_list[0]}.build.seconds"
  echo "$result" >"$logs/${config_list[0]}.build.status"
) 2>&1 | tee "$logs/${config_list[0]}.build.log.shown"
for ((index = 0; index < ${#config_list[@]}; index++)); do
  config="${config_list[index]}"
  if [ "$index" = 0 ]; then
    cp "$logs/$config.build.log.shown" "$logs/$config.log"
    result="$(cat "$logs/$config.build.status" 2>/dev/null || echo 1)"
    built="$(cat "$logs/$config.build.seconds" 2>/dev/null || echo 0)"
    [ "$result" = 0 ] && echo "== $config: built in $built s" | tee -a "$logs/$config.log"
  else
    echo "== $config: its build's output (built during the tests before)"
    finish_build "$config"
  fi
  next=$((index + 1))
  if [ "$next" -lt "${#config_list[@]}" ]; then
    start_build "${config_list[next]}" 19
  fi
  tested=
  if [ "$result" = 0 ]; then
    test_start=$SECONDS
    # The tests' output goes to the terminal and to the log; their status
    # is kept beside it (a pipeline answers tee's).
    (
      tests_result=0
      test_config "$config" "$@" 2>&1 || tests_result=$?
      echo "$tests_result" >"$logs/$config.status"
    ) | tee -a "$logs/$config.log"
    result="$(cat "$logs/$config.status" 2>/dev/null || echo 1)"
    tested=$((SECONDS - test_start))
    echo "== $config: tested in $tested s"
  fi
  if [ "$result" != 0 ] && [ "$result" != "$cut_short" ]; then
    digests+=("$config")
  fi
  # TAVIS_DROP_BUILDS=1 (CI, on a clean clone) deletes each configuration's
  # build folder once its tests have run, so that at most two (the one
  # tested and the next one building) occupy the disk at once; the compiler
  # cache keeps what they compiled.
  if [ "${TAVIS_DROP_BUILDS:-0}" = 1 ]; then
    rm -rf "$(build_folder "$config")"
  fi
  report_disk
  if [ "$result" = 0 ]; then
    summary+=("$config passed: built in $built s, tested in $tested s")
  elif [ "$result" = "$cut_short" ]; then
    summary+=("$config NOT RUN: build cut short at its deadline after $built s")
  elif [ -z "$tested" ]; then
    summary+=("$config FAILED: its build, after $built s")
    status=1
  else
    summary+=("$config FAILED: built in $built s, tested in $tested s")
    status=1
  fi
done
for config in "${digests[@]}"; do
  echo "== what failed in $config:"
  failure_digest "$logs/$config.log" | sed 's/^/   /'
done
printf '== %s\n' "${summary[@]}"
echo "== all configurations in $((SECONDS - run_start)) s"
exit "$status"
