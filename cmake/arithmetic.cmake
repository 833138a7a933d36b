# The mean is defined by rounding every partial sum to binary64, and the
# program refuses to compile under settings that would keep sums wider,
# let the compiler reorder them or change the sample's literals. Configure
# compiles the two refusing sources with the flags in use, those of the
# build type or, with a generator of several configurations, of each one,
# so that such a setting stops the build here, with the source's reason,
# rather than halfway through it. Link flags can change the mean too, where
# they bring start-up code that flushes subnormal numbers to zero; no
# source can refuse those, so configure asks the compiler's driver.
#
# 32-bit x86 has the one mend: its compilers default to x87 arithmetic,
# which keeps sums in 80-bit registers, but can round each one to binary64
# with SSE2, which every x86 processor since the Pentium 4 has. The source
# names the mend where x87 arithmetic is in use, and only there: not where
# the compiler merely cannot say how wide sums are (FLT_EVAL_METHOD -1, as
# Clang 15 says under -fassociative-math, -freciprocal-math and
# -funsafe-math-optimizations), which on x86 with SSE2 is no refusal and
# elsewhere a refusal of its own, with no mend. The mend, where it is
# chosen, is used for the whole program and its tests, in every
# configuration, so that they compute alike.

include(${CMAKE_CURRENT_LIST_DIR}/toolchain_checks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/refusals.cmake)

add_library(mean_report_arithmetic INTERFACE)
# The mend is the one that the source's x87 refusal names.
mean_report_x87_mend(mean_report_sse2_arithmetic)
mean_report_refusal(mean_report_x87_refusal x87)
mean_report_refusal(mean_report_unknown_width_refusal unknown-width)

if(mean_report_multi_config)
  set(mean_report_configurations ${CMAKE_CONFIGURATION_TYPES})
else()
  set(mean_report_configurations ${CMAKE_BUILD_TYPE})
endif()

# Sets `link` to the flags that the link adds in `configuration`.
function(mean_report_link_flags link configuration)
  string(TOUPPER "${configuration}" upper)
  separate_arguments(flags UNIX_COMMAND
                     "${CMAKE_CXX_FLAGS_${upper}} ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${upper}}")
  set(${link} ${flags} PARENT_SCOPE)
endfunction()

# Sets `said` to how the compile and link flags of `configuration` are set,
# for a message.
function(mean_report_flags_said said configuration)
  string(TOUPPER "${configuration}" upper)
  set(${said} "the ${configuration} configuration (CMAKE_CXX_FLAGS: '${CMAKE_CXX_FLAGS}', \
CMAKE_CXX_FLAGS_${upper}: '${CMAKE_CXX_FLAGS_${upper}}', CMAKE_EXE_LINKER_FLAGS: \
'${CMAKE_EXE_LINKER_FLAGS}', CMAKE_EXE_LINKER_FLAGS_${upper}: '${CMAKE_EXE_LINKER_FLAGS_${upper}}')"
      PARENT_SCOPE)
endfunction()

# Compiles src/`name`.cpp with try_compile, with the flags in use in
# `configuration` and, after those, `ARGN`; sets `result` as
# mean_report_try_compile does.
function(mean_report_probe_source result name configuration)
  mean_report_try_compile(compiled ${name} ${PROJECT_SOURCE_DIR}/src/${name}.cpp LIBRARY
                          CONFIGURATION "${configuration}" OPTIONS ${ARGN}
                          INCLUDES ${PROJECT_SOURCE_DIR}/src)
  set(${result} ${compiled} PARENT_SCOPE)
  set(mean_report_probe_messages "${mean_report_probe_messages}" PARENT_SCOPE)
endfunction()

# Stops configuring with the reason that src/`name`.cpp gave with the
# flags of `configuration`.
function(mean_report_refused name configuration)
  string(REGEX MATCH "error: [^\n]*" reason "${mean_report_probe_messages}")
  mean_report_flags_said(said "${configuration}")
  message(FATAL_ERROR
    "src/${name}.cpp does not compile with ${CMAKE_CXX_COMPILER} and the flags of ${said}:\n"
    "  ${reason}\nThe compile is in CMakeFiles/mean_report_probes/probes.log.")
endfunction()

# Stops configuring where src/arithmetic_mean.cpp did not compile in
# `configuration`, saying whether the arithmetic is known to be wrong or
# cannot be told.
function(mean_report_arithmetic_refused configuration)
  string(FIND "${mean_report_probe_messages}" "${mean_report_unknown_width_refusal}" position)
  if(NOT position EQUAL -1)
    message(CHECK_FAIL "cannot tell")
  else()
    message(CHECK_FAIL "no")
  endif()
  mean_report_refused(arithmetic_mean "${configuration}")
endfunction()

message(CHECK_START "Checking that the mean is computed in strict binary64 arithmetic")
set(arithmetic_options "")
foreach(configuration IN LISTS mean_report_configurations)
  mean_report_probe_source(strict arithmetic_mean "${configuration}")
  string(FIND "${mean_report_probe_messages}" "${mean_report_x87_refusal}" position)
  if(NOT strict AND NOT position EQUAL -1)
    set(arithmetic_options ${mean_report_sse2_arithmetic})
  elseif(NOT strict)
    mean_report_arithmetic_refused("${configuration}")
  endif()
endforeach()
if(arithmetic_options)
  foreach(configuration IN LISTS mean_report_configurations)
    mean_report_probe_source(strict arithmetic_mean "${configuration}" ${arithmetic_options})
    if(NOT strict)
      mean_report_arithmetic_refused("${configuration}")
    endif()
  endforeach()
  string(JOIN " " said ${arithmetic_options})
  message(CHECK_PASS "with ${said}: the x87 arithmetic that the compiler would use keeps "
                     "sums wider than binary64, so the program computes with SSE2, and needs a "
                     "processor that has it (on x86: a Pentium 4 or later)")
  target_compile_options(mean_report_arithmetic INTERFACE ${arithmetic_options})
else()
  message(CHECK_PASS "yes")
endif()

foreach(configuration IN LISTS mean_report_configurations)
  mean_report_probe_source(literals_exact main "${configuration}" ${arithmetic_options})
  if(NOT literals_exact)
    mean_report_refused(main "${configuration}")
  endif()
endforeach()

# GCC's fast-math start-up code, crtfastmath.o, which Clang links too where
# it finds GCC's, sets the processor to flush subnormal results to zero
# (and, on x86, to take subnormal operands as zero) before main runs: the
# mean of two subnormal numbers would be 0. The driver
# links it for -ffast-math, -Ofast or -funsafe-math-optimizations among the
# link flags, where no compile sees them; so the driver is asked (-###)
# what the link of each configuration would take, and the build refused
# where that has this code. No CMake module asks the driver for its plan
# of a link, so the compiler is run here.
message(CHECK_START "Checking that the link takes no start-up code that changes the arithmetic")
foreach(configuration IN LISTS mean_report_configurations)
  mean_report_link_flags(link_flags "${configuration}")
  mean_report_flags_said(said "${configuration}")
  mean_report_probe(driver_ran start_up "int main() {}\n" ${link_flags} "-###"
                    -o start_up_program${CMAKE_EXECUTABLE_SUFFIX})
  if(NOT mean_report_probe_messages MATCHES "start_up_program")
    message(CHECK_FAIL "unknown")
    message(FATAL_ERROR
      "${CMAKE_CXX_COMPILER} -### with the flags of ${said} did not say how it would link a "
      "program. Its answer is in CMakeFiles/mean_report_probes/probes.log.")
  elseif(mean_report_probe_messages MATCHES "crtfastmath")
    message(CHECK_FAIL "no")
    # The reason stays on one indented line, which CMake prints unwrapped.
    # refusal start-up
    set(reason "crtfastmath.o makes the processor flush subnormal numbers to zero, which changes the mean: link without -ffast-math, -Ofast and -funsafe-math-optimizations.")
    message(FATAL_ERROR
      "The link with ${CMAKE_CXX_COMPILER} and the flags of ${said} would take the "
      "compiler's fast-math start-up code:\n  ${reason}\n"
      "The driver's answer to -### is in CMakeFiles/mean_report_probes/probes.log.")
  endif()
endforeach()
message(CHECK_PASS "yes")
