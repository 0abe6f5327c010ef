#pragma once
// The ten counters shown in the report: three about the whole store (the file counters), seven
// about the last import.

#include <cstdint>

struct CreditStats {
    std::uint32_t clientCount = 0;
    std::uint32_t clientsWithSui = 0;
    std::uint32_t clientsWithTip = 0;
    std::uint32_t importTotal = 0;
    std::uint32_t importRead = 0;
    std::uint32_t importWithSui = 0;
    std::uint32_t importWithTip = 0;
    std::uint32_t importEmpty = 0;
    std::uint32_t importNew = 0;
    std::uint32_t importUpdated = 0;
};
