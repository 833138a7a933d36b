# Debian mips64el: 64-bit MIPS, little-endian.
set(MEAN_REPORT_TRIPLET mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(MEAN_REPORT_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
