#pragma once
// The common Open and Save As dialogs (GetOpenFileNameW / GetSaveFileNameW) as the program asks
// for them: its filters, title, flags and initial folder, the main window disabled meanwhile,
// and the dialog placed in the middle of the screen from its real size, kept on screen.

#include "AppDialogs.h"
#include "PeerFolders.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// "description|pattern|description|pattern||" in the form the system takes: zeros for bars.
std::wstring SystemFilter(const std::string& filter);

// The extension the system adds to a name typed without one: "*.rbk" gives "rbk"; nothing for a
// pattern that is no extension ("*.*").
std::wstring SystemDefaultExtension(const std::string& defaultExtension);

// The dialog flags for the system: the program's own (they have the system's values) and those
// this dialog always needs.
DWORD SystemDialogFlags(std::uint32_t programFlags);

// Moves `window`, its size kept, to the middle of `over`, inside the work area `area`
// (CentredTopLeft).
void PlaceCentred(HWND window, const RECT& area, const RECT& over);

// The control id of the list of the peers' folders below the dialog's own controls.
inline constexpr int kFilePlacesId = 0x5201;

class CFileDialogWin32 {
  public:
    // Called with the dialog's window once it is placed; tests read and close it from here.
    using Observer = std::function<void(HWND dialog)>;

    // The chosen file, or nothing when the user cancelled or the dialog failed. `places` are
    // offered in a list below the dialog's controls (the dialog has no places bar); picking
    // one opens that folder.
    static std::optional<ChosenFile> Run(const FileDialogOptions& options, HWND owner,
                                         const Observer& observer = {},
                                         const std::vector<PeerFolder>& places = {});
};
