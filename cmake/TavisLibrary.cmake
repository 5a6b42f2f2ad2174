# tavis_library(NAME DIRS dir... DEPS dep... [TEST_DEPS dep...] [BENCH_DEPS dep...]
#               [EXCLUDE regex...])
#
# One static library from every .cpp below the given directories, except
# *_test.cpp (gathered into NAME_tests, one GoogleTest executable per
# library, its tests labelled NAME for ctest -L) and *_bench.cpp (gathered into NAME_bench, a Google Benchmark
# executable, which also links BENCH_DEPS: what only the benchmarks need,
# such as a library they measure against). New files are picked up at the
# next build without editing any CMake file.
#
# Message schemas (*.proto) below the directories are compiled with protoc
# into ${CMAKE_BINARY_DIR}/generated/<same path>/NAME.pb.{h,cc}; the .pb.cc
# joins the library, which then links the protobuf-lite runtime. Include
# the header by its path from the repository root, e.g.
# "common/source/system/kernel/add_content/DlcList.pb.h".
# Build speed. Every library and test program compiles its sources in
# batches (a unity build: the standard, library and our own headers are read
# and their inline code compiled once per batch instead of once per file),
# over a precompiled header of the heavy standard and library headers.
#
# Sources of one batch share a translation unit, so two of them that declare
# the same name at namespace scope (a constant in an anonymous namespace, a
# test fixture) cannot share a batch: cmake/unity_groups.py reads the names
# each source declares and packs the batches so that none collide, keeping
# sources that define macros on their own, and writes each batch as a file
# that includes its sources by their path from the repository root (no
# machine path in it, so ccache shares it between work trees). It runs when
# CMake configures (after a source is added or removed); a name added to an
# existing source that collides within its batch shows as a redefinition
# naming both files: rename it or configure again (cmake -S . -B <build>).
option(TAVIS_UNITY "Compile the sources of each library and test program in batches" ON)
# Unoptimised Clang (the address configuration) spends most of a batch's time
# reading and instantiating headers, which larger batches share: from no
# cache on two pinned cores, batches of 16 compiled the middleware and its
# tests in 98 processor seconds against 123 at 8 (three runs each), the map's
# tests in 73 against 90-107, with at most about 1 GB per compile. GCC at
# -Og/-O2 spends it in code generation and gained nothing measurable
# (137-152 s against 136-177 s), so it keeps 8. The cost: a change to one
# source recompiles a batch of up to 16 (a mean of 7 s against 6 s for the
# middleware's tests). The thread configuration (Clang's Debug at -O1) keeps
# 16 as well: from no cache its targets took 1,087 step seconds at 8 against
# 1,085 at 16.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TAVIS_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
else()
  set(TAVIS_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
endif()
# Sources that compile on their own, outside the batches, with the reason
# (regular expressions on the full path).
set(TAVIS_UNITY_SEPARATE
  # The one generated file that holds the machine's source path: apart, it
  # keeps every batch of the tests free of it, and so cacheable from any
  # work tree.
  "/testsourcedir\\.cpp$"
  # Shared by every test program (one source, one set of properties).
  "/tools/testruntime/keeplibrariesmapped\\.cpp$"
  # Includes Xlib, whose macros (None, Bool, Status) would reach the
  # sources after it in a batch.
  "/common/source/game/(\\./)?gamemain_test\\.cpp$"
)

# The precompiled header of every library and test program: standard
# headers that most sources include; test programs add GoogleTest.
set(TAVIS_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional>
    <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>)
option(TAVIS_PCH "Precompile the heavy standard and library headers" ON)

# The optimisation level of the test programs' own sources in an optimised
# build (empty: the build type's). The libraries under test and the
# benchmarks keep the build type's level, as the game ships; the test bodies
# are mostly assertion macros, where GCC's -O2 spent twice the processor
# time of -Og for no test that runs faster. -O0 was measured against -Og
# (the middleware's and the engine's test programs, from no cache, two
# pinned cores, three pairs): 8-24% less processor time for those programs'
# sources, but their tests took about 10% more processor time in every
# pair, so -Og stays.
set(TAVIS_TEST_OPTIMIZE "-Og" CACHE STRING "Optimisation flag for test programs in optimised builds")

# The optimisation level of the libraries (not of the test programs' own
# sources) in a Debug build (empty: the build type's, -O0). The address
# configuration sets -O1, the sanitizers' own advice: its tests spend most
# of their time in the libraries' code (drawing the layouts of every
# frame), which at -O0 calls every protobuf accessor and small inline
# function through the sanitizers' checks. The whole address suite, one
# run after the other on the same 7 pinned cores at 7 jobs: 1,158
# processor seconds at -O0 against 706 with the libraries at -O1; the
# libraries compile in about twice the time (a cold build's library
# objects: 424 step seconds against about 850). The test programs' own
# sources stay at -O0, where they compile in well under half the time.
# The thread configuration sets -O1 the same way (its test programs' own
# sources: 260 step seconds against 680 at -O1 from an empty cache; its
# tests about 10 % longer).
# The sanitizers check the same code: Clang inserts their checks before it
# optimises.
set(TAVIS_LIBRARY_OPTIMIZE "" CACHE STRING "Optimisation flag for the libraries in Debug builds")

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Test programs are registered with CTest a test suite a process (chunks
# of at most TAVIS_TEST_CHUNK cases), by cmake/gtest_groups.py after each
# link: starting a sanitized program with its graphics context cost more
# than most tests themselves. Suites whose cases each start the whole game
# or a running map (tens of seconds apiece) keep a process per case, so they
# spread over the cores; regular expressions on the suite's name:
set(TAVIS_TEST_CHUNK 12 CACHE STRING "Test cases a test process runs at most")
set(TAVIS_TESTS_ALONE
  # The every-screen walk and the play tests start the whole game.
  "EveryScreenTest$"
  "PlayTest$"
  "^SaveLoadOnScreenTest$"
  # The map on screen: the sample stage started and drawn.
  "^MapScreenTest$"
  "^MapUnitInformationTest$"
  "^MapRangeScreenTest$"
  # The sortie on the sample stage played with window clicks.
  "^StageSortieClickTest$"
)
# A hung test case fails after five minutes instead of holding the run until
# ctest's default of 25 (a process of several cases: their sum, at most
# three times that).
set(TAVIS_TEST_TIMEOUT 300)
# Suites whose one case plays the game for thousands of frames (the
# campaign's playthrough: about 80 s on an idle core, its frames several
# times slower with every core drawing): their cases may take this long.
set(TAVIS_TESTS_LONG "^CampaignPlayTest$" "^ReplayPlayTest$")
# The gallery's play test, which plays the first stage's opening first.
list(APPEND TAVIS_TESTS_LONG "^GalleryPlayTest$")
# The between-stages playthrough waits out a dispatch's minute besides.
list(APPEND TAVIS_TESTS_LONG "^BetweenStagesPlayTest$")
# The campaign's end: stages played to their results and the staff roll.
list(APPEND TAVIS_TESTS_LONG "^CampaignEndPlayTest$")
# Above the first-stage replay's bound for its children (20 minutes,
# replayrun_test.cpp), so that a hung child fails there with its output.
set(TAVIS_TEST_LONG_TIMEOUT 1500)

# Registers the tests of a GoogleTest program (see above), labelled LABEL.
function(tavis_add_test_groups TARGET LABEL)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_groups.cmake)
  list(JOIN TAVIS_TESTS_ALONE "|" alone)
  list(JOIN TAVIS_TESTS_LONG "|" long)
  add_custom_command(
    TARGET ${TARGET} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/gtest_groups.py
            --program $<TARGET_FILE:${TARGET}> --output ${script}
            --working-directory ${CMAKE_BINARY_DIR}/tests --label ${LABEL}
            --timeout ${TAVIS_TEST_TIMEOUT} --chunk ${TAVIS_TEST_CHUNK} --alone "${alone}"
            --long "${long}" --long-timeout ${TAVIS_TEST_LONG_TIMEOUT}
            --property "ENVIRONMENT=SDL_AUDIODRIVER=dummy"
            --property "ENVIRONMENT_MODIFICATION=TAVIS_SAMPLE_LAYOUTS=set:${CMAKE_BINARY_DIR}/testdata/layouts"
    BYPRODUCTS ${script}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${script}\")\n  include(\"${script}\")\nelse()\n"
       "  add_test(${TARGET}_NOT_BUILT ${TARGET}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

function(tavis_build_speed TARGET)
  cmake_parse_arguments(ARG "" "" "PCH" ${ARGN})
  get_target_property(type ${TARGET} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    tavis_library_optimize(${TARGET})
  endif()
  if(TAVIS_UNITY)
    # A class in one source of a batch may hold a type of another's
    # anonymous namespace: in a batch every source counts as an included
    # file, for which GCC warns about that.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${TARGET} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    set_property(GLOBAL APPEND PROPERTY TAVIS_UNITY_TARGETS ${TARGET})
    # The precompiled header waits for the batches (tavis_unity_assign): a
    # shared one serves a target from its first batch; a target's own
    # (a benchmark program's) pays only from three, as one or two batches
    # read the headers no more often than making it would.
    set_property(TARGET ${TARGET} PROPERTY TAVIS_PCH_EXTRA ${ARG_PCH})
  elseif(TAVIS_PCH)
    target_precompile_headers(${TARGET} PRIVATE ${TAVIS_PCH_HEADERS} ${ARG_PCH})
  endif()
endfunction()

# The libraries share one precompiled header, and the test programs
# another (with GoogleTest), each made once by a host target of its own.
# GCC made each target's own in 3-6 s: 193 s of the optimized
# configuration's cold build on two pinned cores went to its 42, 19 s to
# the four it makes now (the whole build, on a busy machine: 1,170 s of
# wall and 2,276 s of processor time against 1,113 s and 2,215 s).
# A batch compiles about 0.5 s faster over one (seven batches, each timed
# twice with and without), so the targets of one or two batches, which had
# none, use the shared ones too.
# A shared header is used only under the options and definitions it was
# made with (-Winvalid-pch, an error here): the hosts carry the options of
# their users (position-independent code as a library or as a program, the
# test programs' optimisation level) and the definitions below, which every
# user is given as well; a user's further definitions are accepted while
# the headers do not test them. The benchmark programs, of differing
# options (OpenMP), keep their own.
# _REENTRANT: the system headers test it, and most libraries have it from
# SDL's flags. It changes nothing here: the compiler's _GNU_SOURCE already
# selects a later POSIX level than the one it asks for.
set(TAVIS_PCH_DEFINITIONS _REENTRANT)
# A library's level (TAVIS_LIBRARY_OPTIMIZE); also given to the host of the
# libraries' shared precompiled header, which is used only under the
# level it was made with.
function(tavis_library_optimize TARGET)
  if(TAVIS_LIBRARY_OPTIMIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${TARGET} PRIVATE ${TAVIS_LIBRARY_OPTIMIZE})
  endif()
endfunction()
function(tavis_shared_pch_hosts)
  set(stub ${CMAKE_BINARY_DIR}/generated/pchhost.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Compiled over a shared precompiled header, which it checks.\n")
  add_library(tavis_pch_library OBJECT EXCLUDE_FROM_ALL ${stub})
  set_target_properties(tavis_pch_library PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(tavis_pch_library PRIVATE ${TAVIS_PCH_DEFINITIONS})
  target_precompile_headers(tavis_pch_library PRIVATE ${TAVIS_PCH_HEADERS})
  tavis_library_optimize(tavis_pch_library)
  if(TARGET GTest::gtest)
    add_library(tavis_pch_tests OBJECT EXCLUDE_FROM_ALL ${stub})
    # As a program's own sources: -fPIE, not a library's -fPIC.
    set_target_properties(tavis_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(tavis_pch_tests PRIVATE -fPIE)
    target_compile_definitions(tavis_pch_tests PRIVATE ${TAVIS_PCH_DEFINITIONS})
    target_link_libraries(tavis_pch_tests PRIVATE GTest::gtest Threads::Threads)
    if(TAVIS_TEST_OPTIMIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
      target_compile_options(tavis_pch_tests PRIVATE ${TAVIS_TEST_OPTIMIZE})
    endif()
    target_precompile_headers(tavis_pch_tests PRIVATE ${TAVIS_PCH_HEADERS} <gtest/gtest.h>)
  endif()
endfunction()

# Packs the sources of every unity target into batches; called once, at the
# end of the top-level CMakeLists.txt, so that the headers are read once.
function(tavis_unity_assign)
  get_property(targets GLOBAL PROPERTY TAVIS_UNITY_TARGETS)
  set(list_file ${CMAKE_BINARY_DIR}/unity_sources.txt)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(srcs ${target} SOURCES)
    foreach(f IN LISTS srcs)
      if(NOT f MATCHES "\\.(cpp|cc)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${f}")
        set(f "${dir}/${f}")
      endif()
      set(separate FALSE)
      foreach(rx IN LISTS TAVIS_UNITY_SEPARATE)
        if(f MATCHES "${rx}")
          set(separate TRUE)
        endif()
      endforeach()
      if(NOT separate)
        string(APPEND lines "${target}\t${f}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${list_file} "${lines}")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py
            ${TAVIS_UNITY_BATCH_SIZE} ${CMAKE_SOURCE_DIR} ${list_file} ${CMAKE_BINARY_DIR}/unity
    OUTPUT_VARIABLE groups RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/unity_groups.py failed")
  endif()
  string(REPLACE "\n" ";" groups "${groups}")
  foreach(line IN LISTS groups)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 target)
    list(GET fields 1 kind)
    list(GET fields 2 f)
    if(kind STREQUAL "batched")
      # Still listed (editors and the file's own properties see it), compiled
      # through its batch.
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    elseif(kind STREQUAL "unity")
      target_sources(${target} PRIVATE ${f})
      set_property(TARGET ${target} APPEND PROPERTY TAVIS_UNITY_STEPS ${f})
    else()
      set_property(TARGET ${target} APPEND PROPERTY TAVIS_UNITY_STEPS ${f})
    endif()
  endforeach()
  if(TAVIS_PCH)
    tavis_shared_pch_hosts()
    foreach(target IN LISTS targets)
      get_target_property(steps ${target} TAVIS_UNITY_STEPS)
      list(LENGTH steps count)
      get_target_property(no_pch ${target} TAVIS_NO_PCH)
      get_target_property(extra ${target} TAVIS_PCH_EXTRA)
      if(NOT extra)
        set(extra "")
      endif()
      get_target_property(type ${target} TYPE)
      set(host "")
      if(type STREQUAL "STATIC_LIBRARY" AND extra STREQUAL "")
        set(host tavis_pch_library)
      elseif(type STREQUAL "EXECUTABLE" AND extra STREQUAL "<gtest/gtest.h>")
        set(host tavis_pch_tests)
      endif()
      if(no_pch OR NOT steps)
        continue()
      elseif(host)
        target_compile_definitions(${target} PRIVATE ${TAVIS_PCH_DEFINITIONS})
        target_precompile_headers(${target} REUSE_FROM ${host})
      elseif(count GREATER_EQUAL 3)
        target_precompile_headers(${target} PRIVATE ${TAVIS_PCH_HEADERS} ${extra})
      endif()
    endforeach()
  endif()
endfunction()

# Sets OUT to the sources among the rest that a build running only the
# suites SUITES (a regular expression of GoogleTest suite names) needs: the
# test support sources and the test sources that define such a suite. A
# build that keeps some re-runs CMake when one of those sources changes, so
# a suite moved or renamed is seen.
function(tavis_keep_test_sources OUT SUITES)
  set(kept)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "/testsupport/")
      list(APPEND kept ${f})
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    file(STRINGS ${f} declarations REGEX "^ *(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    foreach(line IN LISTS declarations)
      string(REGEX REPLACE "^ *[A-Z_]+\\( *([A-Za-z0-9_]+).*" "\\1" suite "${line}")
      if(suite MATCHES "${SUITES}")
        list(APPEND kept ${f})
        break()
      endif()
    endforeach()
  endforeach()
  set(${OUT} ${kept} PARENT_SCOPE)
endfunction()

function(tavis_library NAME)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  set(tests)
  set(benches)
  set(protos)
  set(proto_srcs)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    foreach(f IN LISTS found)
      set(skip FALSE)
      foreach(rx IN LISTS ARG_EXCLUDE)
        if(f MATCHES "${rx}")
          set(skip TRUE)
        endif()
      endforeach()
      if(skip OR f MATCHES "/main\\.cpp$")
        continue()
      endif()
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests ${f})
      elseif(f MATCHES "_bench\\.cpp$")
        list(APPEND benches ${f})
      elseif(f MATCHES "/testsupport/")
        list(APPEND tests ${f})
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
    file(GLOB_RECURSE found_protos CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.proto)
    foreach(f IN LISTS found_protos)
      set(skip FALSE)
      foreach(rx IN LISTS ARG_EXCLUDE)
        if(f MATCHES "${rx}")
          set(skip TRUE)
        endif()
      endforeach()
      if(NOT skip)
        list(APPEND protos ${f})
      endif()
    endforeach()
  endforeach()
  # A build that runs only some suites of a library (the ThreadSanitizer
  # configuration: tools/run_tests.sh) names them in TAVIS_TEST_SUITES_<name>,
  # a regular expression of GoogleTest suite names; the test program then
  # compiles only the test sources that define such a suite (and the
  # library's test support). Compiling whole test programs to run a few of
  # their suites was over a quarter of that build.
  if(DEFINED TAVIS_TEST_SUITES_${NAME} AND tests)
    tavis_keep_test_sources(tests "${TAVIS_TEST_SUITES_${NAME}}" ${tests})
  endif()
  set(generated_dir ${CMAKE_BINARY_DIR}/generated)
  foreach(proto IN LISTS protos)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${proto})
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    add_custom_command(
      OUTPUT ${generated_dir}/${stem}.pb.cc ${generated_dir}/${stem}.pb.h
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated_dir}
      COMMAND protobuf::protoc --proto_path=${CMAKE_SOURCE_DIR} --cpp_out=${generated_dir} ${proto}
      DEPENDS ${proto} protobuf::protoc
      COMMENT "Generating ${stem}.pb.cc"
      VERBATIM)
    list(APPEND proto_srcs ${generated_dir}/${stem}.pb.cc ${generated_dir}/${stem}.pb.h)
  endforeach()
  if(protos)
    # The generated code is a library of its own that depends on nothing of
    # ours: protoc then runs at the start of the build, instead of after
    # every library this one links, which held back every source that
    # includes a generated header.
    add_library(${NAME}_proto STATIC ${proto_srcs})
    # The generated code keeps the build type's level, also where the
    # libraries take TAVIS_LIBRARY_OPTIMIZE: its accessors are inline, so
    # they compile at the level of the code that calls them, and what the
    # sources hold (parsing, copying, destruction) was about 0.8 % of the
    # sanitizer tests' time, while at -O1 they compiled in 3.6 times the
    # processor time under AddressSanitizer (SceneManager.pb.cc: 178 s
    # against 50 s) and 2.3 times under ThreadSanitizer (81 s against 36 s).
    target_include_directories(${NAME}_proto PUBLIC ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${NAME}_proto PUBLIC protobuf::libprotobuf-lite)
    list(APPEND ARG_DEPS ${NAME}_proto)
  endif()
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
    tavis_build_speed(${NAME})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${NAME} INTERFACE ${ARG_DEPS})
  endif()
  # The source folder reaches the tests and benchmarks through one generated
  # file, so the other sources stay free of machine paths (and cacheable).
  set(source_dir_file ${CMAKE_BINARY_DIR}/generated/testsourcedir.cpp)
  if((TAVIS_TESTS AND tests) OR (TAVIS_BENCHMARKS AND benches))
    file(CONFIGURE OUTPUT ${source_dir_file}
         CONTENT "const char* TavisTestSourceDir() { return \"${CMAKE_SOURCE_DIR}\"; }\n")
    # The two one-line sources every test program compiles on its own use no
    # header of the precompiled set: loading GCC's precompiled header of a
    # test program cost 0.2-0.5 s of processor time per file against 0.05 s
    # without (an optimized build compiles 88 of them: about 15 s).
    set_source_files_properties(${source_dir_file} ${CMAKE_SOURCE_DIR}/tools/testruntime/keeplibrariesmapped.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(TAVIS_TESTS AND tests)
    add_executable(${NAME}_tests ${tests} ${source_dir_file}
                   ${CMAKE_SOURCE_DIR}/tools/testruntime/keeplibrariesmapped.cpp)
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
    set_target_properties(${NAME}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    tavis_build_speed(${NAME}_tests PCH <gtest/gtest.h>)
    if(TAVIS_TEST_OPTIMIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
      target_compile_options(${NAME}_tests PRIVATE ${TAVIS_TEST_OPTIMIZE})
    endif()
    if(TAVIS_SANITIZER STREQUAL "address")
      # ctest starts a test program once per suite or test case. A position-dependent
      # program skips the start-up relocation of its (sanitizer-enlarged)
      # data, about 40% of an empty test run's start.
      target_link_options(${NAME}_tests PRIVATE -no-pie)
    endif()
    tavis_add_test_groups(${NAME}_tests ${NAME})
    # Tests that build on the sample layouts copy the set the build wrote
    # for them (tools/CMakeLists.txt).
    if("layoutsample" IN_LIST ARG_TEST_DEPS)
      add_dependencies(${NAME}_tests sampledata_test_layouts)
    endif()
  endif()
  if(TAVIS_BENCHMARKS AND benches)
    add_executable(${NAME}_bench ${benches} ${source_dir_file})
    target_link_libraries(${NAME}_bench PRIVATE ${NAME} ${ARG_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${NAME}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    tavis_build_speed(${NAME}_bench PCH <benchmark/benchmark.h>)
  endif()
endfunction()
