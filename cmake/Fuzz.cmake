# PELORIX_FUZZ: the libFuzzer targets under tests/fuzz (clang only). Every target is compiled
# with the fuzzer's coverage instrumentation, so the fuzzers see into the project's code; with
# PELORIX_SANITIZE=address,undefined a fault stops the fuzzer where it happens.
# tools/fuzz/run.sh configures, builds and runs them.
option(PELORIX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(PELORIX_FUZZ)
  # Clang 15 is the first whose std::source_location works with GCC's standard library.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
    message(FATAL_ERROR
            "PELORIX_FUZZ needs clang 15 or later: configure with -DCMAKE_CXX_COMPILER=clang++-16")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()
