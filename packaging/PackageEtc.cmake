# Run by CPack once the files are staged: the configuration folder, staged
# under the packaging prefix (usr/etc), belongs at /etc.
set(staged_etc "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/etc")
if(IS_DIRECTORY "${staged_etc}")
  file(RENAME "${staged_etc}" "${CPACK_TEMPORARY_DIRECTORY}/etc")
endif()
