// Large blocks are reserved and committed from the system in one piece. Windows gives large
// pages only to a process holding the privilege to lock memory, which a desktop tool does not
// ask for; one piece each still keeps the heap from fragmenting around a store of millions of
// records and hands the memory back to the system when the store is emptied.

#include "SystemMemory.h"

#include <new>
#include <windows.h>

namespace {

class CWin32Memory final : public IStoreMemory {
  public:
    void* Allocate(std::size_t bytes) override {
        if (bytes < kSystemBlockFrom)
            return IStoreMemory::Heap().Allocate(bytes);
        void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }

    void Free(void* block, std::size_t bytes) noexcept override {
        if (bytes < kSystemBlockFrom) {
            IStoreMemory::Heap().Free(block, bytes);
            return;
        }
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
};

} // namespace

IStoreMemory& SystemStoreMemory() {
    static CWin32Memory memory;
    return memory;
}
