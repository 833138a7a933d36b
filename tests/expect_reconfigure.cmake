# cmake -DCASE=again|environment -DSOURCE_DIR=... -DWORK=dir -DGENERATOR=...
#       [-DMAKE_PROGRAM=...] -DCOMPILER=... -P expect_reconfigure.cmake
#
# again: one tree configured again and again, as a user changes an
#   option, must generate what a fresh tree of the same options generates:
#   the compile and link lines of the program, its library and the
#   start-up floor (bench/), and the settings of its packages, through every link mode and
#   back, with the hardening turned off and on again, and with -static on
#   the link line and off again.
# environment: what INSTALL.md says of CXXFLAGS and LDFLAGS: CMake reads
#   them at a tree's first configure, and not again; the build type's
#   flags come after them on the compile line, and the build type None
#   adds none.
#
# Neither CXXFLAGS nor LDFLAGS comes from the environment of the test but
# where a case sets them.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_tree.cmake)
if(fresh_tree_skipped)
  return()
endif()

# Configures with `ARGN` the tree `tree`, afresh where it has no cache
# yet, with the environment `environment`; stops the test where that
# fails.
function(configure tree environment)
  set(where ${tree})
  if(NOT EXISTS ${tree}/CMakeCache.txt)
    set(where -S ${SOURCE_DIR} -B ${tree} ${fresh_tree_options})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=LDFLAGS ${environment}
            ${CMAKE_COMMAND} ${where} ${ARGN}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${tree} with ${ARGN} failed:\n${output}")
  endif()
endfunction()

# Sets `result` to the lines that compile the program and its library and
# link the program, in the generated build files of `tree`, with the
# tree's own path made <tree>.
function(build_lines result tree)
  set(lines "")
  if(GENERATOR MATCHES "Makefiles")
    foreach(file CMakeFiles/mean_report.dir/flags.make CMakeFiles/mean_report.dir/link.txt
                 CMakeFiles/mean_report_lib.dir/flags.make
                 bench/CMakeFiles/startup_floor.dir/flags.make
                 bench/CMakeFiles/startup_floor.dir/link.txt)
      file(READ ${tree}/${file} content)
      string(APPEND lines "${file}:\n${content}")
    endforeach()
  else()
    file(GLOB build_files ${tree}/build.ninja ${tree}/CMakeFiles/impl-*.ninja)
    foreach(file IN LISTS build_files)
      file(STRINGS ${file} content REGEX "^ *(FLAGS|LINK_FLAGS|LINK_PATH|LINK_LIBRARIES|DEFINES|INCLUDES) = ")
      list(JOIN content "\n" content)
      get_filename_component(name ${file} NAME)
      string(APPEND lines "${name}:\n${content}\n")
    endforeach()
  endif()
  # What configure gives the packages, but the source package's files to
  # leave out, which name the tree itself where it is in the source.
  file(READ ${tree}/CPackConfig.cmake package)
  string(REGEX REPLACE "\nset\\(CPACK_SOURCE_IGNORE_FILES [^\n]*" "" package "${package}")
  string(APPEND lines "CPackConfig.cmake:\n${package}\n")
  string(REPLACE "${tree}" "<tree>" lines "${lines}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "environment")
  # CXXFLAGS and LDFLAGS of the first configure, not of a later one.
  set(tree ${WORK}/environment)
  configure(${tree} "CXXFLAGS=-O1;LDFLAGS=-Wl,-O1" -DCMAKE_BUILD_TYPE=None)
  configure(${tree} "CXXFLAGS=-O2;LDFLAGS=-Wl,-O2")
  build_lines(lines ${tree})
  # -Wl,-O1 has an -O1 too.
  string(REGEX MATCHALL "-O[0-3sg]" optimisations "${lines}")
  string(REGEX MATCHALL "-Wl,-O[0-9]" link_optimisations "${lines}")
  list(REMOVE_DUPLICATES optimisations)
  list(REMOVE_DUPLICATES link_optimisations)
  if(NOT optimisations STREQUAL "-O1" OR NOT link_optimisations STREQUAL "-Wl,-O1")
    message(FATAL_ERROR "with the build type None, the lines are to have the -O1 and -Wl,-O1 of "
                        "the first configure's CXXFLAGS and LDFLAGS alone, not '${optimisations}' "
                        "and '${link_optimisations}':\n${lines}")
  endif()
  configure(${tree} "" -DCMAKE_BUILD_TYPE=Release)
  build_lines(lines ${tree})
  if(NOT lines MATCHES "FLAGS = -O1 -O3 ")
    message(FATAL_ERROR "with the build type Release, the compile line is to begin with "
                        "CXXFLAGS' -O1 and then the build type's -O3:\n${lines}")
  endif()
  message(STATUS "CXXFLAGS and LDFLAGS are read at the first configure alone, and the build "
                 "type's flags come after them")
  return()
elseif(NOT CASE STREQUAL "again")
  message(FATAL_ERROR "CASE must be again or environment, not '${CASE}'")
endif()

set(tree ${WORK}/reconfigured)
set(step 0)
foreach(row IN ITEMS "static-cxx;ON;" "static;ON;" "shared;OFF;" "static;OFF;" "static-cxx;ON;"
                     "static-cxx;ON;-static" "static-cxx;ON;")
  list(GET row 0 link)
  list(GET row 1 hardening)
  list(GET row 2 link_flags)
  set(options -DMEAN_REPORT_LINK=${link} -DMEAN_REPORT_HARDENING=${hardening}
              "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}")
  math(EXPR step "${step} + 1")
  set(said "step ${step}: MEAN_REPORT_LINK=${link} MEAN_REPORT_HARDENING=${hardening} \
CMAKE_EXE_LINKER_FLAGS='${link_flags}'")
  configure(${tree} "" ${options})
  build_lines(reconfigured_lines ${tree})
  # A fresh tree of each set of options, configured once.
  string(MAKE_C_IDENTIFIER "${link}_${hardening}_${link_flags}" options_name)
  if(NOT DEFINED fresh_lines_${options_name})
    set(fresh ${WORK}/fresh-${step})
    configure(${fresh} "" ${options})
    build_lines(fresh_lines_${options_name} ${fresh})
    file(REMOVE_RECURSE ${fresh})
  endif()
  set(fresh_lines "${fresh_lines_${options_name}}")
  if(NOT reconfigured_lines STREQUAL fresh_lines)
    file(WRITE ${WORK}/reconfigured.lines "${reconfigured_lines}")
    file(WRITE ${WORK}/fresh.lines "${fresh_lines}")
    execute_process(COMMAND diff -u ${WORK}/fresh.lines ${WORK}/reconfigured.lines
                    OUTPUT_VARIABLE difference)
    message(FATAL_ERROR "${said}: the tree configured again does not build what a fresh one "
                        "builds (- fresh, + configured again):\n${difference}")
  endif()
  message(STATUS "${said}: the compile and link lines of a fresh tree")
endforeach()
