#pragma once
// What the system itself costs: the floors every figure is measured against, and the clock.

#include <chrono>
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

// One read of the whole file into freshly allocated memory, then one pass over its bytes.
double ReadFloor(const std::string& path);

// `size` bytes written to a new file in `dir` in one call, forced to disk, then renamed over
// `dir` + `name`: what replacing a file safely costs at the least.
double WriteFloor(const std::string& dir, const std::string& name, std::uint64_t size);
