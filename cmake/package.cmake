# `cpack` in the build tree packages what `cmake --install` installs: as a
# Debian package under /usr, or as a portable archive.

include(${CMAKE_CURRENT_LIST_DIR}/toolchain_checks.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/package_text.cmake)

set(MEAN_REPORT_MAINTAINER "${control_maintainer}"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME mean-report) # Debian package names allow no '_'
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${control_summary}")
set(CPACK_PACKAGE_CONTACT "${MEAN_REPORT_MAINTAINER}")
# Plain `cpack` makes the Debian package; `cpack -G TGZ` makes the same
# files as a portable archive. package_generators.cmake says what each
# generator, and the source package, puts in and does.
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_generators.cmake)
set(CPACK_MEAN_REPORT_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_MEAN_REPORT_BINDIR ${CMAKE_INSTALL_BINDIR})
# Stripped as Debian's dh_strip strips a program: its symbols, and the
# .comment and .note sections, which name the compiler and serve nothing at
# run time.
set(CPACK_STRIP_FILES OFF)
set(CPACK_MEAN_REPORT_STRIP "${CMAKE_STRIP}")
set(CPACK_MEAN_REPORT_GZIP "${MEAN_REPORT_GZIP}")

# The package is for the machine the compiler builds for, not the one that
# builds it, by Debian's name for it. dpkg-architecture (package dpkg-dev)
# knows that name from the GNU triplet; the multiarch directory the compiler
# links from says which triplet, even when CXXFLAGS change it.
find_program(MEAN_REPORT_DPKG_ARCHITECTURE dpkg-architecture)
set(CPACK_MEAN_REPORT_TRIPLET "${CMAKE_CXX_LIBRARY_ARCHITECTURE}")
if(NOT CPACK_MEAN_REPORT_TRIPLET)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE CPACK_MEAN_REPORT_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "")
if(MEAN_REPORT_DPKG_ARCHITECTURE AND CPACK_MEAN_REPORT_TRIPLET)
  execute_process(
    COMMAND ${MEAN_REPORT_DPKG_ARCHITECTURE} -t${CPACK_MEAN_REPORT_TRIPLET} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()

# The archive is named as the Windows zip is, by the program, its version
# and the target: the triplet (x86_64-linux-gnu), which names the processor
# and the C library.
set(CPACK_PACKAGE_FILE_NAME mean_report-${PROJECT_VERSION}-${CPACK_MEAN_REPORT_TRIPLET})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MEAN_REPORT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION "${control_description}")
# A static program needs no shared library at all. Otherwise
# prepare_package.cmake has dpkg-shlibdeps (package dpkg-dev) work out the
# dependencies from the libraries the program needs, looked up where the
# linker found them: for a cross build, the target's sysroot.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_MEAN_REPORT_READELF "${CMAKE_READELF}")
set(CPACK_MEAN_REPORT_STATIC OFF)
if(MEAN_REPORT_LINK STREQUAL "static")
  set(CPACK_MEAN_REPORT_STATIC ON)
else()
  set(CPACK_MEAN_REPORT_LIBRARY_DIRS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  # The dynamic loader, which the program needs too, may be elsewhere
  # (mips64el's is in lib64): it is looked up by its path on the target,
  # under the target's root directories. Those are the sysroot and the find
  # roots where the toolchain file names them, and else the directories
  # above the C library the compiler links with.
  # The driver names that library's path, which no CMake module asks.
  if(CMAKE_CROSSCOMPILING)
    set(CPACK_MEAN_REPORT_TARGET_ROOTS ${CMAKE_SYSROOT} ${CMAKE_FIND_ROOT_PATH})
    execute_process(COMMAND ${mean_report_probe_command} ${mean_report_probe_flags}
                            -print-file-name=libc.so.6
                    OUTPUT_VARIABLE c_library OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${c_library}" AND EXISTS "${c_library}")
      get_filename_component(c_library_dir "${c_library}" DIRECTORY)
      get_filename_component(parent "${c_library_dir}/.." ABSOLUTE)
      get_filename_component(grandparent "${c_library_dir}/../.." ABSOLUTE)
      list(APPEND CPACK_MEAN_REPORT_TARGET_ROOTS ${parent} ${grandparent})
    endif()
  endif()
  set(CPACK_MEAN_REPORT_SHLIBDEPS ON)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/source_package.cmake)
include(CPack)
