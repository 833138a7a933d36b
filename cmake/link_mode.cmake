# How mean_report links its runtime libraries, chosen with MEAN_REPORT_LINK:
#
#   static-cxx  The C library shared, the C++ runtime (libstdc++, libgcc) linked
#               in. Depends on libc6 alone and starts about as cheaply as a C
#               program: relocating a shared libstdc++ costs far more than the
#               rest of the run.
#   static      A static PIE: no dynamic loader, the cheapest start. For
#               containers and minimal systems; a distribution must not link
#               the C library statically. Where the C library has no start
#               files for a static PIE (rcrt1.o; Debian 12 has them for
#               amd64, arm64 and i386 alone), a plain static program, at a
#               fixed address, with the rest of the hardening; alpha, whose
#               GCC links -static-pie as a dynamic program, refuses.
#   shared      Everything shared, for a distribution that wants no static
#               runtime in its programs.
#
# On Windows the C runtime (msvcrt.dll or the Universal C Runtime) is a DLL
# of the system, which no link mode copies into the program. static-cxx and
# static are both -static there: the C++ runtime, libgcc and, with a
# compiler of the posix thread model, its winpthread linked in, so that the
# program needs no DLL beyond KERNEL32 and the C runtime. shared leaves the
# compiler's DLLs to be found beside the program or on PATH; configure
# names them.

set(mean_report_link_modes static-cxx static shared)
set(MEAN_REPORT_LINK static-cxx CACHE STRING
    "How mean_report links its runtime: static-cxx, static or shared")
set_property(CACHE MEAN_REPORT_LINK PROPERTY STRINGS ${mean_report_link_modes})
if(NOT MEAN_REPORT_LINK IN_LIST mean_report_link_modes)
  message(FATAL_ERROR
    "MEAN_REPORT_LINK is '${MEAN_REPORT_LINK}'; it must be static-cxx (the default), "
    "static or shared.")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/toolchain_checks.cmake)

# The parts of the runtime that mean_report uses: stdio and exception handling.
set(mean_report_runtime_probe [[
#include <cstdio>
#include <stdexcept>
int main() {
  try { throw std::runtime_error("x"); } catch (const std::exception& e) { std::puts(e.what()); }
}
]])

set(MEAN_REPORT_LINK_OPTIONS "")

# Requires the probe to link with the given options, and adds them to the
# program's link. Configuring stops otherwise, with `needs`: what the link
# needs and what to do without it.
macro(mean_report_require_link result needs)
  mean_report_check_link(${result} "${mean_report_runtime_probe}" ${ARGN})
  if(NOT ${result})
    string(JOIN " " mean_report_options ${ARGN})
    message(FATAL_ERROR
      "MEAN_REPORT_LINK is ${MEAN_REPORT_LINK}, but ${CMAKE_CXX_COMPILER} cannot link with "
      "${mean_report_options}. ${needs} The configure log in CMakeFiles/ shows the failed link.")
  endif()
  list(APPEND MEAN_REPORT_LINK_OPTIONS ${ARGN})
endmacro()

if(WIN32)
  if(MEAN_REPORT_LINK STREQUAL "shared")
    # The DLLs of the program's own link: with the stack protector, GCC's
    # libssp comes too.
    set(stack_protector "")
    if(MEAN_REPORT_HARDENING AND MEAN_REPORT_HAS_STACK_PROTECTOR)
      set(stack_protector -fstack-protector-strong)
    endif()
    mean_report_probe_program(MEAN_REPORT_SHARED_PROBE_LINKED shared_headers shared_runtime [[
#include <cstdio>
#include <stdexcept>
void fill(char* buffer) { buffer[0] = 0; }
int main() {
  char buffer[64];
  fill(buffer);
  try { throw std::runtime_error("x"); } catch (const std::exception& e) { std::puts(e.what()); }
  return buffer[0];
}
]] FLAGS ${stack_protector})
  else()
    mean_report_require_link(MEAN_REPORT_CAN_LINK_STATIC_WINDOWS
      "Linking the runtime statically needs the compiler's static libraries (on Debian: the \
g++-mingw-w64 package of this compiler). Either install them, or configure with \
-DMEAN_REPORT_LINK=shared."
      -static)
    mean_report_probe_program(MEAN_REPORT_STATIC_PROBE_LINKED shared_headers static_runtime
                              "${mean_report_runtime_probe}" LINK -static)
  endif()
  mean_report_foreign_dlls(mean_report_runtime_dlls "${shared_headers}")
  # The DLLs that those need in turn, as libstdc++ of the posix thread model
  # needs winpthread: each one the compiler has is read in its turn. No
  # CMake module asks the driver where it finds a file, so it is asked here.
  set(dlls_read "")
  set(dlls_to_read ${mean_report_runtime_dlls})
  while(dlls_to_read)
    list(POP_FRONT dlls_to_read dll)
    list(APPEND dlls_read ${dll})
    execute_process(COMMAND ${mean_report_probe_command} ${mean_report_probe_flags}
                            -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${dll_path}" AND EXISTS "${dll_path}")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${dll_path} OUTPUT_VARIABLE dll_headers
                      ERROR_QUIET)
      mean_report_foreign_dlls(needed "${dll_headers}")
      foreach(other IN LISTS needed)
        if(NOT other IN_LIST dlls_read AND NOT other IN_LIST dlls_to_read)
          list(APPEND dlls_to_read ${other})
          list(APPEND mean_report_runtime_dlls ${other})
        endif()
      endforeach()
    endif()
  endwhile()
  if(MEAN_REPORT_LINK STREQUAL "shared" AND mean_report_runtime_dlls)
    list(JOIN mean_report_runtime_dlls ", " dlls)
    message(STATUS "MEAN_REPORT_LINK is shared: mean_report.exe needs ${dlls} from the "
                   "compiler at run time, beside it or on PATH (WINEPATH under Wine); they are "
                   "in the compiler's folders: ${CMAKE_CXX_COMPILER} -print-file-name=<DLL> "
                   "names each")
  elseif(NOT MEAN_REPORT_LINK STREQUAL "shared" AND mean_report_runtime_dlls)
    list(JOIN mean_report_runtime_dlls ", " dlls)
    message(FATAL_ERROR
      "MEAN_REPORT_LINK is ${MEAN_REPORT_LINK}, but ${CMAKE_CXX_COMPILER} -static makes a program "
      "that needs ${dlls}, not the system's DLLs alone. See "
      "CMakeFiles/mean_report_probes/probes.log for the link.")
  endif()
elseif(MEAN_REPORT_LINK STREQUAL "static")
  # A static PIE starts from the C library's rcrt1.o, which glibc builds
  # only for the architectures whose start-up code can relocate the program
  # itself; the compiler names the file as it is, with no directory, where
  # it finds none. Where -static-pie fails to link for want of it (armhf),
  # a plain static program is the static link: loaded at a fixed address,
  # but with every other hardening option. GCC for alpha has no rcrt1.o
  # either, but takes -static-pie and links a dynamic program, which is
  # refused below. The driver names the file it would link, which no CMake
  # module asks.
  mean_report_check_link(MEAN_REPORT_CAN_LINK_STATIC_PIE "${mean_report_runtime_probe}" -static-pie)
  execute_process(COMMAND ${mean_report_probe_command} ${mean_report_probe_flags}
                          -print-file-name=rcrt1.o
                  OUTPUT_VARIABLE static_pie_start OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(static_option -static-pie)
  set(static_kind "static PIE")
  set(static_found MEAN_REPORT_CAN_LINK_STATIC_PIE)
  if(NOT MEAN_REPORT_CAN_LINK_STATIC_PIE AND NOT IS_ABSOLUTE "${static_pie_start}")
    set(static_option -static)
    set(static_kind "static program")
    set(static_found MEAN_REPORT_CAN_LINK_STATIC)
    message(STATUS "MEAN_REPORT_LINK is static: the C library of ${CMAKE_CXX_COMPILER} has no "
                   "start files for a static PIE (rcrt1.o), so the program is linked -static, "
                   "not position-independent, with the rest of the hardening")
  endif()
  mean_report_require_link(${static_found}
    "A ${static_kind} needs GCC 8 or Clang 9 or newer and the static C and C++ libraries \
(on Debian: libc6-dev, and libstdc++-N-dev for the GCC N whose C++ library the compiler \
uses, which g++-N pulls in). Either install those, or configure with \
-DMEAN_REPORT_LINK=static-cxx, the default."
    ${static_option})
  # A toolchain can take the option and make a dynamic program all the
  # same, as GCC for alpha does with -static-pie, and not even a PIE: the
  # program must have no loader and need no shared library.
  mean_report_probe_program(MEAN_REPORT_STATIC_PROBE_LINKED static_headers static_probe
                            "${mean_report_runtime_probe}" LINK ${static_option})
  if(NOT MEAN_REPORT_STATIC_PROBE_LINKED OR static_headers MATCHES "INTERP|\\(NEEDED\\)")
    message(FATAL_ERROR
      "MEAN_REPORT_LINK is static, but ${CMAKE_CXX_COMPILER} ${static_option} makes a program "
      "that needs a dynamic loader or shared libraries, not a static one. Configure with "
      "-DMEAN_REPORT_LINK=static-cxx, the default. See "
      "CMakeFiles/mean_report_probes/probes.log for the link.")
  endif()

  # Packed relative relocations (DT_RELR) shrink the table the program walks
  # to relocate itself. A static program carries its own relocation code, so
  # this needs nothing of the C library it later runs with; that code
  # understands the packed form from glibc 2.36 on. A program at a fixed
  # address has no such table.
  if(static_option STREQUAL "-static-pie")
    mean_report_check_link(MEAN_REPORT_CAN_PACK_RELOCS [[
#include <cstdio>
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 36)
#error "this C library cannot relocate a static program with packed relocations"
#endif
int main() { std::puts(""); }
]] -static-pie -Wl,-z,pack-relative-relocs)
    if(MEAN_REPORT_CAN_PACK_RELOCS)
      list(APPEND MEAN_REPORT_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
    endif()
  endif()
elseif(MEAN_REPORT_LINK STREQUAL "static-cxx")
  mean_report_require_link(MEAN_REPORT_CAN_LINK_STATIC_CXX
    "Linking the C++ runtime statically needs the static C++ library (on Debian: \
libstdc++-N-dev for the GCC N whose C++ library the compiler uses, which g++-N pulls in). Either install it, or configure with -DMEAN_REPORT_LINK=shared."
    -static-libstdc++ -static-libgcc)
endif()

if(NOT WIN32)
  # A stack that is not executable, said outright: where an object linked
  # in has no note that says whether its code needs one, GNU ld makes the
  # stack executable, as for the C library and runtime of GCC for hppa and
  # MIPS on Debian 12, and leaves out the GNU_STACK header altogether for
  # ppc64, without which a kernel may make it executable too.
  mean_report_check_linker_flag(MEAN_REPORT_CAN_LINK_NOEXECSTACK -Wl,-z,noexecstack)
  if(MEAN_REPORT_CAN_LINK_NOEXECSTACK)
    list(APPEND MEAN_REPORT_LINK_OPTIONS -Wl,-z,noexecstack)
  endif()
  # Whether the linker links only the shared libraries a program uses,
  # found in every link mode: the dynamic ones link so (below), and so does
  # the start-up floor in bench/, whatever the program's mode.
  mean_report_check_linker_flag(MEAN_REPORT_CAN_LINK_AS_NEEDED -Wl,--as-needed)
  # The version, which a user can read without running the program: the
  # package metadata note (.note.package) in the JSON form that systemd
  # documents and systemd-coredump reads, made by GNU ld 2.39 and later. Given
  # with -Xlinker, as -Wl would split the note at its commas.
  set(mean_report_package_metadata
      "{\"type\":\"deb\",\"name\":\"mean-report\",\"version\":\"${PROJECT_VERSION}\"}")
  set(mean_report_package_note "SHELL:-Xlinker '--package-metadata=${mean_report_package_metadata}'")
  mean_report_check_linker_flag(MEAN_REPORT_CAN_LINK_PACKAGE_NOTE "${mean_report_package_note}")
  if(MEAN_REPORT_CAN_LINK_PACKAGE_NOTE)
    list(APPEND MEAN_REPORT_LINK_OPTIONS "${mean_report_package_note}")
  endif()
endif()

# Applies the chosen link mode to `target`, an executable.
function(mean_report_link_runtime target)
  target_link_options(${target} PRIVATE ${MEAN_REPORT_LINK_OPTIONS})
endfunction()

if(MEAN_REPORT_LINK STREQUAL "static" AND NOT WIN32)
  # No -pie for the static link: after -static-pie it makes the program
  # dynamic again, and -static asks for a program at a fixed address. CMake
  # adds -pie to each executable with POSITION_INDEPENDENT_CODE wherever
  # CMAKE_CXX_LINK_PIE_SUPPORTED is true, and the cache keeps it true from a
  # configure of this tree in another link mode. So the finding goes, and a
  # later configure in another mode checks again.
  unset(CMAKE_CXX_LINK_PIE_SUPPORTED CACHE)
elseif(NOT WIN32)
  # Links with -pie where the toolchain does not by default.
  include(CheckPIESupported)
  foreach(result CMAKE_CXX_LINK_PIE_SUPPORTED CMAKE_CXX_LINK_NO_PIE_SUPPORTED)
    mean_report_forget_if_changed(${result} ${CMAKE_CXX_LINK_OPTIONS_PIE}
                                  ${CMAKE_CXX_LINK_OPTIONS_NO_PIE})
  endforeach()
  check_pie_supported()
  # Only the shared libraries the program uses, as Debian's GCC links by
  # default but Clang and some cross compilers (sparc64's on Debian 12) do
  # not: a library linked for nothing, such as libm, is one more to load at
  # every start and, in a package, a needless dependency.
  if(MEAN_REPORT_CAN_LINK_AS_NEEDED)
    list(APPEND MEAN_REPORT_LINK_OPTIONS -Wl,--as-needed)
  endif()
endif()
