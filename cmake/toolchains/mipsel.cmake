# Debian mipsel: 32-bit MIPS, little-endian.
set(MEAN_REPORT_TRIPLET mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(MEAN_REPORT_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
