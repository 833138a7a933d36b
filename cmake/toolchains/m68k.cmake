# Debian port m68k: Motorola 68k with 68881 arithmetic.
set(MEAN_REPORT_TRIPLET m68k-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR m68k)
set(MEAN_REPORT_QEMU qemu-m68k)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# Its 68881 arithmetic keeps every sum in extended precision, so the mean
# refuses to build here. -msoft-float is no mend: with Debian's C library it
# links, but prints wrong means.
