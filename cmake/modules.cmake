# Sources of one folder: everything that is not a test, benchmark or fuzz target.
function(quillrow_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER all EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Test sources cost more to compile than the code they test: GoogleTest's macros expand into much
# code per case. They are built for compile speed (GoogleTest headers precompiled once per
# executable, besides the unity batches every target has; -Og and line tables, or -O0 in Debug);
# the code under test keeps the build's own flags. A helper two test files need lives in a test
# support header.
function(quillrow_test_build_flags name)
  target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  # A build that puts each library in one batch (the test command's release build) still batches
  # tests by sixteen: a folder's tests as one batch would compile on one core for minutes.
  if(CMAKE_UNITY_BUILD_BATCH_SIZE EQUAL 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  endif()
  target_compile_options(${name} PRIVATE "$<IF:$<CONFIG:Debug>,-O0,-Og;-g1>")
endfunction()

# One test executable per folder, from its *_test.cpp files.
function(quillrow_tests name dir)
  if(NOT QUILLROW_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  quillrow_test_build_flags(${name})
  target_compile_definitions(${name} PRIVATE
    QUILLROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLROW_BINARY_DIR="${PROJECT_BINARY_DIR}")
  quillrow_add_gtests(${name})
endfunction()

# Tests and the programs they start find "python3" on PATH (bots started as the game starts
# them, test servers). Debian's interpreter comes first there, through a folder holding only that
# link: a version manager's shim earlier on PATH takes seconds to start on a busy machine, and
# the servers need Debian's python3-nacl and python3-websockets.
find_program(QUILLROW_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(QUILLROW_TEST_ENVIRONMENT_MODIFICATION "")
if(QUILLROW_SYSTEM_PYTHON)
  set(QUILLROW_TEST_PYTHON_DIR ${PROJECT_BINARY_DIR}/test-python)
  file(MAKE_DIRECTORY ${QUILLROW_TEST_PYTHON_DIR})
  file(CREATE_LINK ${QUILLROW_SYSTEM_PYTHON} ${QUILLROW_TEST_PYTHON_DIR}/python3 SYMBOLIC)
  set(QUILLROW_TEST_ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${QUILLROW_TEST_PYTHON_DIR}")
  # The whole-program test scripts (tests/) run under it too: find_package(Python3) takes this hint.
  set(Python3_EXECUTABLE ${QUILLROW_SYSTEM_PYTHON})
endif()

# 0: one CTest test per GoogleTest case, each in its own process. N: each test binary runs as N
# processes, each taking every Nth case (GoogleTest's sharding); the sanitized build uses this,
# since there a process start costs more than most cases.
set(QUILLROW_TEST_SHARDS 0 CACHE STRING "Processes per test binary under CTest (0: one per test case)")

# Registers a GoogleTest executable with CTest; ENVIRONMENT entries ("NAME=value") go to every
# test process.
function(quillrow_add_gtests name)
  cmake_parse_arguments(arg "" "" "ENVIRONMENT" ${ARGN})
  set(environment_modification)
  if(QUILLROW_TEST_ENVIRONMENT_MODIFICATION)
    set(environment_modification ENVIRONMENT_MODIFICATION "${QUILLROW_TEST_ENVIRONMENT_MODIFICATION}")
  endif()
  if(QUILLROW_TEST_SHARDS GREATER 0)
    math(EXPR last "${QUILLROW_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_shard${i} COMMAND ${name})
      # A shard runs a whole share of the binary's cases, so its limit is a binary's, not a case's.
      set_tests_properties(${name}_shard${i} PROPERTIES TIMEOUT 1800
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${QUILLROW_TEST_SHARDS};GTEST_SHARD_INDEX=${i};${arg_ENVIRONMENT}"
        ${environment_modification})
    endforeach()
  else()
    set(environment)
    if(arg_ENVIRONMENT)
      set(environment ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${environment} ${environment_modification})
  endif()
endfunction()

# The test command's sanitized build compiles the benchmarks so that they keep compiling, and never
# runs them: there they compile quickly (unoptimised, uninstrumented). Their figures come from
# optimised builds.
function(quillrow_bench_build_flags name)
  if(QUILLROW_BUILD_FUZZ)
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=all)
  endif()
endfunction()
