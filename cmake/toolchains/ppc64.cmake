# Debian port ppc64: 64-bit POWER, big-endian.
set(MEAN_REPORT_TRIPLET powerpc64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64)
set(MEAN_REPORT_QEMU qemu-ppc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
