# Shared part of the toolchain files in this folder: a cross build with
# Debian's cross compiler for MEAN_REPORT_TRIPLET, whose programs and tests
# run under qemu user emulation. The including file sets:
#   MEAN_REPORT_TRIPLET     the GNU triplet, e.g. aarch64-linux-gnu
#   CMAKE_SYSTEM_PROCESSOR  the target processor, as uname -m names it
#   MEAN_REPORT_QEMU        the qemu-user program for it, e.g. qemu-aarch64
#
# Needs the Debian packages g++-<triplet with dashes> and qemu-user. qemu is
# started explicitly, so no binfmt_misc handler is needed or used.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${MEAN_REPORT_TRIPLET}-g++)

# Debian installs the target's C library and the cross compiler's runtime
# under /usr/<triplet>; qemu finds the target's dynamic loader there too.
# That loader would still read the build machine's /etc/ld.so.cache, which
# lists the target's multiarch libraries where libc6:<arch> is installed:
# a C library from another build of glibc than the loader, and the two
# together crash. LD_LIBRARY_PATH is searched before the cache, so the
# programs take their libraries from the sysroot alone.
set(mean_report_sysroot /usr/${MEAN_REPORT_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${MEAN_REPORT_QEMU} -L ${mean_report_sysroot} -E LD_LIBRARY_PATH=${mean_report_sysroot}/lib)

# Libraries, headers and packages come from the target's tree only, never
# from the build machine's; programs run during the build are the machine's.
set(CMAKE_FIND_ROOT_PATH ${mean_report_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
