# Cross build for Windows with Debian's mingw-w64 (the posix-threads compilers). Included by the
# per-target toolchain files, which name the target triple first.
if(NOT RATIOBOOKS_MINGW_TRIPLE)
  message(FATAL_ERROR "Use cmake/mingw-w64-x86_64.cmake or cmake/mingw-w64-i686.cmake")
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1) # Windows 7 and later

set(CMAKE_C_COMPILER ${RATIOBOOKS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RATIOBOOKS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RATIOBOOKS_MINGW_TRIPLE}-windres)

# Look for libraries and headers of the target only, programs of the build machine only.
set(CMAKE_FIND_ROOT_PATH /usr/${RATIOBOOKS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime (libgcc, libstdc++, winpthread) linked in, so an .exe runs with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${RATIOBOOKS_MINGW_LINK_FLAGS}")
