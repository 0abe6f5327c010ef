#pragma once
// "Import from file" through the real main window, as the user starts it: the window on screen
// (the offscreen platform), its report refreshed after every record and repainted as it counts.

#include <cstdint>
#include <memory>
#include <string>

class CWindowImport {
  public:
    // Makes the application object (once per process) and shows the main window.
    CWindowImport(int& argc, char** argv, const std::string& startDirectory);
    ~CWindowImport();

    // Empties the store, then imports `directory` + "clients.met" through the menu command and
    // returns the seconds the command took. Throws when a box other than the import question
    // came up.
    double Import(const std::string& directory);

    std::uint32_t StoredRecords() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
