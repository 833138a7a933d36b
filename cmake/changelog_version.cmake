# The version is kept in one place: the newest entry of CHANGELOG, which the
# Debian package also carries. Sets mean_report_changelog_version, before
# project(), which takes it, in the build and in the tests configured alone.
get_filename_component(mean_report_changelog ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG ABSOLUTE)
file(STRINGS ${mean_report_changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^mean-report \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "CHANGELOG must begin with an entry line 'mean-report (X.Y.Z) ...', "
                      "not '${changelog_head}'")
endif()
set(mean_report_changelog_version ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mean_report_changelog})
