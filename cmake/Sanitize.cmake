# PELORIX_SANITIZE: a comma-separated list of sanitizers (for example "address,undefined") that
# every target is compiled and linked with. A report ends the program at once, so no finding can
# scroll past in a test run that still passes. "thread" (ThreadSanitizer, tools/sanitize/tsan.sh)
# goes alone: it cannot be combined with address; its reports end the program by TSAN_OPTIONS'
# halt_on_error, which that script sets.
set(PELORIX_SANITIZE "" CACHE STRING
    "Sanitizers to build with, comma-separated (for example address,undefined); empty for none")

if(PELORIX_SANITIZE)
  set(pelorix_sanitize_flags
      -fsanitize=${PELORIX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${pelorix_sanitize_flags})
  add_link_options(${pelorix_sanitize_flags})
  # GCC's flow analysis sees through the sanitizers' checks badly and warns of uninitialized
  # members of Qt's containers inside std::optional that are set; a -Werror build would stop on
  # them, though the sanitizers themselves check every read at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  message(STATUS "Sanitizers: ${PELORIX_SANITIZE}")
endif()
