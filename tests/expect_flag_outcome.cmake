# cmake -DCOMPILER=... -DFLAGS=... -DSOURCE_DIR=... -DEXPECT=refusal
#       -DSOURCE=name -DMESSAGE=... -P expect_flag_outcome.cmake
# cmake -DCOMPILER=... -DFLAGS=... -DSOURCE_DIR=... -DEXPECT=strict|start-up
#       -DWORK=dir [-DEMULATOR=...] [-DLINK_FLAGS=...] [-DSUFFIX=.exe]
#       -P expect_flag_outcome.cmake
#
# COMPILER and FLAGS are command lines, split at spaces. Warnings are not
# errors here, whatever the build's flags: a flag that the compiler takes
# with a warning (Clang 19 deprecates -Ofast) is still one a user may pass.
#
# refusal: passes when compiling src/SOURCE.cpp with FLAGS fails with
#   MESSAGE, and with no other error (read in the C locale, where an error
#   says "error:"): a build is refused once, for its true reason. A
#   refusal that only printed its message, as a warning would, and let the
#   compile succeed would be no refusal.
# strict: passes when src/arithmetic_mean.cpp, compiled with FLAGS, still
#   sums left to right: strict_mean_check.cpp, linked with it and run
#   (under EMULATOR, if given), must exit 0. SUFFIX is that of the target's
#   programs, which its linker adds to their names.
# start-up: the same program, compiled and linked with FLAGS, must find
#   the subnormal values flushed to zero, and nothing else wrong: the link
#   took the compiler's fast-math start-up code, which configure refuses.
separate_arguments(compiler UNIX_COMMAND "${COMPILER}")
separate_arguments(flags UNIX_COMMAND "${FLAGS} -Wno-error")
if(EXPECT STREQUAL "refusal")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${compiler} ${flags} -I${SOURCE_DIR}/src -fsyntax-only ${SOURCE_DIR}/src/${SOURCE}.cpp
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(FATAL_ERROR "src/${SOURCE}.cpp compiled with ${FLAGS}; it must refuse to.\n${output}")
  endif()
  string(FIND "${output}" "${MESSAGE}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR
      "compiling src/${SOURCE}.cpp with ${FLAGS} failed, but not with the message "
      "'${MESSAGE}':\n${output}")
  endif()
  string(REGEX MATCHALL "error:" errors "${output}")
  list(LENGTH errors error_count)
  if(NOT error_count EQUAL 1)
    message(FATAL_ERROR
      "compiling src/${SOURCE}.cpp with ${FLAGS} failed with '${MESSAGE}', but with "
      "${error_count} errors, not that one alone:\n${output}")
  endif()
  message(STATUS "refused, as it must be: ${MESSAGE}")
elseif(EXPECT STREQUAL "strict" OR EXPECT STREQUAL "start-up")
  separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
  separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
  file(MAKE_DIRECTORY ${WORK})
  execute_process(
    COMMAND ${compiler} ${flags} -I${SOURCE_DIR}/src ${SOURCE_DIR}/src/arithmetic_mean.cpp
            ${CMAKE_CURRENT_LIST_DIR}/strict_mean_check.cpp ${link_flags} -o ${WORK}/check${SUFFIX}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the mean does not build with ${FLAGS}, which it must take:\n${output}")
  endif()
  execute_process(COMMAND ${emulator} ${WORK}/check${SUFFIX} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(EXPECT STREQUAL "strict" AND NOT status EQUAL 0)
    message(FATAL_ERROR "built with ${FLAGS}, the mean is not the plain left-to-right sum:\n"
                        "${output}")
  elseif(EXPECT STREQUAL "strict")
    message(STATUS "built with ${FLAGS}, the mean is still the plain left-to-right sum:\n${output}")
  else()
    # The sums are still made in order; only the subnormal values are lost.
    string(REGEX MATCHALL "WRONG: [^:\n]*" wrong "${output}")
    if(status EQUAL 0 OR NOT wrong STREQUAL "WRONG: subnormal values")
      message(FATAL_ERROR
        "built and linked with ${FLAGS}, the check was to find the subnormal values flushed to "
        "zero, and those alone, as the start-up code that configure refuses makes them; it "
        "exited ${status}:\n${output}")
    endif()
    message(STATUS "built and linked with ${FLAGS}, the program flushes subnormal numbers to "
                   "zero, which is why configure refuses these flags:\n${output}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be refusal, strict or start-up, not '${EXPECT}'")
endif()
