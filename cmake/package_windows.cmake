# The Windows build and its package: mean_report.exe with a version
# resource, and `cpack -G ZIP` in the build tree, a zip with the program,
# stripped, its readme and the licences as Windows text files.

include(${CMAKE_CURRENT_LIST_DIR}/package_text.cmake)

# The program's own licence and the licences of the MinGW-w64 runtime that
# the link puts into it: Debian's copyright file of the compiler's runtime
# package names them all.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}
                        -print-file-name=libwinpthread.a
                OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(runtime_notices "")
find_program(MEAN_REPORT_DPKG_QUERY dpkg-query)
if(MEAN_REPORT_DPKG_QUERY AND IS_ABSOLUTE "${winpthread}" AND EXISTS "${winpthread}")
  file(REAL_PATH "${winpthread}" winpthread)
  execute_process(COMMAND dpkg-query --search "${winpthread}"
                  OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  if(owner AND EXISTS /usr/share/doc/${owner}/copyright)
    set(runtime_notices /usr/share/doc/${owner}/copyright)
  endif()
endif()
set(MEAN_REPORT_RUNTIME_NOTICES "${runtime_notices}" CACHE FILEPATH
    "The licences of the MinGW-w64 runtime, for the Windows package")
if(NOT EXISTS "${MEAN_REPORT_RUNTIME_NOTICES}")
  message(FATAL_ERROR
    "The licences of the MinGW-w64 runtime, which the Windows package must carry, were not "
    "found (Debian: /usr/share/doc/mingw-w64-<arch>-dev/copyright). Name the file with "
    "-DMEAN_REPORT_RUNTIME_NOTICES=<path>.")
endif()

string(REGEX REPLACE " *<.*$" "" mean_report_maintainer_name "${control_maintainer}")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE mean_report_copyright REGEX "^Copyright ")
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/mean_report.rc.in
               ${PROJECT_BINARY_DIR}/windows/mean_report.rc @ONLY)
target_sources(mean_report PRIVATE ${PROJECT_BINARY_DIR}/windows/mean_report.rc)

set(windows_text ${PROJECT_BINARY_DIR}/windows/text)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${windows_text}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${windows_text}/LICENSE.txt COPYONLY)
configure_file(${MEAN_REPORT_RUNTIME_NOTICES} ${windows_text}/RUNTIME-LICENSES.txt COPYONLY)
foreach(text LICENSE.txt RUNTIME-LICENSES.txt)
  file(READ ${windows_text}/${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${windows_text}/${text} "${content}")
endforeach()

install(TARGETS mean_report RUNTIME DESTINATION .)
install(FILES ${windows_text}/README.txt ${windows_text}/LICENSE.txt
              ${windows_text}/RUNTIME-LICENSES.txt DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(windows_name win64)
else()
  set(windows_name win32)
endif()
if(shared_headers MATCHES "api-ms-win-crt|ucrtbase")
  string(APPEND windows_name -ucrt)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mean_report)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mean_report-${PROJECT_VERSION}-${windows_name})
set(CPACK_STRIP_FILES ON)
include(CPack)
