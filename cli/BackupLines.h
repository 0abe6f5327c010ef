#pragma once
// What backup and restore print: one line for each folder backed up, and the lines of a restore.
// Lines about a failure go to standard error, with the program's name in front.

#include "CreditBackup.h"

#include <string>

struct PrintedLine {
    bool failure = false; // for standard error
    std::string text;     // without its line end
};

PrintedLine BackupLine(const BackupReport& report);
// The lines of a restore that wrote the clients.met; after a refusal, RestoreFailure.
std::vector<std::string> RestoreLines(const RestoreReport& report);
std::string RestoreFailure(const RestoreReport& report);
