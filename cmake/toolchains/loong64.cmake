# Debian loong64: 64-bit LoongArch.
set(MEAN_REPORT_TRIPLET loongarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR loongarch64)
set(MEAN_REPORT_QEMU qemu-loongarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
