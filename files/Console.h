#pragma once
// What a command-line program needs from the system's console, the same on every platform:
// its arguments in UTF-8, output that reaches the console as UTF-8 byte for byte, and whether
// standard error is a terminal (where a progress line may be shown).

#include <string>
#include <vector>

class CConsoleArguments {
  public:
    // On Windows the arguments are taken again from the wide command line, since main's
    // argv is in the ANSI code page and loses every other character.
    CConsoleArguments(int argc, char** argv);
    int Count() const { return static_cast<int>(pointers_.size()); }
    char** Values() { return pointers_.data(); }

  private:
    std::vector<std::string> values_;
    std::vector<char*> pointers_;
};

// Once at start, before anything is printed. Windows: the console takes UTF-8, and standard
// output and error write their bytes unchanged (no CR before LF), as on POSIX.
void PrepareConsoleOutput();

bool StandardErrorIsTerminal();
