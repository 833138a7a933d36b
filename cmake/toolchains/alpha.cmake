# Debian port alpha: 64-bit DEC Alpha.
set(MEAN_REPORT_TRIPLET alpha-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR alpha)
set(MEAN_REPORT_QEMU qemu-alpha)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
