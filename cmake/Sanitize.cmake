# PELORIX_SANITIZE: a comma-separated list of sanitizers (for example "address,undefined") that
# every target is compiled and linked with. A report ends the program at once, so no finding can
# scroll past in a test run that still passes.
set(PELORIX_SANITIZE "" CACHE STRING
    "Sanitizers to build with, comma-separated (for example address,undefined); empty for none")

if(PELORIX_SANITIZE)
  set(pelorix_sanitize_flags
      -fsanitize=${PELORIX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${pelorix_sanitize_flags})
  add_link_options(${pelorix_sanitize_flags})
  message(STATUS "Sanitizers: ${PELORIX_SANITIZE}")
endif()
