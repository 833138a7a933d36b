# Checks that the toolchain really supports an option. One that it accepts
# with a warning counts as unsupported: GCC for alpha accepts a stack
# protector with "not supported for this target", and GNU ld warns about a
# -z option it ignores. Where an option's effect can be seen in what the
# compiler or linker makes, the check looks for it there too: GCC 14 for
# hppa accepts -fstack-protector-strong in silence and emits no canary.

include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# x86, 32- or 64-bit, by each name a toolchain gives it: CMake's and
# uname's, Debian's, and Windows'.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(MEAN_REPORT_TARGET_X86 TRUE)
else()
  set(MEAN_REPORT_TARGET_X86 FALSE)
endif()
# 64-bit Arm, by CMake's, uname's and Apple's names for it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(MEAN_REPORT_TARGET_ARM64 TRUE)
else()
  set(MEAN_REPORT_TARGET_ARM64 FALSE)
endif()

# What every check's finding depends on besides the check itself: the
# compiler, the tools that read what it makes, and every flag that a
# compile or link of the build takes, whatever the configuration, or of
# CMake's own checks, which take those of CMAKE_TRY_COMPILE_CONFIGURATION
# where it is set. The findings are cached under their names, and a tree
# is configured again with other options or flags, so each finding is kept
# only while these and the check's own source and options are what it was
# found with.
set(mean_report_check_inputs
    "compiler ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
    "target ${CMAKE_CXX_COMPILER_TARGET}" "sysroot ${CMAKE_SYSROOT}"
    "toolchain ${CMAKE_TOOLCHAIN_FILE}" "readelf ${CMAKE_READELF}" "objdump ${CMAKE_OBJDUMP}"
    "checks as ${CMAKE_TRY_COMPILE_CONFIGURATION}" "CXXFLAGS ${CMAKE_CXX_FLAGS}"
    "LDFLAGS ${CMAKE_EXE_LINKER_FLAGS}")
set(mean_report_check_configurations Debug Release RelWithDebInfo MinSizeRel
    ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
list(REMOVE_DUPLICATES mean_report_check_configurations)
foreach(configuration IN LISTS mean_report_check_configurations)
  string(TOUPPER "${configuration}" configuration)
  list(APPEND mean_report_check_inputs "CXXFLAGS_${configuration} ${CMAKE_CXX_FLAGS_${configuration}}"
       "LDFLAGS_${configuration} ${CMAKE_EXE_LINKER_FLAGS_${configuration}}")
endforeach()

# Forgets the cached finding `result` unless it was found with the inputs
# above and `ARGN`, which describe the check: its source and options. The
# check then runs again, as in a fresh tree. CMake's check modules need
# this: each keeps its result in a cache entry of its name and, while that
# entry is defined, does not check again, whatever the flags are now.
function(mean_report_forget_if_changed result)
  string(SHA256 inputs "${mean_report_check_inputs};${ARGN}")
  if(NOT "$CACHE{${result}_INPUTS}" STREQUAL inputs)
    unset(${result} CACHE)
    unset(${result} PARENT_SCOPE)
    set(${result}_INPUTS ${inputs} CACHE INTERNAL "What ${result} was found with")
  endif()
endfunction()

# Links `source` with the given link options. The link runs with fatal
# warnings, which GNU ld applies only to the options after it.
function(mean_report_check_link result source)
  set(CMAKE_REQUIRED_FLAGS "-fPIE")
  set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,--fatal-warnings ${ARGN})
  mean_report_forget_if_changed(${result} "${source}" ${CMAKE_REQUIRED_FLAGS}
                                ${CMAKE_REQUIRED_LINK_OPTIONS})
  check_cxx_source_compiles("${source}" ${result})
endfunction()

# Links a program with the link option `flag`, with check_linker_flag,
# which counts the compiler's and linker's complaints about an unknown
# option as failures, in the C locale. Fatal warnings come first, since
# GNU ld's warning that it ignores a -z option names no -Wl flag.
function(mean_report_check_linker_flag result flag)
  set(flags -Wl,--fatal-warnings "${flag}")
  mean_report_forget_if_changed(${result} ${flags})
  check_linker_flag(CXX "${flags}" ${result})
endfunction()

# Compiles `source`, which needs no main, with check_cxx_source_compiles
# and the compile options `ARGN`. With WARNING_FREE, a warning, read in the
# C locale, is a failure too.
function(mean_report_check_compiles result source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "WARNING_FREE" "" "")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  string(JOIN " " CMAKE_REQUIRED_FLAGS ${arg_UNPARSED_ARGUMENTS})
  set(CMAKE_REQUIRED_QUIET TRUE)
  set(fail_regex "")
  if(arg_WARNING_FREE)
    set(fail_regex FAIL_REGEX "warning:")
  endif()
  mean_report_forget_if_changed(${result} "${source}" ${ARGN})
  set(locale "$ENV{LC_ALL}")
  set(ENV{LC_ALL} C)
  check_cxx_source_compiles("${source}" ${result} ${fail_regex})
  set(ENV{LC_ALL} "${locale}")
endfunction()

# The compiler as the build runs it: its target and sysroot, if set, and
# the flags from the environment.
set(mean_report_probe_command ${CMAKE_CXX_COMPILER})
if(CMAKE_CXX_COMPILER_TARGET AND CMAKE_CXX_COMPILE_OPTIONS_TARGET)
  list(APPEND mean_report_probe_command
       "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
endif()
if(CMAKE_SYSROOT AND CMAKE_CXX_COMPILE_OPTIONS_SYSROOT)
  list(APPEND mean_report_probe_command "${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT}")
endif()
separate_arguments(mean_report_probe_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
separate_arguments(mean_report_probe_link_flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
set(mean_report_probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/mean_report_probes)

# Runs the compiler on `source`, named `name`, with the given arguments,
# which name the output; sets `result` to TRUE if it succeeds without a
# warning, mean_report_probe_ran to TRUE if it succeeds, warnings or not,
# and mean_report_probe_messages to what it said. Its messages
# are read in the C locale, where a warning says "warning:", and logged to
# the file of the checks. This is for what no CMake module gives: the
# driver's answer to -###, and assembly, which try_compile never keeps.
function(mean_report_probe result name source)
  file(WRITE ${mean_report_probe_dir}/${name}.cpp "${source}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${mean_report_probe_command} ${mean_report_probe_flags} ${ARGN} ${name}.cpp
    WORKING_DIRECTORY ${mean_report_probe_dir}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE messages
    ERROR_VARIABLE messages)
  string(JOIN " " command ${mean_report_probe_command} ${mean_report_probe_flags} ${ARGN} ${name}.cpp)
  file(APPEND ${mean_report_probe_dir}/probes.log "${command}\nexit status ${status}\n${messages}\n")
  set(mean_report_probe_messages "${messages}" PARENT_SCOPE)
  if(status EQUAL 0)
    set(mean_report_probe_ran TRUE PARENT_SCOPE)
  else()
    set(mean_report_probe_ran FALSE PARENT_SCOPE)
  endif()
  if(status EQUAL 0 AND NOT messages MATCHES "warning:")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Compiles `source`, named `name`, to assembly with the given options, as
# optimised code without debugging information, which would name the
# options; sets `result` as mean_report_probe does and `assembly` to the
# code.
function(mean_report_probe_assembly result assembly name source)
  mean_report_probe(compiled ${name} "${source}" -O2 -g0 ${ARGN} -S -o ${name}.s)
  set(code "")
  if(compiled)
    file(READ ${mean_report_probe_dir}/${name}.s code)
  endif()
  set(${result} ${compiled} PARENT_SCOPE)
  set(${assembly} "${code}" PARENT_SCOPE)
endfunction()

# Builds the file `source` with try_compile, as CMake's checks do, in the C
# locale; sets `result`, mean_report_probe_ran and
# mean_report_probe_messages as mean_report_probe does, and logs the
# build's output under `name`. Unlike CMake's checks, it runs at every
# configure, whatever the cache holds, and counts any warning as a failure.
#   LIBRARY         builds a static library, which needs no main, not a program
#   CONFIGURATION c with the flags of configuration c, not those with which
#                   CMake's checks build
#   FLAGS           compile options, which the link takes too, put after
#                   CMAKE_CXX_FLAGS, as CMAKE_REQUIRED_FLAGS are
#   OPTIONS         compile options put after the configuration's flags, as
#                   a target's options are, but definitions before them
#   INCLUDES        include directories
#   LINK            link options
#   COPY_FILE       where to copy the program or library that it builds
# try_compile keeps its result in the cache entry MEAN_REPORT_PROBE_BUILT,
# which each build overwrites; CMake before 3.25 has no NO_CACHE.
function(mean_report_try_compile result name source)
  cmake_parse_arguments(PARSE_ARGV 3 arg "LIBRARY" "CONFIGURATION;COPY_FILE"
                        "FLAGS;OPTIONS;INCLUDES;LINK")
  if(arg_LIBRARY)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  endif()
  # try_compile would pass the project's position-independent code on, and
  # link with -pie wherever the cache holds CMAKE_CXX_LINK_PIE_SUPPORTED,
  # even from a configure of this tree in another link mode: a probe's
  # options are its own.
  unset(CMAKE_POSITION_INDEPENDENT_CODE)
  if(DEFINED arg_CONFIGURATION)
    set(CMAKE_TRY_COMPILE_CONFIGURATION "${arg_CONFIGURATION}")
  endif()
  string(JOIN " " flags ${arg_FLAGS})
  set(copy "")
  if(arg_COPY_FILE)
    file(REMOVE ${arg_COPY_FILE})
    set(copy COPY_FILE ${arg_COPY_FILE})
  endif()
  set(locale "$ENV{LC_ALL}")
  set(ENV{LC_ALL} C)
  try_compile(MEAN_REPORT_PROBE_BUILT ${mean_report_probe_dir}/builds SOURCES ${source}
              CMAKE_FLAGS "-DCOMPILE_DEFINITIONS:STRING=${flags}"
                          "-DINCLUDE_DIRECTORIES:STRING=${arg_INCLUDES}"
              COMPILE_DEFINITIONS ${arg_OPTIONS} LINK_OPTIONS ${arg_LINK}
              CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
              OUTPUT_VARIABLE messages ${copy})
  set(ENV{LC_ALL} "${locale}")
  file(APPEND ${mean_report_probe_dir}/probes.log
       "try_compile of ${source}, ${name}: ${MEAN_REPORT_PROBE_BUILT}\n${messages}\n")
  set(mean_report_probe_messages "${messages}" PARENT_SCOPE)
  set(mean_report_probe_ran ${MEAN_REPORT_PROBE_BUILT} PARENT_SCOPE)
  if(MEAN_REPORT_PROBE_BUILT AND NOT messages MATCHES "warning:")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Links `source`, named `name`, into a program with try_compile, compiled
# position-independent, with the compile options after FLAGS and the link
# options after LINK, with fatal linker warnings, and reads its headers;
# sets `result` as mean_report_try_compile does and `headers` to what the
# tool says: readelf of the program headers and dynamic section of an ELF
# program, or objdump of the headers and imports of a Windows one.
function(mean_report_probe_program result headers name source)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "FLAGS;LINK")
  # A program, whatever a toolchain file asks CMake's checks to build.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
  file(WRITE ${mean_report_probe_dir}/${name}.cpp "${source}")
  set(program ${mean_report_probe_dir}/${name}${CMAKE_EXECUTABLE_SUFFIX})
  mean_report_try_compile(linked ${name} ${mean_report_probe_dir}/${name}.cpp
                          FLAGS -fPIE ${arg_FLAGS} LINK -Wl,--fatal-warnings ${arg_LINK}
                          COPY_FILE ${program})
  set(said "")
  if(linked AND WIN32)
    if(NOT CMAKE_OBJDUMP)
      message(FATAL_ERROR "No objdump was found for ${CMAKE_CXX_COMPILER} (Debian: binutils-mingw-w64).")
    endif()
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${program}
                    WORKING_DIRECTORY ${mean_report_probe_dir}
                    OUTPUT_VARIABLE said COMMAND_ERROR_IS_FATAL ANY)
  elseif(linked)
    if(NOT CMAKE_READELF)
      message(FATAL_ERROR "No readelf was found for ${CMAKE_CXX_COMPILER} (Debian: binutils).")
    endif()
    execute_process(COMMAND ${CMAKE_READELF} -lW -dW ${program}
                    WORKING_DIRECTORY ${mean_report_probe_dir}
                    OUTPUT_VARIABLE said COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${result} ${linked} PARENT_SCOPE)
  set(${headers} "${said}" PARENT_SCOPE)
endfunction()

# The DLLs that a Windows program imports, as objdump `headers` list them,
# but those of the system: KERNEL32 and the C runtime, msvcrt.dll or the
# Universal C Runtime's, and ADVAPI32, which the stack protector of
# MinGW-w64 GCC takes its random canary from. Sets `result` to the list.
function(mean_report_foreign_dlls result headers)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  set(foreign "")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(NOT lower MATCHES "^(kernel32|advapi32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
      list(APPEND foreign ${dll})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES foreign)
  set(${result} "${foreign}" PARENT_SCOPE)
endfunction()
