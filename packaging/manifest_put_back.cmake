# The build folder's install manifest as it was before cpack's staging install (see
# manifest_set_aside.cmake).
set(manifest "${CPACK_PELORIX_BUILD_DIR}/install_manifest.txt")
set(aside "${CPACK_PELORIX_BUILD_DIR}/packaging/install_manifest.aside")
if(EXISTS "${aside}")
  file(RENAME "${aside}" "${manifest}")
elseif(EXISTS "${aside}.none")
  file(REMOVE "${manifest}" "${aside}.none")
endif()
