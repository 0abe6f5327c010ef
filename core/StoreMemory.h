#pragma once
// Where the store takes its memory from. The standard heap serves by default; the file layer's
// platform code offers one that asks the system for large blocks in one piece (and on Linux for
// huge pages on them, which spares a store of millions of records most of its page faults).

#include <cstddef>

class IStoreMemory {
  public:
    virtual ~IStoreMemory() = default;
    // `bytes` of memory, aligned at least as operator new aligns; std::bad_alloc when there is
    // none. The content is undefined.
    virtual void* Allocate(std::size_t bytes) = 0;
    // Gives back a block that Allocate gave, with the size it was asked for.
    virtual void Free(void* block, std::size_t bytes) noexcept = 0;

    // Plain operator new and delete.
    static IStoreMemory& Heap();
};
