// The parts of the file layer that every platform shares: the error and the test faults.

#include "ByteFile.h"

#include "SystemError.h"

// ---- FileError ----

FileError::FileError(std::string operation, int errorNumber, std::string path)
    : std::runtime_error(operation + " failed on " + path + ": " + SystemErrorText(errorNumber)),
      operation_(std::move(operation)), errorNumber_(errorNumber), path_(std::move(path)) {}

std::string FileError::Cause() const {
    return SystemErrorText(errorNumber_);
}

FileFaults& FileFaults::Armed() {
    static FileFaults faults;
    return faults;
}

// ---- CByteFile, the parts every platform shares ----

bool CByteFile::RefuseOpen(int errorNumber, std::string cause) {
    openErrorNumber_ = errorNumber;
    openFailureCause_ = cause.empty() && errorNumber != 0 ? SystemErrorText(errorNumber) : cause;
    return false;
}
