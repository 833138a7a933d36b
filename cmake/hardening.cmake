# The hardening of Debian's dpkg-buildflags with hardening=+all, for the
# program's own targets: a stack protector, fortified C library calls,
# format-string checks, and a fully read-only relocation table bound at
# start (PIE comes from POSITION_INDEPENDENT_CODE). A distribution that
# brings its own flags turns this off; its CXXFLAGS and LDFLAGS apply either
# way, since nothing here touches CMAKE_CXX_FLAGS.

option(MEAN_REPORT_HARDENING "Build mean_report with the hardening of dpkg-buildflags" ON)

include(${CMAKE_CURRENT_LIST_DIR}/toolchain_checks.cmake)

add_library(mean_report_hardening INTERFACE)

# Each option is used only where the target has it: alpha and hppa, for
# one, have no stack protector, and an option the toolchain only warns
# about would leave every compile with that warning.
function(mean_report_harden what check)
  if(check STREQUAL "compile")
    mean_report_check_compile(${what} ${ARGN})
  else()
    mean_report_check_link(${what} "int main() {}" ${ARGN})
  endif()
  if(NOT ${what})
    string(JOIN " " options ${ARGN})
    message(STATUS "Hardening: ${options} left out; this target does not support it")
  elseif(check STREQUAL "compile")
    target_compile_options(mean_report_hardening INTERFACE ${ARGN})
  else()
    target_link_options(mean_report_hardening INTERFACE ${ARGN})
  endif()
endfunction()

if(MEAN_REPORT_HARDENING)
  mean_report_harden(MEAN_REPORT_HAS_STACK_PROTECTOR compile -fstack-protector-strong)
  mean_report_harden(MEAN_REPORT_HAS_FORMAT_SECURITY compile -Wformat -Werror=format-security)
  mean_report_harden(MEAN_REPORT_HAS_RELRO link -Wl,-z,relro)
  mean_report_harden(MEAN_REPORT_HAS_BIND_NOW link -Wl,-z,now)
  # _FORTIFY_SOURCE works only when optimising, and the C library warns
  # otherwise. A level chosen in the flags from the environment is kept
  # rather than redefined.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_options(mean_report_hardening INTERFACE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endif()
