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
function(tavis_library NAME)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  set(tests)
  set(benches)
  set(protos)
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
    list(APPEND srcs ${generated_dir}/${stem}.pb.cc ${generated_dir}/${stem}.pb.h)
  endforeach()
  if(protos)
    list(APPEND ARG_DEPS protobuf::libprotobuf-lite)
  endif()
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${NAME} INTERFACE ${ARG_DEPS})
  endif()
  if(TAVIS_TESTS AND tests)
    # The source folder reaches the tests through one generated file, so the
    # other test sources stay free of machine paths (and cacheable).
    set(source_dir_file ${CMAKE_BINARY_DIR}/generated/testsourcedir.cpp)
    file(CONFIGURE OUTPUT ${source_dir_file}
         CONTENT "const char* TavisTestSourceDir() { return \"${CMAKE_SOURCE_DIR}\"; }\n")
    add_executable(${NAME}_tests ${tests} ${source_dir_file}
                   ${CMAKE_SOURCE_DIR}/tools/testruntime/keeplibrariesmapped.cpp)
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
    set_target_properties(${NAME}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(TAVIS_SANITIZER STREQUAL "address")
      # ctest starts a test program once per test case. A position-dependent
      # program skips the start-up relocation of its (sanitizer-enlarged)
      # data, about 40% of an empty test run's start.
      target_link_options(${NAME}_tests PRIVATE -no-pie)
    endif()
    gtest_discover_tests(${NAME}_tests
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      DISCOVERY_TIMEOUT 60
      # A hung test fails after five minutes instead of holding the run
      # until ctest's default of 25.
      PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" LABELS ${NAME} TIMEOUT 300)
  endif()
  if(TAVIS_BENCHMARKS AND benches)
    add_executable(${NAME}_bench ${benches})
    target_link_libraries(${NAME}_bench PRIVATE ${NAME} ${ARG_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${NAME}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endif()
endfunction()
