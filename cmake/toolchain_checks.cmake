# Checks that the toolchain really supports an option. One that it accepts
# with a warning counts as unsupported: GCC for alpha or hppa accepts a stack
# protector with "not supported for this target", and GNU ld warns about a
# -z option it ignores.

include(CheckCXXSourceCompiles)

# Links `source` with the given link options. The link runs with fatal
# warnings, which GNU ld applies only to the options after it.
function(mean_report_check_link result source)
  set(CMAKE_REQUIRED_FLAGS "-fPIE")
  set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,--fatal-warnings ${ARGN})
  check_cxx_source_compiles("${source}" ${result})
endfunction()

# Compiles a small program with the given compile options and fails on any
# warning. The compiler's messages are read in the C locale, where a warning
# says "warning:".
function(mean_report_check_compile result)
  string(JOIN " " CMAKE_REQUIRED_FLAGS ${ARGN})
  set(saved_lc_all "$ENV{LC_ALL}")
  set(ENV{LC_ALL} C)
  check_cxx_source_compiles([[
#include <cstdio>
int main(int argc, char** argv)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s", argv[0]);
    return std::puts(line) + argc;
}
]] ${result} FAIL_REGEX "warning:")
  set(ENV{LC_ALL} "${saved_lc_all}")
endfunction()
