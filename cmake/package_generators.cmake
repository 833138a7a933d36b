# Included by cpack once for each generator it runs, with CPACK_GENERATOR
# naming that one (the CPACK_PROJECT_CONFIG_FILE of package.cmake): what
# differs between the packages is chosen here, in one place.

if(NOT CPACK_INSTALL_CMAKE_PROJECTS)
  # The source package (cpack --config CPackSourceConfig.cmake), which
  # installs no project: the source tree as source_package.cmake picks it,
  # at the top of the archive, with nothing done to it.
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_PRE_BUILD_SCRIPTS "")
  set(CPACK_POST_BUILD_SCRIPTS "")
elseif(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "TGZ")
  # The same scripts make the files of both ready, modes and stripping; the
  # rest of them is for the one that runs them.
  set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_MEAN_REPORT_SCRIPTS}/prepare_package.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CPACK_MEAN_REPORT_SCRIPTS}/finish_package.cmake)
  if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  else()
    # A portable archive: bin/, share/man/ and share/doc/ at the top of its
    # directory, to be unpacked anywhere.
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
  endif()
else()
  message(FATAL_ERROR "${CPACK_GENERATOR} is not a generator of this build, which makes a Debian "
                      "package (cpack, or cpack -G DEB) and a portable archive (cpack -G TGZ).")
endif()
