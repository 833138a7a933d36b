# Debian i386: 32-bit x86.
set(MEAN_REPORT_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MEAN_REPORT_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# The compiler's default x87 arithmetic keeps sums wider than binary64, so
# configure builds with -msse2 -mfpmath=sse (see cmake/arithmetic.cmake).
