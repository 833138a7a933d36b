# The hardening of Debian's dpkg-buildflags with hardening=+all, for the
# program's own targets: a stack protector and stack clash protection,
# control-flow protection on x86 and branch protection on arm64, fortified
# C library calls, format-string checks, and a fully read-only relocation
# table bound at start (PIE comes from POSITION_INDEPENDENT_CODE). A
# distribution that brings its own flags turns this off; its CXXFLAGS and
# LDFLAGS apply either way, since nothing here touches CMAKE_CXX_FLAGS.

option(MEAN_REPORT_HARDENING "Build mean_report with the hardening of dpkg-buildflags" ON)

include(${CMAKE_CURRENT_LIST_DIR}/toolchain_checks.cmake)

add_library(mean_report_hardening INTERFACE)

# A function that needs a canary: a local array whose address escapes.
set(mean_report_canary_probe [[
void fill(char* buffer);
int probe() { char buffer[64]; fill(buffer); return buffer[0]; }
]])
# A function whose frame is larger than any guard page, with an indirect
# call: the stack clash protection probes its frame, and control-flow and
# branch protection mark its entry and its return.
set(mean_report_frame_probe [[
void fill(char* buffer, int index);
extern void (*volatile hook)();
int probe(int index) { char buffer[100000]; fill(buffer, index); hook(); return buffer[index]; }
]])
set(mean_report_format_probe [[
#include <cstdio>
int probe(const char* text) { return std::printf("%s", text); }
]])
set(mean_report_unsafe_format_probe [[
#include <cstdio>
int probe(const char* text) { return std::printf(text); }
]])

# Sets the cache entry `result` to whether the hardening options after
# `kind` and `argument` work here and do what they are for. By kind:
#   canary          the canary probe compiles warning-free and calls
#                   __stack_chk_fail
#   changes NEGATION
#                   the frame probe compiles warning-free, into other code
#                   than with the option NEGATION that turns them off
#   rejects         the format probe compiles warning-free, and the unsafe
#                   one does not compile
#   link PATTERN    a program links, with fatal warnings, and its headers or
#                   dynamic section, as readelf shows them, match PATTERN
function(mean_report_check_hardening result kind argument)
  if(DEFINED CACHE{${result}})
    return()
  endif()
  set(options ${ARGN})
  string(JOIN " " said ${options})
  message(CHECK_START "Checking that ${said} takes effect")
  set(effective FALSE)
  if(kind STREQUAL "canary")
    mean_report_probe_assembly(compiled code ${result} "${mean_report_canary_probe}" ${options})
    if(compiled AND code MATCHES "__stack_chk_fail")
      set(effective TRUE)
    endif()
  elseif(kind STREQUAL "changes")
    mean_report_probe_assembly(compiled code ${result} "${mean_report_frame_probe}" ${options})
    mean_report_probe_assembly(compiled_without code_without ${result}_off
                               "${mean_report_frame_probe}" ${argument})
    if(compiled AND NOT code STREQUAL code_without)
      set(effective TRUE)
    endif()
  elseif(kind STREQUAL "rejects")
    mean_report_probe_assembly(compiled code ${result} "${mean_report_format_probe}" ${options})
    mean_report_probe_assembly(unsafe_compiled code ${result}_unsafe
                               "${mean_report_unsafe_format_probe}" ${options})
    if(compiled AND NOT unsafe_compiled)
      set(effective TRUE)
    endif()
  elseif(kind STREQUAL "link")
    mean_report_probe_program(linked headers ${result} "int main() {}" ${options})
    if(linked AND headers MATCHES "${argument}")
      set(effective TRUE)
    endif()
  else()
    message(FATAL_ERROR "unknown kind of hardening check: ${kind}")
  endif()
  if(effective)
    message(CHECK_PASS "yes")
  else()
    message(CHECK_FAIL "no")
  endif()
  set(${result} ${effective} CACHE INTERNAL "${said} works and takes effect")
endfunction()

# Adds the options after `kind` and its argument to the program's compile
# or link, if the check of that kind finds that they take effect; says so
# otherwise. An option the toolchain only warns about would leave every
# compile with that warning.
function(mean_report_harden result kind)
  set(options ${ARGN})
  set(argument "")
  if(kind STREQUAL "changes" OR kind STREQUAL "link")
    list(POP_FRONT options argument)
  endif()
  mean_report_check_hardening(${result} ${kind} "${argument}" ${options})
  if(NOT ${result})
    string(JOIN " " said ${options})
    message(STATUS "Hardening: ${said} left out; here it does not work or takes no effect")
  elseif(kind STREQUAL "link")
    target_link_options(mean_report_hardening INTERFACE ${options})
  else()
    target_compile_options(mean_report_hardening INTERFACE ${options})
  endif()
endfunction()

if(MEAN_REPORT_HARDENING)
  mean_report_harden(MEAN_REPORT_HAS_STACK_PROTECTOR canary -fstack-protector-strong)
  mean_report_harden(MEAN_REPORT_HAS_STACK_CLASH_PROTECTION
                     changes -fno-stack-clash-protection -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    mean_report_harden(MEAN_REPORT_HAS_CF_PROTECTION changes -fcf-protection=none -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    mean_report_harden(MEAN_REPORT_HAS_BRANCH_PROTECTION
                       changes -mbranch-protection=none -mbranch-protection=standard)
  endif()
  mean_report_harden(MEAN_REPORT_HAS_FORMAT_SECURITY rejects -Wformat -Werror=format-security)
  mean_report_harden(MEAN_REPORT_HAS_RELRO link "GNU_RELRO" -Wl,-z,relro)
  mean_report_harden(MEAN_REPORT_HAS_BIND_NOW link "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]* NOW"
                     -Wl,-z,now)
  # _FORTIFY_SOURCE works only when optimising, and the C library warns
  # otherwise. A level chosen in the flags from the environment is kept
  # rather than redefined; otherwise it is Debian's, 2.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_options(mean_report_hardening INTERFACE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endif()
