# Toolchain file for a cross build of zim-serial for 64-bit Arm Linux (Debian's
# arm64) on an x86-64 Debian machine:
#
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build-arm64
#   ctest --test-dir build-arm64        # the tests, under user-mode emulation
#   (cd build-arm64 && cpack -G DEB)    # zim-serial_<version>_arm64.deb
#
# It needs the Debian packages g++-aarch64-linux-gnu (the cross compiler, with
# the static C and C++ libraries of the arm64-cross packages), qemu-user-static
# (runs the arm64 test programs) and, with the tests, libgtest-dev:arm64 (after
# `dpkg --add-architecture arm64`; the same version as the amd64 one, since
# both share /usr/include/gtest). scripts/install-deps --arch aarch64 build
# tests installs them.
#
# What follows from the target, in the project's CMake files rather than here:
# the Debian package's architecture (cmake/packaging.cmake), the benchmarks
# left out (they run where they are built), and the VM suite booting arm64
# virtual machines instead of x86-64 ones (tests/vm/).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Test programs and anything else that CMake or CTest runs from the build: the
# tests link GoogleTest dynamically against the cross glibc, which -L points
# the emulator's loader to. The static zim-serial needs no -L but takes it.
find_program(ZIM_QEMU_AARCH64 qemu-aarch64-static)
if(ZIM_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIM_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()

# Libraries and headers: the cross sysroot, then Debian's multiarch folders
# (/usr/lib/aarch64-linux-gnu holds libgtest-dev:arm64). Programs (git, gzip,
# python3) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
