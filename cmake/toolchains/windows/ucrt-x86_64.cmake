# 64-bit Windows, with MinGW-w64 GCC and the Universal C Runtime of Windows
# 10 and later (Debian 13 on: g++-mingw-w64-ucrt64).
set(MEAN_REPORT_TRIPLET x86_64-w64-mingw32ucrt)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
