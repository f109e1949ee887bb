# Cross build for 64-bit Arm Linux with Debian's cross compilers (g++-aarch64-linux-gnu),
# its programs run by qemu's user-mode emulator (qemu-user):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and packages of the target only; programs (python3, gzip) of the
# machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the test discovery run the target's programs through this. -L: where a
# dynamic program's loader and libraries are.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(SKEWGEN_QEMU_AARCH64 qemu-aarch64)
  if(SKEWGEN_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SKEWGEN_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
  endif()
endif()
