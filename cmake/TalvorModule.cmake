# talvor_module(<target> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One library per folder: sources in src/, public headers in hdr/, tests in
# tests/. Files are globbed so that adding a source needs no CMake edit.
function(talvor_module target)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/hdr
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/hdr)
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # A test server under tests/loopback/ is a library of its own (see game/net).
  list(FILTER tests EXCLUDE REGEX "/tests/loopback/")
  # The fuzz build runs no unit tests: the normal and sanitizer builds do.
  if(tests AND NOT TALVOR_FUZZ)
    add_executable(${target}_tests ${tests})
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                       ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                       ${PROJECT_SOURCE_DIR}/testing)
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # Tests find their fixtures through this definition, never through the cwd.
    target_compile_definitions(${target}_tests PRIVATE
                               TEST_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT 120)
  endif()
endfunction()
