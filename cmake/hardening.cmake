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
# A copy of unknown length into a buffer of known size, which the C
# library checks when fortified, with GCC and Clang alike.
set(mean_report_fortify_probe [[
#include <cstddef>
#include <cstring>
void use(char* buffer);
void probe(const char* text, std::size_t length) { char buffer[64]; std::memcpy(buffer, text, length); use(buffer); }
]])
# What links the canary and fortify probes into programs.
set(mean_report_canary_main [[
void fill(char* buffer) { buffer[0] = 0; }
int main() { return probe(); }
]])
set(mean_report_fortify_main [[
void use(char* buffer) { buffer[0] = 0; }
int main(int, char** argv) { probe(argv[0], 1); }
]])
set(mean_report_unsafe_format_probe [[
#include <cstdio>
int probe(const char* text) { return std::printf(text); }
]])

# Checks that the hardening `OPTIONS` work here and do what they are for,
# and adds them to the program's compile or link if so; says so otherwise.
# An option the toolchain only warns about would leave every compile with
# that warning. One proof is named:
#   CANARY          the canary probe compiles warning-free and calls
#                   __stack_chk_fail, and links into a program
#   FORTIFIED       the fortify probe, optimised, compiles warning-free,
#                   calls the checking __memcpy_chk and links into a
#                   program; the options are then used in the optimised
#                   build types only, where they work
#   UNLIKE negation the frame probe compiles warning-free, into other code
#                   than with the option `negation` that turns them off
#   REJECTS_UNSAFE_FORMAT
#                   the format probe compiles warning-free, and the unsafe
#                   one does not compile
#   LINK_SHOWS pattern
#                   a program links, with fatal warnings, and its headers or
#                   dynamic section, as readelf shows them, or its PE
#                   headers, as objdump shows them, match `pattern`
# The finding is kept in the cache entry `result`, while the toolchain, its
# flags and the proof's probes are those it was found with. On Windows,
# MinGW-w64's runtime before its version 12 has neither __stack_chk_fail nor
# __memcpy_chk; GCC links its libssp, which has them, where the options are
# given to the link too, as they are there.
function(mean_report_harden result)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CANARY;FORTIFIED;REJECTS_UNSAFE_FORMAT"
                        "UNLIKE;LINK_SHOWS" "OPTIONS")
  set(options ${arg_OPTIONS})
  string(JOIN " " said ${options})
  mean_report_forget_if_changed(${result} ${ARGN} "${mean_report_canary_probe}"
                                "${mean_report_canary_main}" "${mean_report_frame_probe}"
                                "${mean_report_format_probe}" "${mean_report_unsafe_format_probe}"
                                "${mean_report_fortify_probe}" "${mean_report_fortify_main}")
  if(NOT DEFINED CACHE{${result}})
    message(CHECK_START "Checking that ${said} takes effect")
    set(effective FALSE)
    if(arg_CANARY)
      mean_report_probe_assembly(compiled code ${result} "${mean_report_canary_probe}" ${options})
      if(compiled AND code MATCHES "__stack_chk_fail")
        mean_report_probe_program(effective headers ${result}_program
                                  "${mean_report_canary_probe}${mean_report_canary_main}"
                                  FLAGS ${options})
      endif()
    elseif(arg_FORTIFIED)
      mean_report_probe_assembly(compiled code ${result} "${mean_report_fortify_probe}" ${options})
      if(compiled AND code MATCHES "__memcpy_chk")
        mean_report_probe_program(effective headers ${result}_program
                                  "${mean_report_fortify_probe}${mean_report_fortify_main}"
                                  FLAGS -O2 ${options})
      endif()
    elseif(DEFINED arg_UNLIKE)
      mean_report_probe_assembly(compiled code ${result} "${mean_report_frame_probe}" ${options})
      mean_report_probe_assembly(compiled_without code_without ${result}_off
                                 "${mean_report_frame_probe}" ${arg_UNLIKE})
      if(compiled AND NOT code STREQUAL code_without)
        set(effective TRUE)
      endif()
    elseif(arg_REJECTS_UNSAFE_FORMAT)
      mean_report_check_compiles(${result}_SAFE "${mean_report_format_probe}" WARNING_FREE
                                 ${options})
      mean_report_check_compiles(${result}_UNSAFE "${mean_report_unsafe_format_probe}" ${options})
      if(${result}_SAFE AND NOT ${result}_UNSAFE)
        set(effective TRUE)
      endif()
    elseif(DEFINED arg_LINK_SHOWS)
      mean_report_probe_program(linked headers ${result} "int main() {}" LINK ${options})
      if(linked AND headers MATCHES "${arg_LINK_SHOWS}")
        set(effective TRUE)
      endif()
    else()
      message(FATAL_ERROR "mean_report_harden(${result}) names no proof")
    endif()
    if(effective)
      message(CHECK_PASS "yes")
    else()
      message(CHECK_FAIL "no")
    endif()
    set(${result} ${effective} CACHE INTERNAL "${said} works and takes effect")
  endif()

  if(NOT ${result})
    message(STATUS "Hardening: ${said} left out; here it does not work or takes no effect")
  elseif(DEFINED arg_LINK_SHOWS)
    target_link_options(mean_report_hardening INTERFACE ${options})
  elseif(arg_FORTIFIED)
    target_compile_options(mean_report_hardening INTERFACE
                           "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${options}>")
    if(WIN32)
      target_link_options(mean_report_hardening INTERFACE
                          "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${options}>")
    endif()
  else()
    target_compile_options(mean_report_hardening INTERFACE ${options})
    if(arg_CANARY AND WIN32)
      target_link_options(mean_report_hardening INTERFACE ${options})
    endif()
  endif()
endfunction()

if(MEAN_REPORT_HARDENING)
  mean_report_harden(MEAN_REPORT_HAS_STACK_PROTECTOR CANARY OPTIONS -fstack-protector-strong)
  mean_report_harden(MEAN_REPORT_HAS_STACK_CLASH_PROTECTION
                     UNLIKE -fno-stack-clash-protection OPTIONS -fstack-clash-protection)
  if(MEAN_REPORT_TARGET_X86)
    mean_report_harden(MEAN_REPORT_HAS_CF_PROTECTION UNLIKE -fcf-protection=none
                       OPTIONS -fcf-protection)
  elseif(MEAN_REPORT_TARGET_ARM64)
    mean_report_harden(MEAN_REPORT_HAS_BRANCH_PROTECTION UNLIKE -mbranch-protection=none
                       OPTIONS -mbranch-protection=standard)
  endif()
  mean_report_harden(MEAN_REPORT_HAS_FORMAT_SECURITY REJECTS_UNSAFE_FORMAT
                     OPTIONS -Wformat -Werror=format-security)
  if(WIN32)
    # A Windows program's counterparts: loaded at a random address (ASLR),
    # above 4 GiB too where it is 64-bit, with its data never executable.
    mean_report_harden(MEAN_REPORT_HAS_DYNAMIC_BASE LINK_SHOWS "DYNAMIC_BASE"
                       OPTIONS -Wl,--dynamicbase)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      mean_report_harden(MEAN_REPORT_HAS_HIGH_ENTROPY_VA LINK_SHOWS "HIGH_ENTROPY_VA"
                         OPTIONS -Wl,--high-entropy-va)
    endif()
    mean_report_harden(MEAN_REPORT_HAS_NX_COMPAT LINK_SHOWS "NX_COMPAT" OPTIONS -Wl,--nxcompat)
  else()
    mean_report_harden(MEAN_REPORT_HAS_RELRO LINK_SHOWS "GNU_RELRO" OPTIONS -Wl,-z,relro)
    mean_report_harden(MEAN_REPORT_HAS_BIND_NOW
                       LINK_SHOWS "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]* NOW" OPTIONS -Wl,-z,now)
  endif()
  # A level chosen in the flags from the environment is kept rather than
  # redefined; otherwise it is Debian's, 2.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    mean_report_harden(MEAN_REPORT_HAS_FORTIFY_SOURCE FORTIFIED
                       OPTIONS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
endif()
