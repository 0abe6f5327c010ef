// The parts of the file layer that every platform shares: the error and the test faults.

#include "ByteFile.h"

#include <cstring>

// ---- FileError ----

FileError::FileError(std::string operation, int errorNumber, std::string path)
    : std::runtime_error(operation + " failed on " + path + ": " + std::strerror(errorNumber)),
      operation_(std::move(operation)), errorNumber_(errorNumber), path_(std::move(path)) {}

std::string FileError::Cause() const {
    return std::strerror(errorNumber_);
}

FileFaults& FileFaults::Armed() {
    static FileFaults faults;
    return faults;
}
