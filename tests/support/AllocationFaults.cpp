#include "AllocationFaults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> countdown{0};
std::atomic<std::size_t> counted{0};
std::atomic<bool> fired{false};

void* Allocate(std::size_t size) {
    counted.fetch_add(1, std::memory_order_relaxed);
    std::size_t left = countdown.load(std::memory_order_relaxed);
    if (left != 0) {
        if (left == 1) {
            countdown.store(0);
            fired.store(true);
            throw std::bad_alloc();
        }
        countdown.store(left - 1);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace AllocationFaults {
void FailAt(std::size_t n) {
    fired.store(false);
    counted.store(0);
    countdown.store(n);
}
void Disarm() {
    countdown.store(0);
}
std::size_t Count() {
    return counted.load();
}
void ResetCount() {
    counted.store(0);
}
bool Fired() {
    return fired.load();
}
} // namespace AllocationFaults

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
