# cmake "-DFINDINGS=<what>|<cache entry>|<made>|<found>;..."
#       -DHARDENING=ON|OFF -DCANARY_MADE=TRUE|FALSE [-DARCHITECTURE=<arch>]
#       -DNO_STACK_PROTECTOR=<file> -P expect_findings.cmake
#
# Compares configure's findings with what the tests' own probes found the
# toolchain makes. Each row names what configure checks, its cache entry,
# whether the probes found that the toolchain makes it, and configure's
# finding: TRUE, FALSE or none. They must agree. Configure leaves out a
# protection that it finds missing, so its finding FALSE where the
# toolchain makes the protection leaves the program without it.
#
# With HARDENING, where the Debian architecture ARCHITECTURE is known, the
# toolchain makes no canary exactly where it is one of the architectures
# that NO_STACK_PROTECTOR lists, one a line, after its comments.
cmake_minimum_required(VERSION 3.22)
set(faults "")
set(agreed "")
foreach(row IN LISTS FINDINGS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 what)
  list(GET fields 1 entry)
  list(GET fields 2 made)
  list(GET fields 3 found)
  if(found STREQUAL "none")
    list(APPEND faults "${what}: configure has no finding ${entry}")
  elseif(made AND NOT found)
    list(APPEND faults "${what}: configure left it out (${entry} is FALSE), but the toolchain \
makes it, as the tests' own probe shows. Configure's check failed for another reason, such as a \
warning: CMakeFiles/mean_report_probes/probes.log and the configure log show the checks.")
  elseif(found AND NOT made)
    list(APPEND faults "${what}: configure found it (${entry} is TRUE), but the tests' own probe \
finds that the toolchain does not make it")
  elseif(made)
    list(APPEND agreed "${what} made and found")
  else()
    list(APPEND agreed "${what} neither made nor found")
  endif()
endforeach()

if(HARDENING AND ARCHITECTURE)
  file(STRINGS ${NO_STACK_PROTECTOR} exceptions REGEX "^[a-z0-9]")
  if(ARCHITECTURE IN_LIST exceptions AND CANARY_MADE)
    list(APPEND faults "the toolchain makes a canary for ${ARCHITECTURE}, which \
${NO_STACK_PROTECTOR} lists as a target without one")
  elseif(NOT ARCHITECTURE IN_LIST exceptions AND NOT CANARY_MADE)
    list(APPEND faults "the toolchain makes no canary for ${ARCHITECTURE}, which is not one of \
the targets without one that ${NO_STACK_PROTECTOR} lists")
  else()
    list(APPEND agreed "the canary of ${ARCHITECTURE} as ${NO_STACK_PROTECTOR} says")
  endif()
endif()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "Configure's findings are not what the toolchain makes:\n  ${faults}")
endif()
list(JOIN agreed ", " agreed)
message(STATUS "Configure's findings: ${agreed}")
