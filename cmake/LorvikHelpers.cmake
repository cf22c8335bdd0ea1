# lorvik_module_headers(VAR)
#   The include folder of the module in the current source folder: a folder of
#   the build tree that holds one link, named for the module, to its source
#   folder.  Its headers are then included as "module/header.h", and a target
#   that has this folder on its include path sees that module and no other.
#   Every module's folder is kept in the LORVIK_MODULE_HEADERS property (the
#   tests, fuzz targets and benchmarks, which stand above every module, see
#   them all).
function(lorvik_module_headers var)
  get_filename_component(module ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(dir ${CMAKE_BINARY_DIR}/module_headers/${module})
  set(link ${dir}/${module})
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    file(MAKE_DIRECTORY ${dir})
    file(REMOVE ${link})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  get_property(known GLOBAL PROPERTY LORVIK_MODULE_HEADERS)
  if(NOT dir IN_LIST known)
    set_property(GLOBAL APPEND PROPERTY LORVIK_MODULE_HEADERS ${dir})
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# lorvik_library(NAME SOURCES ... [PUBLIC_DEPS ...] [DEPS ...])
#   A static library of one module; its headers sit beside its sources.  Its
#   dependents see its headers and those of its PUBLIC_DEPS (the libraries its
#   own headers include); its DEPS serve its sources alone, so that no header
#   reaches a module the table of docs/architecture.md does not allow.
function(lorvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  lorvik_module_headers(headers)
  target_include_directories(${name} PUBLIC ${headers})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# lorvik_every_module(TARGET) - TARGET sees the headers of every module.
function(lorvik_every_module target)
  get_property(every GLOBAL PROPERTY LORVIK_MODULE_HEADERS)
  target_include_directories(${target} PRIVATE ${every})
endfunction()

# lorvik_not_linked(LIBRARY TARGET ...)
#   Fails the configure when one of the targets links LIBRARY, directly or
#   through the libraries it links.
function(lorvik_not_linked library)
  foreach(target IN LISTS ARGN)
    set(seen "")
    set(pending ${target})
    while(pending)
      list(POP_FRONT pending next)
      if(next IN_LIST seen OR NOT next MATCHES "^lorvik_")
        continue()
      endif()
      list(APPEND seen ${next})
      if(next STREQUAL library)
        message(FATAL_ERROR "${target} links ${library}; only the programs' main targets may")
      endif()
      get_target_property(links ${next} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endwhile()
  endforeach()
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
  lorvik_every_module(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LORVIK_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LORVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests PROPERTIES TIMEOUT 600)
endfunction()

# lorvik_fuzzer(NAME SOURCES ... [DEPS ...]) - a libFuzzer target in build/fuzz.
function(lorvik_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  lorvik_every_module(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# lorvik_benchmark(NAME SOURCES ... [DEPS ...]) - a Google Benchmark executable in build/bench.
function(lorvik_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  lorvik_every_module(${name})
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
