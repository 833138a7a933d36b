# Debian port sh4: SuperH SH-4, little-endian, with hardware double precision.
set(MEAN_REPORT_TRIPLET sh4-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR sh4)
set(MEAN_REPORT_QEMU qemu-sh4)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
