# Debian port powerpc: 32-bit POWER, big-endian.
set(MEAN_REPORT_TRIPLET powerpc-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc)
set(MEAN_REPORT_QEMU qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
