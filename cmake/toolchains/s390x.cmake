# Debian s390x: 64-bit IBM Z, big-endian.
set(MEAN_REPORT_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MEAN_REPORT_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
