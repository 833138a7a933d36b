# Run by CPack on its staging tree before it builds the Debian package or
# the archive (package_generators.cmake): the modes and the stripping for
# both, the dependencies for the Debian package.

set(deb FALSE)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(deb TRUE)
endif()
if(deb AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  message(FATAL_ERROR
    "The Debian architecture of ${CPACK_MEAN_REPORT_TRIPLET} is not known, so no package is "
    "made. dpkg-architecture (Debian package dpkg-dev) names it: install that and configure "
    "again.")
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
# The archive generators give the prefix as /.
set(bindir "${root}/${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_MEAN_REPORT_BINDIR}")
cmake_path(NORMAL_PATH bindir)
file(GLOB programs LIST_DIRECTORIES false "${bindir}/*")
if(NOT programs)
  message(FATAL_ERROR "no program to package in ${bindir}: was its configuration built "
                      "(cpack -C <configuration>)?")
endif()

# A static program is one by choice (MEAN_REPORT_LINK=static, for
# containers and minimal systems), which lintian flags. Before 2.136.0
# (Debian 12 and 13) it takes a static PIE, an ELF shared object with no
# NEEDED entry, for a shared library that lacks its dependencies,
# shared-library-lacks-prerequisites; from 2.136.0 on (Debian bug
# #1068304), and in every version for a static program at a fixed
# address, it says statically-linked-binary. The package overrides the one
# tag that the lintian here gives, with the reason: an override that no
# tag matches is itself reported. Where no lintian is installed, the newer
# versions' tag.
if(deb AND CPACK_MEAN_REPORT_STATIC)
  set(tag statically-linked-binary)
  find_program(lintian lintian)
  if(lintian)
    execute_process(COMMAND ${lintian} --version OUTPUT_VARIABLE lintian_version
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CPACK_MEAN_REPORT_READELF} -hW ${programs}
                    OUTPUT_VARIABLE header COMMAND_ERROR_IS_FATAL ANY)
    if(lintian_version MATCHES "v([0-9]+\\.[0-9]+(\\.[0-9]+)?)" AND CMAKE_MATCH_1 VERSION_LESS 2.136.0
       AND header MATCHES "Type: +DYN")
      set(tag shared-library-lacks-prerequisites)
    endif()
  endif()
  set(overrides "")
  foreach(program IN LISTS programs)
    file(RELATIVE_PATH installed "${root}" "${program}")
    string(APPEND overrides
      "# Linked statically by choice (MEAN_REPORT_LINK=static): it needs no\n"
      "# shared library and no dynamic loader, only the kernel.\n"
      "${CPACK_PACKAGE_NAME}: ${tag} [${installed}]\n")
  endforeach()
  file(WRITE "${root}/${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
       "${overrides}")
endif()

# Files and directories take their modes from the builder's umask; Debian
# wants directories 0755, programs 0755 and other files 0644, so that the
# package is the same whoever builds it.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
set(directories "${root}")
set(data_files "")
foreach(entry IN LISTS entries)
  list(FIND programs "${entry}" program_index)
  if(IS_DIRECTORY "${entry}")
    list(APPEND directories "${entry}")
  elseif(program_index EQUAL -1)
    list(APPEND data_files "${entry}")
  endif()
endforeach()
set(read_write OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(executable OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(CHMOD ${directories} ${programs} PERMISSIONS ${read_write} ${executable})
if(data_files)
  file(CHMOD ${data_files} PERMISSIONS ${read_write})
endif()

# Stripped as Debian's dh_strip strips a program.
if(NOT CPACK_MEAN_REPORT_STRIP)
  message(FATAL_ERROR "no strip program was found when the build was configured")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_MEAN_REPORT_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

if(deb AND CPACK_MEAN_REPORT_SHLIBDEPS)
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(NOT dpkg_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to work out the "
                        "package's dependencies")
  endif()
  # dpkg-shlibdeps wants a debian/control beside it, if only an empty one.
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/debian")
  file(TOUCH "${work}/debian/control")
  set(library_dirs ${CPACK_MEAN_REPORT_LIBRARY_DIRS})
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_MEAN_REPORT_READELF} -lW ${program}
                    OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(headers MATCHES "Requesting program interpreter: ([^]]+)]")
      set(loader "${CMAKE_MATCH_1}")
      get_filename_component(loader_dir "${loader}" DIRECTORY)
      foreach(target_root IN LISTS CPACK_MEAN_REPORT_TARGET_ROOTS)
        if(EXISTS "${target_root}/${loader}")
          list(APPEND library_dirs "${target_root}${loader_dir}")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
  list(TRANSFORM library_dirs PREPEND "-l" OUTPUT_VARIABLE search)
  # Told the target's architecture, as debhelper tells it, dpkg-shlibdeps
  # reads the program with that architecture's objdump.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
            ${dpkg_shlibdeps} -O ${search} ${programs}
    WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE substitution OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE diagnostics)
  file(REMOVE_RECURSE "${work}")
  # It warns about every program outside a debian/<package>/ tree. And
  # where the C library diverts the loader's old path to its new one under
  # /usr (libc6 on Debian 13 and later), it warns that diversions may make
  # its output wrong; the loader it depends on is libc6's own either way.
  string(REGEX REPLACE "[^\n]*should already be installed in their package's directory\n?" ""
         diagnostics "${diagnostics}")
  string(REGEX REPLACE "[^\n]*warning: diversions involved - output may be incorrect\n?" ""
         diagnostics "${diagnostics}")
  string(REGEX REPLACE " *diversion by libc6 (from|to): [^\n]*\n?" "" diagnostics
         "${diagnostics}")
  if(NOT status EQUAL 0 OR NOT substitution MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${programs}:\n${diagnostics}")
  endif()
  if(diagnostics)
    message(WARNING "${diagnostics}")
  endif()
  # A cross sysroot (libc6-<arch>-cross and the like) carries the target's
  # own shlibs files, which qualify each package with the architecture, as
  # libc6:arm64. On the target, the package is plain libc6.
  string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" CPACK_DEBIAN_PACKAGE_DEPENDS
         "${CMAKE_MATCH_1}")
  message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
