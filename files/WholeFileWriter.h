#pragma once
// The one way the saves, the exports and the copy of a replaced file write a file whole: opened
// for writing, every byte handed over, failures reported the usual way.

#include "ByteFile.h"
#include "FileOutcome.h"
#include "Messages.h"
#include "UserPrompts.h"

#include <string>

// Opens `path`, lets `writeAll` write every byte, and reports failures. Write errors
// are caught and reported; errors while finishing the file pass to the caller. Either way the
// file that was there before stays intact unless every byte was written.
template <typename WriteAll>
FileOutcome WriteWholeFile(IUserPrompts& prompts, const std::string& path,
                           PromptOwner openFailureOwner, WriteAll&& writeAll) {
    // Made first, so that nothing needs memory once the file is written.
    FileOutcome outcome = FileOutcome::Of(FileResult::Done, path);
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Write)) {
        outcome.result = FileResult::CannotOpen;
        outcome.errorNumber = file.OpenErrorNumber();
        outcome.cause = file.OpenFailureCause();
        prompts.ShowWarning(openFailureOwner, Messages::FailedToOpenForWriting(path, outcome.cause),
                            Messages::kFileError);
        return outcome;
    }
    try {
        writeAll(file);
        file.FlushBuffer();
    } catch (const FileError& error) {
        file.Discard();
        prompts.ShowWarning(PromptOwner::MainWindow, Messages::kErrorWhileWriting,
                            Messages::kFileError);
        outcome.result = FileResult::WriteFailed;
        outcome.errorNumber = error.ErrorNumber();
        outcome.cause = error.Cause();
        return outcome;
    }
    file.Flush();
    file.Close();
    return outcome;
}
