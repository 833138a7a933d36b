# The hardening of Debian's dpkg-buildflags with hardening=+all, for the
# program's own targets: a stack protector, fortified C library calls,
# format-string checks, and a fully read-only relocation table bound at
# start (PIE comes from POSITION_INDEPENDENT_CODE). A distribution that
# brings its own flags turns this off; its CXXFLAGS and LDFLAGS apply either
# way, since nothing here touches CMAKE_CXX_FLAGS.

option(MEAN_REPORT_HARDENING "Build mean_report with the hardening of dpkg-buildflags" ON)

add_library(mean_report_hardening INTERFACE)
if(MEAN_REPORT_HARDENING)
  target_compile_options(mean_report_hardening INTERFACE
    -fstack-protector-strong -Wformat -Werror=format-security)
  # _FORTIFY_SOURCE works only when optimising, and the C library warns
  # otherwise. A level chosen in the flags from the environment is kept
  # rather than redefined.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_options(mean_report_hardening INTERFACE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  target_link_options(mean_report_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
