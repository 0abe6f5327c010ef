#pragma once
// Where the store takes its memory from. The standard heap serves by default; the file layer's
// platform code offers one that asks the system for large blocks in one piece (and on Linux for
// huge pages on them, which spares a store of millions of records most of its page faults).

#include <cstddef>
#include <new>
#include <utility>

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

// A standard allocator over an IStoreMemory, for arrays as large as the store that go with it:
// a vector of millions of numbers then gets the store's large blocks (and their huge pages).
template <typename T> class StoreAllocator {
  public:
    using value_type = T;

    explicit StoreAllocator(IStoreMemory& memory) noexcept : memory_(&memory) {}
    template <typename U>
    StoreAllocator(const StoreAllocator<U>& other) noexcept : memory_(&other.Memory()) {}

    // The allocator's members are named as the standard library calls them.
    // NOLINTBEGIN(readability-identifier-naming)
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(memory_->Allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { memory_->Free(block, n * sizeof(T)); }
    // An element made without a value is left as the memory has it (resize does not fill a
    // fresh array with zeros first): every array of this kind is written before it is read,
    // and filling millions of elements only to write them again costs a pass over memory.
    template <typename U> void construct(U* element) noexcept {
        ::new (static_cast<void*>(element)) U;
    }
    template <typename U, typename... Args> void construct(U* element, Args&&... args) {
        ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
    }
    // NOLINTEND(readability-identifier-naming)

    IStoreMemory& Memory() const noexcept { return *memory_; }
    template <typename U> bool operator==(const StoreAllocator<U>& other) const noexcept {
        return memory_ == &other.Memory();
    }

  private:
    IStoreMemory* memory_;
};
