# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-thread
# compiler, which std::thread and GoogleTest need). Everything is linked
# statically so the programs run on a bare Windows or wine without extra DLLs;
# tests run under wine.
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DOV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DOV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DOV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# The 64-bit loader itself: the /usr/bin/wine wrapper warns about a missing
# wine32 on every start.
find_program(DOV_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT DOV_WINE)
  find_program(DOV_WINE NAMES wine64 wine)
endif()
if(DOV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DOV_WINE})
endif()
