# The hardening Debian asks of packaged programs, for every target:
# - the dynamic linker resolves every symbol at start and then makes the relocations read-only
#   (-z relro -z now), so no writable table of function addresses is left for an overflow;
# - in optimised builds the C library's string and memory functions check the sizes the
#   compiler knows (_FORTIFY_SOURCE=2, which needs optimisation to see them).
# Sanitizer and fuzz builds keep the plain functions: the sanitizers and libFuzzer watch those,
# and the checked variants would hide from them what they are there to find.
option(PELORIX_HARDEN "Link with -z relro -z now; _FORTIFY_SOURCE=2 in optimised builds" ON)

if(PELORIX_HARDEN)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  if(NOT PELORIX_SANITIZE AND NOT PELORIX_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_options(
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endif()
