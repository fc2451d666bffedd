# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian 12 arm64)
# with Debian's cross compiler and the :arm64 multiarch packages; tests run
# under qemu-user.
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DOV_ARM64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${DOV_ARM64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DOV_ARM64_TRIPLE}-g++)
# The arm64 libraries and headers are Debian's multiarch ones under /usr:
# no find root, only the library architecture.
set(CMAKE_LIBRARY_ARCHITECTURE ${DOV_ARM64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${DOV_ARM64_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
# moc, uic and rcc are the build machine's (qt6-base-dev-tools).
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Without -L: the arm64 C library and loader are the multiarch libc6:arm64,
# which qemu finds in the standard places; the cross toolchain's own copy
# under /usr/aarch64-linux-gnu is older and must not be mixed in.
find_program(DOV_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(DOV_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DOV_QEMU_AARCH64})
endif()
