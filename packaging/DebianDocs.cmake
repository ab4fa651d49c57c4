# What Debian wants beside every package's programs: the copyright file
# (machine-readable) and the changelog, compressed as lintian expects.
configure_file(debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(qzr_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${qzr_changelog_gz}
  COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${qzr_changelog_gz}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(qzr_changelog ALL DEPENDS ${qzr_changelog_gz})

set(qzr_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
install(FILES debian/copyright ${qzr_changelog_gz} DESTINATION ${qzr_doc_dir})
