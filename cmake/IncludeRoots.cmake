# Every library has an include root of its own in the build tree, holding links to its own
# headers at their paths under the source folder. Code still writes "folder/file.h", but the
# name resolves only inside the library and in targets that link it, so a library cannot reach
# the headers of a layer above it (docs/architecture.md; tests/layers checks the folders).

# pelorix_include_root(TARGET FOLDER [HEADERS a.h b.h ...] [SOURCE_HEADERS])
# Without HEADERS or SOURCE_HEADERS the root holds every header directly in FOLDER (not its
# subfolders, which are layers of their own). SOURCE_HEADERS adds the header beside each of the
# target's own sources (x.h for x.cpp): a folder of several libraries (lock/) then gives each
# one its own headers without a list to keep up, and HEADERS names the few that have no source.
function(pelorix_include_root target folder)
  cmake_parse_arguments(R "SOURCE_HEADERS" "" "HEADERS" ${ARGN})
  set(src ${CMAKE_SOURCE_DIR}/${folder})
  if(R_SOURCE_HEADERS)
    set(headers ${R_HEADERS})
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      get_filename_component(name ${source} NAME_WE)
      if(EXISTS ${src}/${name}.h)
        list(APPEND headers ${name}.h)
      endif()
    endforeach()
    list(REMOVE_DUPLICATES headers)
  elseif(R_HEADERS)
    set(headers ${R_HEADERS})
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*.h)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    if(NOT EXISTS ${src}/${header})
      message(FATAL_ERROR "${target}: no header ${folder}/${header}")
    endif()
    file(CREATE_LINK ${src}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
