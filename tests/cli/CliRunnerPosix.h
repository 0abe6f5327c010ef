#pragma once
// Running the tool with a chosen standard input and a cap on its memory (POSIX only).

#include "CliRunner.h"

#include <cstddef>
#include <string>
#include <vector>

struct CliInput {
    std::string stdinBytes;      // fed to the tool through a pipe, unless stdinFile is set
    std::string stdinFile;       // this file (or device) as standard input
    std::size_t memoryLimit = 0; // bytes of address space for the tool; 0 for no cap
};

CliResult RunCliWith(const std::vector<std::string>& args, const std::string& workDir,
                     const std::string& scratchDir, const CliInput& input);
