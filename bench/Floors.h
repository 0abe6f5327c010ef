#pragma once
// What the system itself costs: the floors every measurement is set against, the clock, and
// memory made ready for a measurement as a desktop would have it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

template <typename Work> double Seconds(Work&& work) {
    const double start = Now();
    work();
    return Now() - start;
}

double Median(std::vector<double> values);

// The whole file read as the file layer reads it, a buffer of its size at a time into the same
// buffer, every byte looked at once: what reading the bytes costs at the least.
double ReadFloor(const std::string& path);

// What a floor gets through per second, as shown beside it.
std::string Throughput(std::uint64_t bytes, double seconds);

// `size` bytes written to a new file in `dir` in one call, forced to disk, then renamed over
// `dir` + `name`: what replacing a file safely costs at the least.
double WriteFloor(const std::string& dir, const std::string& name, std::uint64_t size);

// Touches and frees `bytes` of memory, just before a measurement that takes about as much fresh
// memory. This machine's host takes back free memory (free page reporting, a pass two seconds
// after memory is freed), and a process that touches such memory first waits on the host for
// each page: three to four times the work of a 4M import, which flipped the rows that take
// fresh memory from one run to the next. A desktop has no host. Memory just touched is backed;
// a reporting pass during the measurement may still take some of it back.
void BackFreeMemory(std::size_t bytes);
