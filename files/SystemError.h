#pragma once
// The system's own words for an error number of the file layer, in the user's language. Each
// platform's file layer defines it: strerror on POSIX, FormatMessageW on Windows (where the
// number is a Windows error code).

#include <string>

std::string SystemErrorText(int errorNumber);
