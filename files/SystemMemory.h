#pragma once
// The memory for a store of credit records as the system offers it: large blocks in one piece,
// straight from the system (on Linux with huge pages asked for), small ones from the heap.
// Each platform's source file (linux/, win32/) defines it.

#include "StoreMemory.h"

#include <cstddef>

// From this size on a block comes from the system: the size of a huge page on x86 and ARM.
inline constexpr std::size_t kSystemBlockFrom = std::size_t{2} << 20;

// The one instance; it lives as long as the program.
IStoreMemory& SystemStoreMemory();
