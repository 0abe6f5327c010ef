#pragma once
// Makes operator new fail for allocations of one exact size only. The window program allocates
// all the time, and Qt is not built to survive a failure anywhere; aiming at the size of one of
// the store's own blocks puts the failure inside the store and nowhere else.

#include <cstddef>
#include <vector>

namespace SizedAllocationFaults {
// The n-th allocation of exactly `size` bytes from now on (1 = the next) throws std::bad_alloc.
void FailNthOfSize(std::size_t size, std::size_t n);
void Disarm();
bool Fired();
// Notes the size of every allocation until StopRecording (at most a few hundred).
void StartRecording();
std::vector<std::size_t> StopRecording();
} // namespace SizedAllocationFaults
