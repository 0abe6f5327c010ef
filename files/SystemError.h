#pragma once
// The system's own words for an error number of the file layer, in the user's language. Each
// platform's file layer defines it: strerror on POSIX, FormatMessageW on Windows (where the
// number is a Windows error code).

#include <string>

std::string SystemErrorText(int errorNumber);

// The platform's numbers for what the file layer reports of its own accord (an injected fault,
// a call on a file that is not open), so that such a report reads as the system's would.
namespace SystemErrorNumber {
extern const int kNotOpen;    // EBADF; ERROR_INVALID_HANDLE
extern const int kReadFault;  // EIO; ERROR_READ_FAULT
extern const int kWriteFault; // EIO; ERROR_WRITE_FAULT (also a failed sync, close or rename)
extern const int kDiskFull;   // ENOSPC; ERROR_DISK_FULL
} // namespace SystemErrorNumber
