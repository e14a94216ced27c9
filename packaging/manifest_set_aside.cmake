# cpack installs into its staging folder through the build's install script, and that script
# rewrites the build folder's install_manifest.txt: the list a user's own `cmake --install`
# left for removing that install again. It is set aside here, before the staging install, and
# manifest_put_back.cmake restores it once the staging install is done.
set(manifest "${CPACK_PELORIX_BUILD_DIR}/install_manifest.txt")
set(aside "${CPACK_PELORIX_BUILD_DIR}/packaging/install_manifest.aside")
file(REMOVE "${aside}" "${aside}.none")
if(EXISTS "${manifest}")
  file(COPY_FILE "${manifest}" "${aside}")
else()
  file(TOUCH "${aside}.none")
endif()
