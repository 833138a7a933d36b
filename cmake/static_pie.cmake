# A static PIE needs no dynamic loader: the kernel maps one file and the
# program relocates itself, which is most of the cost of starting a process
# this small. Address randomisation is kept.

include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_FLAGS "-fPIE")
set(CMAKE_REQUIRED_LINK_OPTIONS "-static-pie")
# Exercise the parts of the C++ runtime that the program links: stdio and
# exception handling.
check_cxx_source_compiles([[
#include <cstdio>
#include <stdexcept>
int main() {
  try { throw std::runtime_error("x"); } catch (const std::exception& e) { std::puts(e.what()); }
}
]] MEAN_REPORT_CAN_LINK_STATIC_PIE)

if(NOT MEAN_REPORT_CAN_LINK_STATIC_PIE)
  message(FATAL_ERROR
    "MEAN_REPORT_STATIC is ON, but ${CMAKE_CXX_COMPILER} cannot link a static PIE "
    "(-static-pie). It needs GCC 8 or Clang 9 or newer and the static C and C++ "
    "libraries (on Debian: libc6-dev and libstdc++-12-dev). Either install those, "
    "or configure with -DMEAN_REPORT_STATIC=OFF for an ordinary dynamic link. "
    "See CMakeFiles/CMakeError.log for the failed link.")
endif()

# The same static-PIE link, with packed relative relocations (DT_RELR): they
# shrink the table the program walks to relocate itself. A static program
# carries its own relocation code, so this adds no requirement on the C
# library it later runs with; that code understands the packed form from
# glibc 2.36 on.
list(APPEND CMAKE_REQUIRED_LINK_OPTIONS "-Wl,-z,pack-relative-relocs")
check_cxx_source_compiles([[
#include <cstdio>
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 36)
#error "this C library cannot relocate a static program with packed relocations"
#endif
int main() { std::puts(""); }
]] MEAN_REPORT_CAN_PACK_RELOCS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

function(mean_report_link_static_pie target)
  target_link_options(${target} PRIVATE -static-pie)
  if(MEAN_REPORT_CAN_PACK_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
