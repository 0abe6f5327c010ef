/*
 * Backs the default store memory with plain operator new and delete.
 */
#include "StoreMemory.h"

#include <new>

namespace {

class CHeapMemory final : public IStoreMemory {
  public:
    void* Allocate(std::size_t bytes) override { return ::operator new(bytes); }
    void Free(void* block, std::size_t) noexcept override { ::operator delete(block); }
};

} // namespace

IStoreMemory& IStoreMemory::Heap() {
    // Built on the first call, so static initialisers can use it.
    static CHeapMemory heap;
    return heap;
}
