#pragma once
// Standard input as an input file: it can be read only once and may be a pipe, so it is read
// to its end into memory and the files library reads the bytes from there.

#include "CreditRecord.h"

#include <string>
#include <vector>

// The name it is shown by in messages and on the progress line.
inline constexpr const char* kStandardInputName = "standard input";

// "-", and on POSIX also the names the system gives it (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0), which the file layer would refuse as a pipe.
bool NamesStandardInput(const std::string& path);

// Reads standard input to its end, or only its first bytes when they show it is no credit
// file. False with the system's cause when a read fails; raises std::bad_alloc when the bytes
// do not fit in memory.
bool ReadStandardInput(std::vector<u8>& bytes, std::string& cause);
