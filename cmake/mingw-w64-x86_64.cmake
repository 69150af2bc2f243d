# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-threads compilers,
# which std::thread and JUCE's threads need). Every binary links libgcc, libstdc++ and
# winpthread statically, so it imports Windows' own DLLs only.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUORVANE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUORVANE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The libraries the Windows build makes for itself (scripts/windows/third-party.sh) come
# first, then the compiler's own sysroot.
set(QUORVANE_WINDOWS_PREFIX "" CACHE PATH "Where the Windows third-party libraries are installed")
set(CMAKE_FIND_ROOT_PATH ${QUORVANE_WINDOWS_PREFIX} /usr/${QUORVANE_MINGW_TRIPLE})
# Programs (the native juceaide, pkg-config) are the build machine's; libraries and headers
# the target's; packages either (Debian's JUCE config is found through JUCE_DIR).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# pkg-config reads the Windows prefix's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${QUORVANE_WINDOWS_PREFIX}/lib/pkgconfig:${QUORVANE_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The tests run under Wine (ctest, and the tests that start the built programs).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
