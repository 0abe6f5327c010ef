/*
 * Exercises the system-backed store memory on its own and underneath a credit store. The direct
 * tests allocate blocks around the kSystemBlockFrom threshold, write to them and, on Linux, look
 * up the kernel's flags for the mapping that holds one. The last test feeds the same records to a
 * store on this memory and to one built without it, then compares the two walks byte for byte.
 */
#include "SystemMemory.h"

#include "CreditStore.h"
#include "TestRecords.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(SystemMemoryTest, BlocksOfEverySizeAreWritableAndLargeOnesComeWhole) {
    IStoreMemory& memory = SystemStoreMemory();
    // The sizes straddle the threshold: one byte below it, exactly on it, and three times it plus
    // 5, which is not a multiple of it.
    for (std::size_t bytes :
         {std::size_t{1280}, kSystemBlockFrom - 1, kSystemBlockFrom, kSystemBlockFrom * 3 + 5}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(memory.Allocate(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
#ifndef _WIN32
        if (bytes >= kSystemBlockFrom) { // aligned so that Linux can back it with huge pages
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kSystemBlockFrom, 0u);
        }
#endif
        std::memset(block, 0x5A, bytes);
        EXPECT_EQ(block[0], 0x5A);
        EXPECT_EQ(block[bytes - 1], 0x5A);
        memory.Free(block, bytes);
    }
}

#ifdef __linux__
// The flags Linux keeps for the mapping that holds `address` (the VmFlags line of
// /proc/self/smaps), or empty.
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        // Only a mapping's header line parses as hex, dash, hex, as in 7f00-7f80. Field lines fail
        // here and leave inside as it was, so the flags line still belongs to the last header
        // read. The end address is exclusive.
        if (range >> std::hex >> start >> dash >> end && dash == '-')
            inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}

TEST(SystemMemoryTest, LinuxIsAskedForHugePagesOnLargeBlocks) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    IStoreMemory& memory = SystemStoreMemory();
    const std::size_t bytes = 2 * kSystemBlockFrom;
    void* block = memory.Allocate(bytes);
    // Read while the block is still allocated, since freeing it may remove the mapping.
    const std::string flags = MappingFlags(block);
    memory.Free(block, bytes);
    // The spaces make hg match as a whole word; the helper appends one so that a last flag matches
    // too. An empty result fails here.
    EXPECT_NE(flags.find(" hg "), std::string::npos) << "flags:" << flags;
}
#endif

TEST(SystemMemoryTest, AStoreInTheSystemsMemoryKeepsItsOrderAcrossLargeBlocks) {
    CAppState app;
    CCreditStore store(app, SystemStoreMemory());
    CAppState heapApp;
    CCreditStore onHeap(heapApp);
    // The extra 3 keep the count from ending exactly on a multiple of the large block size.
    const std::uint32_t n = CCreditMap::kSmallNodes + 2 * CCreditMap::kLargeBlockNodes + 3;
    store.Reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const CreditRecord r = MakeRecord({.hash = HashFor(i), .uploaded = i + 1, .tip = i});
        bool changed;
        ASSERT_TRUE(store.AddOrMerge(r, changed));
        onHeap.AddOrMerge(r, changed);
    }
    std::vector<std::vector<u8>> a, b;
    store.ForEachRecord([&](const CreditRecord& r) { a.push_back(BytesOf(r)); });
    onHeap.ForEachRecord([&](const CreditRecord& r) { b.push_back(BytesOf(r)); });
    EXPECT_EQ(a, b);
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0u);
    bool changed;
    // Hash 1 was in the store before Clear, and the emptied store must accept it again.
    EXPECT_TRUE(store.AddOrMerge(MakeRecord({.hash = HashFor(1), .uploaded = 1}), changed));
}

} // namespace
