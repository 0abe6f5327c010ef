// Large blocks are mapped from the system, aligned to a huge page, and Linux is asked to back
// them with huge pages: a store of a million records then takes some 70 page faults instead of
// 35000, and its look-ups miss the address translation cache far less often.

#include "SystemMemory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

std::size_t RoundUp(std::size_t bytes) {
    return (bytes + kSystemBlockFrom - 1) / kSystemBlockFrom * kSystemBlockFrom;
}

class CPosixMemory final : public IStoreMemory {
  public:
    void* Allocate(std::size_t bytes) override {
        if (bytes < kSystemBlockFrom)
            return IStoreMemory::Heap().Allocate(bytes);
        const std::size_t size = RoundUp(bytes);
        if (size < bytes || size + kSystemBlockFrom < size)
            throw std::bad_alloc();
        // One huge page more than needed, so that an aligned run of `size` bytes lies inside;
        // what lies outside it is given back at once.
        const std::size_t mapped = size + kSystemBlockFrom;
        void* map =
            ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        // The lead up to the next huge-page boundary, counted from the address, then stepped over
        // as a pointer so the block keeps the mapping's provenance.
        const auto start = reinterpret_cast<std::uintptr_t>(map);
        const std::size_t lead = (kSystemBlockFrom - start % kSystemBlockFrom) % kSystemBlockFrom;
        if (lead > 0)
            ::munmap(map, lead);
        void* block = static_cast<char*>(map) + lead;
        if (const std::size_t tail = mapped - lead - size; tail > 0)
            ::munmap(static_cast<char*>(block) + size, tail);
#ifdef MADV_HUGEPAGE
        ::madvise(block, size, MADV_HUGEPAGE); // a request only: without it, plain pages serve
#endif
        return block;
    }

    void Free(void* block, std::size_t bytes) noexcept override {
        if (bytes < kSystemBlockFrom) {
            IStoreMemory::Heap().Free(block, bytes);
            return;
        }
        ::munmap(block, RoundUp(bytes));
    }
};

} // namespace

IStoreMemory& SystemStoreMemory() {
    static CPosixMemory memory;
    return memory;
}
