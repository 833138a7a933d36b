# Shared part of the Windows toolchain files in this folder: a cross build
# for 64- or 32-bit Windows with Debian's MinGW-w64 compilers, whose
# programs and tests run under Wine. The including file sets:
#   MEAN_REPORT_TRIPLET     the compilers' triplet, e.g. x86_64-w64-mingw32
#   CMAKE_SYSTEM_PROCESSOR  the target processor as Windows names it: AMD64
#                           or x86
# and, for another compiler than the triplet's GCC, CMAKE_CXX_COMPILER.
#
# Needs the Debian packages g++-mingw-w64-<x86-64 or i686, or ucrt64>, and
# wine with wine64 (and wine32:i386 for i686) to run the tests. Wine is
# started explicitly, so no binfmt_misc handler is needed or used; its
# debugging messages, which would land on the programs' standard error,
# are turned off. Wine 10 and later also want XDG_RUNTIME_DIR set, or say
# so on standard error.

set(CMAKE_SYSTEM_NAME Windows)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${MEAN_REPORT_TRIPLET}-g++)
endif()
# The version resource is compiled with binutils' windres, and the
# program's imports and PE header are read with its objdump.
set(CMAKE_RC_COMPILER ${MEAN_REPORT_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${MEAN_REPORT_TRIPLET}-objdump)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)

# Libraries, headers and packages come from the target's tree only, never
# from the build machine's; programs run during the build are the machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${MEAN_REPORT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
