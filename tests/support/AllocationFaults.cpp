/*
 * Replaces the global operators new and delete so that a test can make a chosen allocation fail or
 * list the sizes requested. FailAt arms a countdown that Allocate lowers for each matching
 * request, and at zero it throws std::bad_alloc and sets the flag read by Fired. Recording works
 * independently of this through a fixed array.
 */
#include "AllocationFaults.h"

#include <cstdlib>
#include <iterator>
#include <new>

// The tests run on one thread; the state needs no locking.
namespace {
std::size_t countdown = 0;
std::size_t targetSize = 0; // 0: every size counts
bool fired = false;
bool recording = false;
// A plain array, because a growing container would call operator new from inside Allocate. Sizes
// beyond the first 512 are dropped.
std::size_t recorded[512];
std::size_t recordedCount = 0;

void* Allocate(std::size_t size) {
    if (recording && recordedCount < std::size(recorded))
        recorded[recordedCount++] = size;
    // Other sizes do not lower the countdown: after FailAt(2, 64), requests of 64, 32 and 64 bytes
    // fail at the third. The countdown is then 0, so later requests succeed.
    if (countdown != 0 && (targetSize == 0 || size == targetSize) && --countdown == 0) {
        fired = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which operator new must not.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace AllocationFaults {
void FailAt(std::size_t n, std::size_t onlyOfSize) {
    fired = false;
    targetSize = onlyOfSize;
    countdown = n;
}
void Disarm() {
    countdown = 0;
}
bool Fired() {
    return fired;
}
void StartRecording() {
    recordedCount = 0;
    recording = true;
}
std::vector<std::size_t> StopRecording() {
    // Switched off first, since building the result allocates too.
    recording = false;
    return {recorded, recorded + recordedCount};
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
