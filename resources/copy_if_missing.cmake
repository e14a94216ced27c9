# The default settings file goes beside the program only where none exists, so a user's
# settings survive a rebuild. Owner-only, as it will hold the password hash.
if(NOT EXISTS "${DST}")
  configure_file("${SRC}" "${DST}" COPYONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
