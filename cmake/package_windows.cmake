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
set(windows_texts README.txt LICENSE.txt)
if(EXISTS "${MEAN_REPORT_RUNTIME_NOTICES}")
  list(APPEND windows_texts RUNTIME-LICENSES.txt)
  set(runtime_licences "RUNTIME-LICENSES.txt reproduces their licences.")
else()
  set(runtime_licences "this zip lacks their licences, of which the build found no copy.")
  message(WARNING
    "The licences of the MinGW-w64 runtime, which the Windows zip should carry, were not found "
    "(Debian: /usr/share/doc/mingw-w64-<arch>-dev/copyright), so the zip lacks them. Name the "
    "file with -DMEAN_REPORT_RUNTIME_NOTICES=<path>.")
endif()

string(REGEX REPLACE " *<.*$" "" mean_report_maintainer_name "${control_maintainer}")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE mean_report_copyright REGEX "^Copyright ")
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/mean_report.rc.in
               ${PROJECT_BINARY_DIR}/windows/mean_report.rc @ONLY)
target_sources(mean_report PRIVATE ${PROJECT_BINARY_DIR}/windows/mean_report.rc)

if(mean_report_runtime_dlls)
  list(JOIN mean_report_runtime_dlls ", " dlls)
  set(windows_dlls "mean_report.exe needs these DLLs of its compiler's, beside it or on
PATH: ${dlls}.")
else()
  set(windows_dlls "mean_report.exe needs no DLL beyond those of Windows itself
(KERNEL32.dll, ADVAPI32.dll and the C runtime).")
endif()
set(windows_text ${PROJECT_BINARY_DIR}/windows/text)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${windows_text}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${windows_text}/LICENSE.txt COPYONLY)
if(EXISTS "${MEAN_REPORT_RUNTIME_NOTICES}")
  configure_file(${MEAN_REPORT_RUNTIME_NOTICES} ${windows_text}/RUNTIME-LICENSES.txt COPYONLY)
endif()
foreach(text IN LISTS windows_texts)
  file(READ ${windows_text}/${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${windows_text}/${text} "${content}")
endforeach()

install(TARGETS mean_report RUNTIME DESTINATION .)
list(TRANSFORM windows_texts PREPEND ${windows_text}/)
install(FILES ${windows_texts} DESTINATION .)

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
include(${CMAKE_CURRENT_LIST_DIR}/source_package.cmake)
include(CPack)
