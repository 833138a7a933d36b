# `cpack -G DEB` in the build tree packages what `cmake --install` installs,
# under /usr.

set(MEAN_REPORT_MAINTAINER "mean_report maintainers <maintainers@mean-report.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME mean-report) # Debian package names allow no '_'
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${MEAN_REPORT_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian's dh_strip strips a program: its symbols, and the
# .comment and .note sections, which name the compiler and serve nothing at
# run time.
set(CPACK_STRIP_FILES OFF)
set(CPACK_MEAN_REPORT_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_package.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MEAN_REPORT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION [[
mean_report averages the five numbers 2.3, 4.3, 6.3, 2.3 and -2.3 built
into it and prints the line 'xm: 2.580000' and an empty line. It reads no
input, and its output is the same in every locale.]])
if(MEAN_REPORT_LINK STREQUAL "static")
  # A static program needs no shared library at all.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  # dpkg-shlibdeps (Debian package dpkg-dev) finds the libraries it links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
