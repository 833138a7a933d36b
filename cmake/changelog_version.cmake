# The version is the newest entry of CHANGELOG, and this is its one reader.
# Included, before project(), it sets mean_report_changelog_version, which
# project() takes, in the build and in the tests configured alone. Run as a
# script, it prints the version of the changelog CHANGELOG (by default the
# project's) on standard output, for the shell scripts:
#   cmake [-DCHANGELOG=FILE] -P cmake/changelog_version.cmake
if(CMAKE_SCRIPT_MODE_FILE AND CHANGELOG)
  get_filename_component(mean_report_changelog ${CHANGELOG} ABSOLUTE)
else()
  get_filename_component(mean_report_changelog ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG ABSOLUTE)
endif()
file(STRINGS ${mean_report_changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^mean-report \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "${mean_report_changelog} must begin with an entry line "
                      "'mean-report (X.Y.Z) ...', not '${changelog_head}'")
endif()
set(mean_report_changelog_version ${CMAKE_MATCH_1})
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${mean_report_changelog_version})
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mean_report_changelog})
endif()
