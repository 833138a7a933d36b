# Debian ppc64el: 64-bit POWER, little-endian.
set(MEAN_REPORT_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(MEAN_REPORT_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
