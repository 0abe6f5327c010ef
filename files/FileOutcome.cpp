/*
 * Turns a caught FileError, or memory running out, into an outcome that carries the path and any
 * system cause.
 */
#include "FileOutcome.h"

#include "ByteFile.h"

FileOutcome FileOutcome::OfError(const FileError& error) {
    FileOutcome outcome = Of(FileResult::SystemError, error.Path());
    outcome.errorNumber = error.ErrorNumber();
    outcome.cause = error.Cause();
    return outcome;
}

FileOutcome FileOutcome::OutOfMemory(std::string path) {
    return Of(FileResult::OutOfMemory, std::move(path));
}
