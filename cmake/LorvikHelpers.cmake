# lorvik_library(NAME SOURCES ... [DEPS ...])
#   A static library of one module; its headers sit beside its sources and are
#   included as "module/header.h" from the src/ folder.
function(lorvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# lorvik_program(NAME SOURCES ... [DEPS ...]) - an executable in build/bin.
function(lorvik_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# lorvik_test(NAME SOURCES ... [DEPS ...])
#   A GoogleTest executable in build/tests, registered with CTest test by test.
#   Tests find the programs through LORVIK_BIN_DIR and their fixtures through
#   LORVIK_SOURCE_DIR.
function(lorvik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lorvik_testsupport GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LORVIK_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LORVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests PROPERTIES TIMEOUT 600)
endfunction()

# lorvik_server_test(NAME SOURCES ... [DEPS ...]) - the same tests again with
# every keyed file they make on the throw-away database server of the test
# script (tests/support/server_main.cc); their names begin "server:".  The
# tests named in HOST_ONLY look at what only a keyed file on the host has
# (its database file, its companion files, a failing host write) and are not
# run there.
function(lorvik_server_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;HOST_ONLY" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/server_main.cc)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lorvik_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LORVIK_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LORVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(filter "*")
  if(ARG_HOST_ONLY)
    list(JOIN ARG_HOST_ONLY ":" host_only)
    set(filter "-${host_only}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "server:" TEST_FILTER "${filter}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests PROPERTIES TIMEOUT 600)
endfunction()

# lorvik_fuzzer(NAME SOURCES ... [DEPS ...]) - a libFuzzer target in build/fuzz.
function(lorvik_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# lorvik_benchmark(NAME SOURCES ... [DEPS ...]) - a Google Benchmark executable in build/bench.
function(lorvik_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE LORVIK_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# lorvik_owner_header(OWNER DIR)
#   Writes DIR/dictionary_config/default_owner.h, which defines
#   LORVIK_DEFAULT_OWNER as a C string of OWNER.  The owner name may hold
#   characters a compiler command line cannot carry ('#', '"', '\'), so it
#   reaches the code through this header.
function(lorvik_owner_header owner dir)
  string(REPLACE "\\" "\\\\" LORVIK_DEFAULT_OWNER_ESCAPED "${owner}")
  string(REPLACE "\"" "\\\"" LORVIK_DEFAULT_OWNER_ESCAPED "${LORVIK_DEFAULT_OWNER_ESCAPED}")
  configure_file(${PROJECT_SOURCE_DIR}/src/dictionary/default_owner.h.in
    ${dir}/dictionary_config/default_owner.h @ONLY)
endfunction()
