# talvor_module(<target> [SEPARATE_SOURCES] [SEPARATE_TESTS] [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# SEPARATE_SOURCES keeps the library out of the batch build (its sources
# define like-named file-local things that would clash in one batch);
# SEPARATE_TESTS keeps its test program out of batching in every build.
# One library per folder: sources in src/, public headers in hdr/, tests in
# tests/. Files are globbed so that adding a source needs no CMake edit.
#
# Test sources are compiled in batches in every build: gtest's code is most
# of their cost, and a batch pays for it once. A batch can hide a header that
# does not include what it uses (the files before it in the batch did), so
# where the libraries are compiled file by file (no TALVOR_BATCH_BUILD) the
# headers are also compiled alone, each in a file of its own (the
# <target>_headers targets): every header of tests/ and testing/, and each
# library header that no library source includes first of all (a source
# that does already shows that its first header compiles alone).
set(TALVOR_TEST_BATCH_SIZE 16 CACHE STRING "Test sources per batch")
option(TALVOR_BATCH_TESTS "Compile each test program's sources in batches" ON)
if(TALVOR_BATCH_BUILD)
  set(header_check_default OFF)
else()
  set(header_check_default ON)
endif()
option(TALVOR_HEADER_CHECK "Compile every header alone (the <target>_headers targets)" ${header_check_default})

function(talvor_test_compile_options target)
  separate_arguments(test_options UNIX_COMMAND "${TALVOR_TEST_COMPILE_OPTIONS}")
  target_compile_options(${target} PRIVATE ${test_options})
endfunction()

# GoogleTest's headers cost most test sources more than their own code: they
# are precompiled once, here, for every test program. The test programs'
# compile definitions differ, but none reaches these headers.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/talvor_test_pch.cpp CONTENT "// The test programs' precompiled header.\n")
add_library(talvor_test_pch OBJECT ${CMAKE_BINARY_DIR}/talvor_test_pch.cpp)
target_link_libraries(talvor_test_pch PRIVATE GTest::gtest GTest::gmock)
target_precompile_headers(talvor_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
talvor_test_compile_options(talvor_test_pch)

# In the batch build the library batches share one precompiled header of the
# standard headers their sources use most, which each batch would otherwise
# parse again. The normal build compiles every library source alone and
# without it, so no missing include hides behind it.
if(TALVOR_BATCH_BUILD)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/talvor_library_pch.cpp CONTENT "// The batched libraries' precompiled header.\n")
  add_library(talvor_library_pch OBJECT ${CMAKE_BINARY_DIR}/talvor_library_pch.cpp)
  target_precompile_headers(talvor_library_pch PRIVATE
    <algorithm> <array> <atomic> <bit> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <iterator> <map> <memory> <mutex> <optional> <span> <string>
    <string_view> <type_traits> <utility> <vector>)
  if(TALVOR_FUZZ)
    target_compile_options(talvor_library_pch PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endif()

# talvor_check_headers(<check target> <target to take the compile settings
# of> <headers>...): an object library of one file per header that includes
# only that header, compiled with the other target's include folders,
# definitions and options. Its objects are never linked.
function(talvor_check_headers check settings)
  set(sources "")
  foreach(header ${ARGN})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${name} id)
    set(source ${CMAKE_BINARY_DIR}/header_check/${id}.cpp)
    # CONFIGURE rewrites the file only when its text changes.
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${check} OBJECT ${sources})
  get_target_property(type ${settings} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${check} PRIVATE ${settings})
  else()
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${settings},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${settings},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${settings},COMPILE_OPTIONS>)
  endif()
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF)
endfunction()

function(talvor_module target)
  cmake_parse_arguments(M "SEPARATE_SOURCES;SEPARATE_TESTS" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/hdr
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${M_DEPS})
    # Only the libraries need the fuzzer's coverage: they are what the fuzz
    # targets read through.
    if(TALVOR_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(TALVOR_BATCH_BUILD AND NOT M_SEPARATE_SOURCES)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      target_precompile_headers(${target} REUSE_FROM talvor_library_pch)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/hdr)
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # A test server under tests/loopback/ is a library of its own (see game/net).
  list(FILTER tests EXCLUDE REGEX "/tests/loopback/")
  if(tests)
    add_executable(${target}_tests ${tests})
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                       ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                       ${PROJECT_SOURCE_DIR}/testing)
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # Tests find their fixtures through this definition, never through the cwd.
    target_compile_definitions(${target}_tests PRIVATE
                               TEST_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
    talvor_test_compile_options(${target}_tests)
    target_precompile_headers(${target}_tests REUSE_FROM talvor_test_pch)
    if(TALVOR_BATCH_TESTS AND NOT M_SEPARATE_TESTS)
      set_target_properties(${target}_tests PROPERTIES UNITY_BUILD ON
                            UNITY_BUILD_BATCH_SIZE ${TALVOR_TEST_BATCH_SIZE})
      # In a batch g++ takes each source for a header and warns of every
      # fixture in an anonymous namespace.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target}_tests PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
    talvor_add_test_shards(${target}_tests ${tests})
  endif()

  set_property(GLOBAL APPEND PROPERTY TALVOR_MODULES ${target})
  if(TALVOR_HEADER_CHECK)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/hdr/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
    if(NOT TALVOR_BATCH_BUILD OR M_SEPARATE_SOURCES)
      # Read when configuring: a source whose first include changes counts
      # from the next configure on (a fresh build is always exact).
      foreach(source ${sources})
        file(STRINGS ${source} first REGEX "^#include" LIMIT_COUNT 1)
        if(first MATCHES "^#include \"([^\"]+)\"")
          get_filename_component(here ${source} DIRECTORY)
          foreach(folder ${here} ${CMAKE_CURRENT_SOURCE_DIR}/hdr ${CMAKE_CURRENT_SOURCE_DIR}/src)
            list(REMOVE_ITEM headers ${folder}/${CMAKE_MATCH_1})
          endforeach()
        endif()
      endforeach()
    endif()
    talvor_check_headers(${target}_headers ${target} ${headers})
    if(TARGET ${target}_headers)
      # Nothing of a header alone is worth optimising or debugging (the test
      # headers keep the options their precompiled header was made with).
      target_compile_options(${target}_headers PRIVATE -O0 -g0)
    endif()
    if(tests)
      file(GLOB_RECURSE test_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
      talvor_check_headers(${target}_tests_headers ${target}_tests ${test_headers})
      if(TARGET ${target}_tests_headers)
        target_precompile_headers(${target}_tests_headers REUSE_FROM talvor_test_pch)
        target_link_libraries(${target}_tests_headers PRIVATE GTest::gtest GTest::gmock)
      endif()
    endif()
  endif()
endfunction()

# Starting a test program costs more than most of its cases, above all under
# the sanitizers, so CTest runs each program in shards of about
# TALVOR_CASES_PER_SHARD cases (counted from the sources) rather than once per
# case. TALVOR_TEST_PER_CASE=ON lists every case on its own, for debugging.
set(TALVOR_CASES_PER_SHARD 40 CACHE STRING "Test cases per CTest entry")
option(TALVOR_TEST_PER_CASE "One CTest entry per test case" OFF)
function(talvor_add_test_shards program)
  if(TALVOR_TEST_PER_CASE)
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT 120)
    return()
  endif()
  set(cases 0)
  foreach(source ${ARGN})
    file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH lines count)
    math(EXPR cases "${cases} + ${count}")
  endforeach()
  math(EXPR shards "(${cases} + ${TALVOR_CASES_PER_SHARD} - 1) / ${TALVOR_CASES_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${program}.${index} COMMAND ${program}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${program}.${index} PROPERTIES TIMEOUT 900
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
