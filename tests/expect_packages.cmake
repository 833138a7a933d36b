# cmake -DBUILD_DIR=... -DWORK=dir -DCPACK=... -DVERSION=... [-DCONFIG=...]
#       -DREPORT=expected_report.txt -DDPKG_ARCHITECTURE=... -P expect_packages.cmake
#
# The packages that cpack makes of the build tree BUILD_DIR, each in a
# folder of WORK:
# - plain cpack makes the Debian package alone,
#   mean-report_<VERSION>_<architecture>.deb;
# - cpack -G TGZ makes mean_report-<VERSION>-<triplet>.tar.gz, which holds
#   what cmake --install installs, in its one directory, owned by root,
#   directories and the program 0755 and the rest 0644, with the Debian
#   package's files byte for byte, and whose program prints the report,
#   the bytes of the file REPORT;
# - another generator (STGZ) is refused, naming the two there are.
# The Debian package needs dpkg-architecture (DPKG_ARCHITECTURE) to name
# its architecture; without it, the case prints "SKIPPED:", which the test
# takes for a skip.
cmake_minimum_required(VERSION 3.22)
if(NOT DPKG_ARCHITECTURE)
  message("SKIPPED: the Debian package needs dpkg-architecture, which is not installed "
          "(Debian: dpkg-dev)")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
set(config_options "")
set(install_options "")
if(CONFIG)
  set(config_options -C ${CONFIG})
  set(install_options --config ${CONFIG})
endif()

# Runs cpack with `ARGN` into WORK/`name`; sets `made` to the files it put
# at the top there.
function(run_cpack name made)
  execute_process(COMMAND ${CPACK} ${config_options} ${ARGN} -B ${WORK}/${name}
                  WORKING_DIRECTORY ${BUILD_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack ${ARGN} failed:\n${output}")
  endif()
  file(GLOB files LIST_DIRECTORIES false RELATIVE ${WORK}/${name} ${WORK}/${name}/*)
  set(${made} "${files}" PARENT_SCOPE)
endfunction()

# Sets `listing` to the entries of the archive `archive` as
# "<mode> <owner> <group> <name>", one an element.
function(list_archive listing archive)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${archive}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list ${archive}:\n${errors}")
  endif()
  string(REGEX REPLACE "\n$" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(entries "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([-dl][-rwxsStT]+) +[0-9]+ +([^ ]+) +([^ ]+) +[0-9]+ .* ([^ ]+)$")
      message(FATAL_ERROR "cannot read this entry of ${archive}: ${line}")
    endif()
    list(APPEND entries "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}")
  endforeach()
  set(${listing} "${entries}" PARENT_SCOPE)
endfunction()

run_cpack(plain plain_made)
if(NOT plain_made MATCHES "^mean-report_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "plain cpack made '${plain_made}', not mean-report_${VERSION}_<architecture>.deb alone")
endif()

run_cpack(archive archive_made -G TGZ)
if(NOT archive_made MATCHES "^mean_report-${VERSION}-[a-z0-9_-]+\\.tar\\.gz$")
  message(FATAL_ERROR "cpack -G TGZ made '${archive_made}', not mean_report-${VERSION}-<triplet>.tar.gz alone")
endif()
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${archive_made}")
list_archive(entries ${WORK}/archive/${archive_made})
set(faults "")
set(packed "")
foreach(entry IN LISTS entries)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 mode)
  list(GET fields 1 owner)
  list(GET fields 2 group)
  list(GET fields 3 name)
  if(NOT name MATCHES "^${top}/")
    list(APPEND faults "outside ${top}/: ${entry}")
  endif()
  if(NOT (owner MATCHES "^(root|0)$" AND group MATCHES "^(root|0)$"))
    list(APPEND faults "not owned by root: ${entry}")
  endif()
  if(name MATCHES "/$")
    set(expected_mode drwxr-xr-x)
  elseif(name STREQUAL "${top}/bin/mean_report")
    set(expected_mode -rwxr-xr-x)
  else()
    set(expected_mode -rw-r--r--)
  endif()
  if(NOT mode STREQUAL expected_mode)
    list(APPEND faults "not ${expected_mode}: ${entry}")
  endif()
  if(NOT name MATCHES "/$")
    string(REGEX REPLACE "^${top}/" "" name "${name}")
    list(APPEND packed ${name})
  endif()
endforeach()

# What an install puts below its prefix.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} ${install_options}
                        --prefix ${WORK}/installed
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed:\n${errors}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK}/installed ${WORK}/installed/*)
list(SORT installed)
list(SORT packed)
if(NOT packed STREQUAL installed)
  list(APPEND faults "the files ${packed}, not those installed: ${installed}")
endif()

# The archive's files are the Debian package's, under /usr there.
file(MAKE_DIRECTORY ${WORK}/archive/unpacked ${WORK}/plain/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/archive/${archive_made}
                WORKING_DIRECTORY ${WORK}/archive/unpacked COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/plain/${plain_made}
                WORKING_DIRECTORY ${WORK}/plain/unpacked COMMAND_ERROR_IS_FATAL ANY)
file(GLOB data ${WORK}/plain/unpacked/data.tar.*)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${data}
                WORKING_DIRECTORY ${WORK}/plain/unpacked COMMAND_ERROR_IS_FATAL ANY)
foreach(file IN LISTS installed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/archive/unpacked/${top}/${file}
                          ${WORK}/plain/unpacked/usr/${file}
                  RESULT_VARIABLE different)
  if(different)
    list(APPEND faults "${file} is not the Debian package's")
  endif()
endforeach()

file(READ ${REPORT} report)
execute_process(COMMAND ${WORK}/archive/unpacked/${top}/bin/mean_report
                RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL report)
  list(APPEND faults "its program exited ${status}, printing '${output}', not '${report}' (${REPORT})")
endif()

execute_process(COMMAND ${CPACK} ${config_options} -G STGZ -B ${WORK}/refused
                WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " output "${output}")
if(status EQUAL 0 OR NOT output MATCHES "STGZ is not a generator of this build")
  list(APPEND faults "cpack -G STGZ was not refused by name (exit status ${status}): ${output}")
endif()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "${archive_made}:\n  ${faults}")
endif()
message(STATUS "plain cpack: ${plain_made}; cpack -G TGZ: ${archive_made}, the installed files "
               "under ${top}/, owned by root, the Debian package's bytes; STGZ refused")
