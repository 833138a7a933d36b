# The version is the newest entry of CHANGELOG, and this is its one reader,
# and the one reader of the newest entry of the Debian packaging's own
# changelog, which must be that version with a Debian revision.
# Included, before project(), it sets mean_report_changelog_version, which
# project() takes, in the build and in the tests configured alone, and
# mean_report_changelog_date, the newest entry's date as YYYY-MM-DD, which
# dates the manual page. Run as a
# script, it prints the version of the changelog CHANGELOG (by default the
# project's) on standard output, for the shell scripts:
#   cmake [-DCHANGELOG=FILE] -P cmake/changelog_version.cmake
# or, given the Debian changelog DEBIAN_CHANGELOG, that changelog's version,
# X.Y.Z-N, and fails, saying what to add, where it is not CHANGELOG's
# version X.Y.Z with a revision N (the build's debian_changelog test):
#   cmake -DDEBIAN_CHANGELOG=FILE [-DCHANGELOG=FILE] -P cmake/changelog_version.cmake

# Sets ${out} to the version of the newest entry of the changelog ${file},
# whose first line is "mean-report (VERSION) DISTRIBUTION; ...", a VERSION
# that the regular expression ${pattern} matches, written ${form} in the
# refusal.
function(mean_report_newest_entry file pattern form out)
  file(STRINGS ${file} head LIMIT_COUNT 1)
  if(NOT head MATCHES "^mean-report \\((${pattern})\\) ")
    message(FATAL_ERROR "${file} must begin with an entry line "
                        "'mean-report (${form}) ...', not '${head}'")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CHANGELOG)
  get_filename_component(mean_report_changelog ${CHANGELOG} ABSOLUTE)
else()
  get_filename_component(mean_report_changelog ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG ABSOLUTE)
endif()
mean_report_newest_entry(${mean_report_changelog} "[0-9]+\\.[0-9]+\\.[0-9]+" X.Y.Z
                         mean_report_changelog_version)
# Sets ${out} to the date of the newest entry of the changelog ${file}, as
# YYYY-MM-DD, from its trailer line " -- NAME <MAIL>  Mon, 04 Jan 2027
# 18:00:00 +0000".
function(mean_report_newest_date file out)
  file(STRINGS ${file} trailer REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${file}'s newest entry has no trailer line with a date: '${trailer}'")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${file}'s newest entry is dated in a month '${CMAKE_MATCH_2}' that is not one")
  endif()
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month 0${month})
  endif()
  if(day MATCHES "^[1-9]$")
    set(day 0${day})
  endif()
  set(${out} ${year}-${month}-${day} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEBIAN_CHANGELOG)
  mean_report_newest_entry(${DEBIAN_CHANGELOG} "[^ ()]+" X.Y.Z-N debian_version)
  if(NOT debian_version MATCHES "^(.*)-[0-9]+$"
     OR NOT CMAKE_MATCH_1 STREQUAL mean_report_changelog_version)
    message(FATAL_ERROR "${DEBIAN_CHANGELOG}'s newest entry is ${debian_version}, not "
                        "${mean_report_changelog_version}-N, the CHANGELOG's version "
                        "${mean_report_changelog_version} with a Debian revision: add an "
                        "entry for ${mean_report_changelog_version}-1, as CONTRIBUTING.md says")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${debian_version})
elseif(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${mean_report_changelog_version})
else()
  mean_report_newest_date(${mean_report_changelog} mean_report_changelog_date)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mean_report_changelog})
endif()
