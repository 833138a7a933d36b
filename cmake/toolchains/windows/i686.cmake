# 32-bit Windows, with MinGW-w64 GCC of the posix thread model (as for
# x86_64.cmake) and msvcrt.dll. The compiler's default x87 arithmetic keeps
# sums wider than binary64, so configure builds with -msse2 -mfpmath=sse
# (see cmake/arithmetic.cmake).
set(MEAN_REPORT_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_CXX_COMPILER ${MEAN_REPORT_TRIPLET}-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
