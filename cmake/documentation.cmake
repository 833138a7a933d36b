# The manual page and the package documentation, compressed as Debian
# installs them. gzip -n leaves the file's name and time out of the header,
# so the compressed files depend on their contents alone.

find_program(MEAN_REPORT_GZIP gzip REQUIRED)

# Adds a build rule that compresses `source` into `output` (a path in the
# build tree ending in .gz) and appends `output` to the list `outputs`.
function(mean_report_gzip source output outputs)
  get_filename_component(uncompressed ${output} NAME_WLE)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${directory}/${uncompressed}
    COMMAND ${MEAN_REPORT_GZIP} -9nf ${directory}/${uncompressed}
    DEPENDS ${source}
    COMMENT "Compressing ${uncompressed}"
    VERBATIM)
  set(${outputs} ${${outputs}} ${output} PARENT_SCOPE)
endfunction()

set(compressed "")
mean_report_gzip(${PROJECT_SOURCE_DIR}/man/mean_report.1 ${PROJECT_BINARY_DIR}/man/mean_report.1.gz
                 compressed)
mean_report_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog.gz
                 compressed)
add_custom_target(documentation ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/man/mean_report.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
