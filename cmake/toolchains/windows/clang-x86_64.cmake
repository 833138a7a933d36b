# 64-bit Windows, with Clang and LLVM's linker lld, and the C++ library and
# headers of MinGW-w64 GCC for x86_64 (g++-mingw-w64-x86-64, lld and clang;
# Clang 14 of Debian 12 does not find that GCC's C++ headers).
set(MEAN_REPORT_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${MEAN_REPORT_TRIPLET})
# The C++ library of that GCC's posix thread model needs winpthread, which
# GCC links by itself and Clang only with -pthread.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
