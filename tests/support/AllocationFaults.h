#pragma once
// Makes the program's operator new fail on demand, so tests can show what survives running out
// of memory. Linked only into test programs.

#include <cstddef>
#include <vector>

namespace AllocationFaults {
// The n-th allocation from now on (1 = the next) throws std::bad_alloc; 0 disarms. With
// `onlyOfSize`, only allocations of exactly that many bytes count: the window program allocates
// all the time and Qt is not built to survive a failure anywhere, so aiming at the size of one
// of the store's own blocks puts the failure inside the store and nowhere else.
void FailAt(std::size_t n, std::size_t onlyOfSize = 0);
void Disarm();
bool Fired();
// Notes the size of every allocation until StopRecording (at most a few hundred).
void StartRecording();
std::vector<std::size_t> StopRecording();
} // namespace AllocationFaults

// Arms the fault for a scope and disarms it on the way out.
struct ScopedAllocationFault {
    explicit ScopedAllocationFault(std::size_t n) { AllocationFaults::FailAt(n); }
    ~ScopedAllocationFault() { AllocationFaults::Disarm(); }
};
