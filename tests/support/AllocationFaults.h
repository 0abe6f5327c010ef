#pragma once
// Makes the program's operator new fail on demand, so tests can show what survives running out
// of memory. Linked only into test programs.

#include <cstddef>

namespace AllocationFaults {
// The n-th allocation from now on (1 = the next one) throws std::bad_alloc; 0 disarms.
void FailAt(std::size_t n);
void Disarm();
// Allocations counted since the last FailAt or Count reset.
std::size_t Count();
void ResetCount();
bool Fired();
} // namespace AllocationFaults

// Arms the fault for a scope and disarms it on the way out.
struct ScopedAllocationFault {
    explicit ScopedAllocationFault(std::size_t n) { AllocationFaults::FailAt(n); }
    ~ScopedAllocationFault() { AllocationFaults::Disarm(); }
};
