#pragma once
// Bytes into and out of a file through the file layer itself, which takes names of any length
// and, opening, puts back what a killed save left.

#include "ByteFile.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline void SaveThroughLayer(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    CByteFile file;
    ASSERT_TRUE(file.Open(path, CByteFile::Mode::Write)) << file.OpenFailureCause();
    file.Write(bytes.data(), bytes.size());
    file.Close();
}

// Empty when the file cannot be opened.
inline std::vector<std::uint8_t> LoadThroughLayer(const std::string& path) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Read))
        return {};
    std::vector<std::uint8_t> bytes(file.GetLength());
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    file.Close();
    return bytes;
}
