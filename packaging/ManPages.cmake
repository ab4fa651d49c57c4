# The manual pages, made at build time by help2man from each program's own
# --help (qzr-camctl's with every subcommand's), so that they cannot drift
# from the programs; the sections the help does not tell (environment,
# files, exit status, examples) come from man/*.h2m.
find_program(QZR_HELP2MAN help2man)
if(NOT QZR_HELP2MAN)
  message(WARNING "help2man missing: no manual pages (scripts/setup)")
  return()
endif()

set(qzr_man_pages)
# program: the target; section: 1 or 8; the further arguments: include files.
function(qzr_man_page program section)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.${section})
  set(includes)
  set(include_files)
  foreach(include IN LISTS ARGN ITEMS ${program})
    list(APPEND includes --include=${CMAKE_CURRENT_SOURCE_DIR}/man/${include}.h2m)
    list(APPEND include_files ${CMAKE_CURRENT_SOURCE_DIR}/man/${include}.h2m)
  endforeach()
  set(help ${CMAKE_CURRENT_SOURCE_DIR}/man/help-with-subcommands)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    # The date of the release, not of the build: the same sources make the same page.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QZR_RELEASE_EPOCH} ${QZR_HELP2MAN} --no-info
            --section=${section} ${includes} --output=${page} "bash ${help} $<TARGET_FILE:${program}>"
    COMMAND gzip -9nkf ${page}
    DEPENDS ${program} ${help} ${include_files}
    COMMENT "Writing the manual page ${program}(${section})"
    VERBATIM)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set(qzr_man_pages ${qzr_man_pages} ${page}.gz PARENT_SCOPE)
endfunction()

qzr_man_page(qzr-setup 1 search-environment)
qzr_man_page(qzr-camctl 1 search-environment)
qzr_man_page(qzr-camd 8)
add_custom_target(qzr_man_pages ALL DEPENDS ${qzr_man_pages})
