# cmake -DCOMPILER=... -DFLAG=... -DSOURCE=... -DMESSAGE=... -P expect_refusal.cmake
#
# Passes when compiling SOURCE with FLAG fails with MESSAGE: a refusal that
# only printed its message, as a warning would, and let the compile succeed
# would be no refusal.
execute_process(
  COMMAND ${COMPILER} -std=c++20 ${FLAG} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled with ${FLAG}; it must refuse to.\n${output}")
endif()
string(FIND "${output}" "${MESSAGE}" position)
if(position EQUAL -1)
  message(FATAL_ERROR "compiling with ${FLAG} failed, but not with the message '${MESSAGE}':\n${output}")
endif()
message(STATUS "refused, as it must be: ${MESSAGE}")
