# Run by CPack on each package it has built, before copying it to the build
# tree (package_generators.cmake).

if(CPACK_GENERATOR STREQUAL "TGZ")
  # CPack's archive records the builder as the owner of each file, and the
  # files in the order the file system lists them. GNU tar makes it again
  # from the same staging tree, sorted by name, owned by root, with no
  # time in the gzip header, and, where SOURCE_DATE_EPOCH is set, with that
  # time on every file, as the Debian package has: then the archive is the
  # same whoever builds it.
  find_program(tar tar REQUIRED)
  set(times "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(times --mtime=@$ENV{SOURCE_DATE_EPOCH})
  endif()
  get_filename_component(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" NAME)
  get_filename_component(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(
      COMMAND ${tar} --create --file=- --format=gnu --sort=name --owner=root:0 --group=root:0
              ${times} --directory=${staging} ${top}
      COMMAND ${CPACK_MEAN_REPORT_GZIP} -9n
      OUTPUT_FILE "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  return()
endif()

# A .deb is an ar archive, and CPack gives each of its members the mode of
# the file it wrote, which follows the builder's umask. dpkg-deb writes 0644
# whatever the umask; so does this, so that the package is the same whoever
# builds it. The archive is "!<arch>\n", then for each member a 60-byte
# header (the mode is its 8 characters from byte 40, the size its 10 from
# byte 48) and the member's data, padded to an even length.

find_program(dd dd REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" package_size)
  set(mode_file "${package}.member-mode")
  file(WRITE "${mode_file}" "100644  ")
  set(offset 8)
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND ${dd} of=${package} bs=1 seek=${mode_offset} count=8 conv=notrunc status=none
      INPUT_FILE "${mode_file}"
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
