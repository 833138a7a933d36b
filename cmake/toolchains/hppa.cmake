# Debian port hppa: 32-bit PA-RISC, big-endian.
set(MEAN_REPORT_TRIPLET hppa-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR parisc)
set(MEAN_REPORT_QEMU qemu-hppa)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
