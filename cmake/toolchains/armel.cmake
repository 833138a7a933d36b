# Debian armel: 32-bit Arm, soft-float calling convention.
set(MEAN_REPORT_TRIPLET arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(MEAN_REPORT_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
