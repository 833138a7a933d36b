# 64-bit Windows, with MinGW-w64 GCC and Microsoft's older C runtime,
# msvcrt.dll, which every Windows has. Debian's compiler of the posix
# thread model: the C++ library of the win32 one lacks std::mutex before
# GCC 13, and the tests need it.
set(MEAN_REPORT_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER ${MEAN_REPORT_TRIPLET}-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
