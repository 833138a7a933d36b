# The mean is defined by rounding every partial sum to binary64, and the
# program refuses to compile under settings that would keep sums wider,
# let the compiler reorder them or change the sample's literals. Configure
# compiles the two refusing sources once with the flags in use, so that
# such a setting stops the build here, with the source's reason, rather
# than halfway through it.
#
# 32-bit x86 has the one mend: its compilers default to x87 arithmetic,
# which keeps sums in 80-bit registers, but can round each one to binary64
# with SSE2, which every x86 processor since the Pentium 4 has. The source
# names the mend where x87 arithmetic is in use, and only there: not where
# the compiler merely cannot say how wide sums are (FLT_EVAL_METHOD -1, as
# Clang 15 says under -fassociative-math, -freciprocal-math and
# -funsafe-math-optimizations), which on x86 with SSE2 is no refusal and
# elsewhere a refusal of its own, with no mend. The mend, where it is
# chosen, is used for the whole program and its tests, so that they
# compute alike.

include(${CMAKE_CURRENT_LIST_DIR}/toolchain_checks.cmake)

add_library(mean_report_arithmetic INTERFACE)
set(mean_report_sse2_arithmetic -msse2 -mfpmath=sse)

# Compiles src/`name`.cpp with the flags in use and `ARGN`; sets `result`
# as mean_report_probe does.
function(mean_report_probe_source result name)
  file(READ ${PROJECT_SOURCE_DIR}/src/${name}.cpp source)
  mean_report_probe(compiled ${name} "${source}" ${CMAKE_CXX20_STANDARD_COMPILE_OPTION}
                    -I${PROJECT_SOURCE_DIR}/src -fsyntax-only ${ARGN})
  set(${result} ${compiled} PARENT_SCOPE)
  set(mean_report_probe_messages "${mean_report_probe_messages}" PARENT_SCOPE)
endfunction()

# Stops configuring with the reason that src/`name`.cpp gave.
function(mean_report_refused name)
  string(REGEX MATCH "error: [^\n]*" reason "${mean_report_probe_messages}")
  message(FATAL_ERROR
    "src/${name}.cpp does not compile with ${CMAKE_CXX_COMPILER} and the flags in use "
    "(CXXFLAGS: '${CMAKE_CXX_FLAGS}'):\n  ${reason}\nThe compile is in "
    "CMakeFiles/mean_report_probes/probes.log.")
endfunction()

message(CHECK_START "Checking that the mean is computed in strict binary64 arithmetic")
set(arithmetic_options "")
mean_report_probe_source(strict arithmetic_mean)
if(NOT strict AND mean_report_probe_messages MATCHES
                  "the x87 arithmetic in use keeps sums wider: build with -msse2 -mfpmath=sse\\.")
  set(arithmetic_options ${mean_report_sse2_arithmetic})
  mean_report_probe_source(strict arithmetic_mean ${arithmetic_options})
endif()
if(NOT strict AND mean_report_probe_messages MATCHES "\\(FLT_EVAL_METHOD is -1\\)")
  message(CHECK_FAIL "cannot tell")
  mean_report_refused(arithmetic_mean)
elseif(NOT strict)
  message(CHECK_FAIL "no")
  mean_report_refused(arithmetic_mean)
elseif(arithmetic_options)
  string(JOIN " " said ${arithmetic_options})
  message(CHECK_PASS "with ${said}: the x87 arithmetic that the compiler would use keeps "
                     "sums wider than binary64, so the program computes with SSE2, and needs a "
                     "processor that has it (on x86: a Pentium 4 or later)")
  target_compile_options(mean_report_arithmetic INTERFACE ${arithmetic_options})
else()
  message(CHECK_PASS "yes")
endif()

mean_report_probe_source(literals_exact main ${arithmetic_options})
if(NOT literals_exact)
  mean_report_refused(main)
endif()
