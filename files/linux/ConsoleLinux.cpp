/*
 * Copies the program's arguments and checks standard error for a terminal.
 */
#include "Console.h"

#include <unistd.h>

CConsoleArguments::CConsoleArguments(int argc, char** argv) : values_(argv, argv + argc) {
    // Pointers are taken once values_ is full, as growth could invalidate them.
    for (std::string& value : values_)
        pointers_.push_back(value.data());
}

void PrepareConsoleOutput() {}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}
