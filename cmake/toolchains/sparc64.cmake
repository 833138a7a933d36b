# Debian port sparc64: 64-bit SPARC, big-endian.
set(MEAN_REPORT_TRIPLET sparc64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR sparc64)
set(MEAN_REPORT_QEMU qemu-sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
