#pragma once
// Runs the built command-line tool as a child process and collects what it printed.

#include <string>
#include <vector>

struct CliResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs the tool with `args` in `workDir`, standard output and standard error captured through
// files in `scratchDir`.
CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir,
                 const std::string& scratchDir);

// As RunCli, but with standard error on a pseudo-terminal; `err` is what the terminal showed.
CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& workDir,
                           const std::string& scratchDir);
