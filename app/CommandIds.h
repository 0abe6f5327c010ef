#pragma once
// Command numbers of the menu, the shortcut keys and the logo item, and the file-dialog flags the
// commands pass. The numbers are the program's own resource ids; the prompts of the string table
// are keyed by them.

#include <cstdint>

namespace CommandId {
enum : unsigned {
    kImportDirectory = 132,
    kImportFile = 133,
    kExportNewMet = 134,
    kExportOldMet = 135,
    kExportTrusted = 136,
    kLogo = 131,        // the picture at the right end of the menu bar
    kShowClients = 160, // the clients view; a number of its own, apart from the file commands'
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kFileSaveAs = 57604,
    kAppAbout = 57664,
    kAppExit = 57665,
    kNextPane = 57680, // F6: nothing handles it
    kPrevPane = 57681, // Shift+F6: nothing handles it
};
}

// What a file dialog asks of the chosen name.
namespace DialogFlag {
enum : std::uint32_t {
    kOverwritePrompt = 0x0002, // ask before replacing an existing file
    kHideReadOnly = 0x0004,    // no read-only check box
    kPathMustExist = 0x0800,   // the folder of a typed name must exist
    kFileMustExist = 0x1000,   // the file itself must exist
};
}

// What a modal dialog returns.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
