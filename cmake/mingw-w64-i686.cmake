# 32-bit Windows: cmake -S . -B build-windows32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RATIOBOOKS_MINGW_TRIPLE i686-w64-mingw32)
# Large-address-aware: on 64-bit Windows a 32-bit program then has 4 GB of address space
# instead of 2, room for about twice as many credit records. Nothing in the programs keeps a
# pointer in a signed integer, which is what the flag asks of them.
set(RATIOBOOKS_MINGW_LINK_FLAGS "-Wl,--large-address-aware")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
