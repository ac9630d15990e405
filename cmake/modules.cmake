# Sources of one folder: everything that is not a test, benchmark or fuzz target.
function(quillrow_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER all EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Test sources cost more to compile than the code they test: GoogleTest's macros expand into much
# code per case. They are built for compile speed (GoogleTest headers precompiled once per
# executable; -Og and line tables, or -O0 in Debug); the code under test keeps the build's own
# flags.
function(quillrow_test_build_flags name)
  target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
