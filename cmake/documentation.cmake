# The manual page and the package documentation, compressed as Debian
# installs them. gzip -n leaves the file's name and time out of the header,
# so the compressed files depend on their contents alone.

find_program(MEAN_REPORT_GZIP gzip REQUIRED)

# Adds a build rule that compresses `source` into `output` (a path in the
# build tree ending in .gz) and appends `output` to the list `outputs`.
function(mean_report_gzip source output outputs)
  get_filename_component(uncompressed ${output} NAME_WLE)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${directory}/${uncompressed}
    COMMAND ${MEAN_REPORT_GZIP} -9nf ${directory}/${uncompressed}
    DEPENDS ${source}
    COMMENT "Compressing ${uncompressed}"
    VERBATIM)
  set(${outputs} ${${outputs}} ${output} PARENT_SCOPE)
endfunction()

# The manual page is dated as the CHANGELOG's newest entry, the version's,
# as cmake/changelog_version.cmake reads it. The page in the build tree is
# the one that installs and ships.
set(MEAN_REPORT_MANUAL_DATE ${mean_report_changelog_date})
configure_file(${PROJECT_SOURCE_DIR}/man/mean_report.1 ${PROJECT_BINARY_DIR}/man/page/mean_report.1 @ONLY)

set(compressed "")
mean_report_gzip(${PROJECT_BINARY_DIR}/man/page/mean_report.1 ${PROJECT_BINARY_DIR}/man/mean_report.1.gz
                 compressed)
mean_report_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog.gz
                 compressed)
add_custom_target(documentation ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/man/mean_report.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright file names the code of others that the link puts into the
# program, whose licences then come with it: none where everything is
# shared, as in the Debian packaging, which installs packaging/copyright as
# it is.
file(READ ${PROJECT_SOURCE_DIR}/packaging/copyright copyright)
set(linked_in "")
if(CMAKE_CXX_FLAGS MATCHES "(^| )-stdlib=libc\\+\\+( |$)")
  set(cxx_runtime_notice "LLVM's C++ runtime (libc++, libc++abi), which is Apache-2.0 with LLVM \
exceptions, and GCC's unwinder (libgcc), which is GPL-3+ with the GCC Runtime Library \
Exception: neither places a condition on a program compiled with it. The copyright files of \
Debian's libc++1-N, libc++abi1-N and libgcc-s1 packages give their terms.")
else()
  set(cxx_runtime_notice "the GNU C++ runtime (libstdc++, libgcc), which is GPL-3+ with the GCC \
Runtime Library Exception, which places no condition on a program compiled with it. The \
copyright file of Debian's libstdc++6 package has its text.")
endif()
if(MEAN_REPORT_LINK STREQUAL "static-cxx")
  set(linked_in "This build links into the program ${cxx_runtime_notice}")
elseif(MEAN_REPORT_LINK STREQUAL "static")
  set(linked_in "This build links into the program the GNU C library, which is LGPL-2.1+ (on \
Debian, /usr/share/common-licenses/LGPL-2.1 has its text, whose section 6 sets the terms for a \
program linked with it statically), and ${cxx_runtime_notice}")
endif()
if(linked_in)
  # A DEP-5 field goes on over lines that begin with a space; each line is
  # kept within 80 columns.
  string(REPLACE " " ";" words "${linked_in}")
  set(field "")
  set(line "Comment:")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 79)
      string(APPEND field "${line}\n")
      set(line "")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(REPLACE "Upstream-Name: mean_report\n"
                 "Upstream-Name: mean_report\n${field}${line}\n" copyright "${copyright}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/copyright CONTENT "${copyright}" @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_BINARY_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
