#pragma once
// "Import from file" through the real main window, as the user starts it: the window on screen
// (the offscreen platform), its report refreshed after every record and repainted as it counts.

#include <cstdint>
#include <memory>
#include <string>

class CCreditApp;

class CWindowImport {
  public:
    // Makes the Qt application object, once per process.
    CWindowImport(int& argc, char** argv, const std::string& startDirectory);
    ~CWindowImport();

    // Starts a fresh application with its main window, imports `directory` + "clients.met"
    // through the menu command, and returns the seconds the command took; the application goes
    // again before it returns. So every run starts from a fresh document and leaves nothing
    // behind, as the core import it is set against does. Throws when a box other than the
    // import question and the import's note of lowered credit came up.
    double Import(const std::string& directory);

    // The clients view through the real window: `directory` + "clients.met" is imported as
    // above (not measured), then the view is opened by its menu item until its list has been
    // painted (open), and sorted by the heading of `sortColumn`, descending, until painted again
    // (sort). The list's rows are counted in `rows`.
    struct ClientsView {
        double open = 0;
        double openWithPicture = 0; // ... until the picture of the collection is painted too
        double sort = 0;
        int rows = 0;
    };
    ClientsView OpenClients(const std::string& directory, int sortColumn);

    // What the last import left in the store.
    std::uint32_t StoredRecords() const { return stored_; }

  private:
    // A fresh application with its main window, `directory` + "clients.met" imported through
    // the menu command, which took `seconds`.
    std::unique_ptr<CCreditApp> Imported(const std::string& directory, double& seconds);

    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::string startDirectory_;
    std::uint32_t stored_ = 0;
};
