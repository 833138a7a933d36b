# cmake -DSOURCE_DIR=... -DWORK=dir -DGENERATOR=... [-DMAKE_PROGRAM=...]
#       -DCOMPILER=... -DVARIABLE=... -DFLAGS=... [-DBUILD_TYPE=...]
#       -DEXPECT=refusal|strict|x87 [-DMESSAGE=...] [-DCONFIGURATION=...]
#       [-DMEND=...]
#       -P expect_configure_outcome.cmake
#
# Configures SOURCE_DIR afresh in WORK with GENERATOR and COMPILER, FLAGS
# in VARIABLE: CXXFLAGS or LDFLAGS, in the environment of the tree's first
# configure, or a cache entry. Neither CXXFLAGS nor LDFLAGS comes from the
# environment of the test otherwise.
#
# refusal: configure must fail, once, with MESSAGE, naming the
#   configuration CONFIGURATION whose flags it refuses, and generate
#   nothing.
# strict: configure must go on, finding the arithmetic strict and the
#   link's start-up code harmless.
# x87: configure must go on, mending the arithmetic with MEND, the flags
#   that the source's refusal names, and the program's library must
#   compile with them, after FLAGS.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_tree.cmake)
if(fresh_tree_skipped)
  return()
endif()
set(options ${fresh_tree_options})
if(BUILD_TYPE)
  list(APPEND options -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
set(environment --unset=CXXFLAGS --unset=LDFLAGS)
if(VARIABLE STREQUAL "CXXFLAGS" OR VARIABLE STREQUAL "LDFLAGS")
  list(APPEND environment "${VARIABLE}=${FLAGS}")
  set(said "${VARIABLE}='${FLAGS}' at the first configure")
else()
  list(APPEND options "-D${VARIABLE}=${FLAGS}")
  set(said "-D${VARIABLE}='${FLAGS}'")
endif()
string(APPEND said " (${GENERATOR}, ${COMPILER})")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} LC_ALL=C
          ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK} ${options}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

# CMake wraps the lines of its messages, but for those it indents.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(EXPECT STREQUAL "refusal")
  if(status EQUAL 0 OR output MATCHES "Generating done")
    message(FATAL_ERROR "configure with ${said} went on; it must refuse, saying '${MESSAGE}':\n${output}")
  endif()
  string(FIND "${flat}" "${MESSAGE}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "configure with ${said} failed, but without saying '${MESSAGE}':\n${output}")
  endif()
  string(FIND "${flat}" "the flags of the ${CONFIGURATION} configuration" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "configure with ${said} refused, but not naming the ${CONFIGURATION} "
                        "configuration, whose flags those are:\n${output}")
  endif()
  string(REGEX MATCHALL "CMake Error" errors "${output}")
  list(LENGTH errors error_count)
  if(NOT error_count EQUAL 1)
    message(FATAL_ERROR "configure with ${said} refused ${error_count} times, not once:\n${output}")
  endif()
  message(STATUS "configure with ${said} refused, as it must: ${MESSAGE}")
elseif(EXPECT STREQUAL "strict" OR EXPECT STREQUAL "x87")
  if(EXPECT STREQUAL "strict")
    set(arithmetic "strict binary64 arithmetic - yes")
  else()
    set(arithmetic "strict binary64 arithmetic - with ${MEND}")
  endif()
  set(start_up "no start-up code that changes the arithmetic - yes")
  if(NOT status EQUAL 0 OR NOT output MATCHES "Generating done")
    message(FATAL_ERROR "configure with ${said} failed; it must go on:\n${output}")
  endif()
  foreach(expected IN ITEMS "${arithmetic}" "${start_up}")
    string(FIND "${flat}" "${expected}" position)
    if(position EQUAL -1)
      message(FATAL_ERROR "configure with ${said} went on without saying '${expected}':\n${output}")
    endif()
  endforeach()
  if(EXPECT STREQUAL "x87")
    # What the library's compile line has, in each configuration there is.
    file(GLOB_RECURSE compile_lines ${WORK}/CMakeFiles/mean_report_lib.dir/flags.make
                                    ${WORK}/CMakeFiles/impl-*.ninja ${WORK}/build.ninja)
    # FLAGS as they stand, then the mend, on one line: each made a
    # regular expression that matches it alone.
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" flags_pattern "${FLAGS}")
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" mend_pattern "${MEND}")
    set(found FALSE)
    foreach(file IN LISTS compile_lines)
      file(READ ${file} lines)
      if(lines MATCHES "${flags_pattern}[^\n]* ${mend_pattern}")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "configure with ${said} mended the arithmetic, but the library does not "
                          "compile with ${MEND} after ${FLAGS}")
    endif()
  endif()
  message(STATUS "configure with ${said} went on, as it must: ${arithmetic}")
else()
  message(FATAL_ERROR "EXPECT must be refusal, strict or x87, not '${EXPECT}'")
endif()
