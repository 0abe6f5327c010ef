/*
 * Runs an open or save dialog through the shell interface and turns its answer into a path for the
 * caller. The constructor parses the filter list and default extension once; DoModal packs them
 * into a request with the title, the flags and the peers' folders as they stand at the call. The
 * helpers work on strings alone, except WithDefaultExtension, which also looks at the disk. The
 * stored path changes only when DoModal returns kIdOk.
 */
#include "FileDialog.h"

#include "AppDialogs.h"
#include "ByteFile.h"
#include "CommandIds.h"
#include "PeerFolders.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        // With no separator left, `end` is npos and the count is huge; substr cuts it to the rest
        // of the text. Empty parts are kept, so "a||" gives "a", "", "".
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

std::vector<FileFilter> ParseFilter(const char* filter) {
    std::vector<FileFilter> filters;
    if (filter == nullptr)
        return filters;
    // "Backup|*.rbk||" splits into "Backup", "*.rbk", "", "": one filter is added, then the empty
    // part at index 2 stops the loop. A last description without a pattern is dropped.
    const std::vector<std::string> parts = Split(filter, '|');
    // An empty description ends the list ("||").
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        filters.push_back({parts[i], Split(parts[i + 1], ';')});
    return filters;
}

std::string ExtensionOf(const char* defaultExtension) {
    return defaultExtension != nullptr ? PlainExtension(defaultExtension) : std::string();
}

std::string WithDefaultExtension(const std::string& pathName, const std::string& extension,
                                 bool openDialog) {
    const std::string name = SplitPath(pathName).name;
    if (extension.empty() || name.empty() || name.find('.') != std::string::npos)
        return pathName;
    // A name that exists as typed is the file the user means, in every dialog.
    if (PathExists(pathName))
        return pathName;
    std::string extended = pathName + "." + extension;
    // An open dialog keeps a name that exists in neither form, so the user is told about it.
    if (openDialog && !PathExists(extended))
        return pathName;
    return extended;
}

std::vector<FilePlace> PeerPlaces(const std::vector<PeerFolder>& folders) {
    std::vector<FilePlace> places;
    for (const PeerFolder& found : folders) {
        std::string label = PeerName(found.peer);
        // Numbered labels count too, since they begin with the plain name: after "eMule" and
        // "eMule (2)" the count is 2, and the next becomes "eMule (3)".
        const auto same = std::count_if(places.begin(), places.end(), [&](const FilePlace& p) {
            return p.label.starts_with(label);
        });
        if (same > 0)
            label += " (" + std::to_string(same + 1) + ")";
        places.push_back({label, found.folder});
    }
    return places;
}

AFCFileDialog::AFCFileDialog(IShellDialogs& dialogs, bool openFileDialog,
                             const char* defaultExtension, const std::string& initialFileName,
                             std::uint32_t dialogFlags, const char* filter, QWidget* parent)
    : flags(dialogFlags), dialogs_(dialogs), parent_(parent), openFileDialog_(openFileDialog),
      defaultExtension_(ExtensionOf(defaultExtension)),
      initialFileName_(initialFileName.substr(0, kFileNameBufferSize - 1)),
      filters_(ParseFilter(filter)) {}

int AFCFileDialog::DoModal() {
    // Focus leaves a window that is disabled; it comes back once the dialog is gone.
    const QPointer<QWidget> focus = QApplication::focusWidget();

    // Set only if this call disables the parent, so one that was already disabled stays so. It
    // turns null if the widget is deleted while the dialog runs.
    QPointer<QWidget> disabledParent;
    if (parent_ != nullptr && parent_->isEnabled()) {
        parent_->setEnabled(false);
        disabledParent = parent_;
    }

    FileDialogRequest request;
    request.openDialog = openFileDialog_;
    request.title = title;
    request.initialFileName = initialFileName_;
    request.defaultExtension = defaultExtension_;
    request.filters = filters_;
    request.fileMustExist = (flags & DialogFlag::kFileMustExist) != 0;
    request.pathMustExist = (flags & DialogFlag::kPathMustExist) != 0;
    request.overwritePrompt = (flags & DialogFlag::kOverwritePrompt) != 0;
    request.parent = parent_;
    request.places = PeerPlaces(FindPeerFolders());

    FileDialogAnswer answer;
    try {
        answer = dialogs_.RunFileDialog(request);
    } catch (...) {
        // Without this, an exception would leave the main window disabled.
        if (disabledParent)
            disabledParent->setEnabled(true);
        throw;
    }

    // Enabled before the focus returns, because a disabled widget cannot take it.
    if (disabledParent)
        disabledParent->setEnabled(true);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);

    if (!answer.accepted || answer.pathName.empty())
        return kIdCancel;
    pathName_ = WithDefaultExtension(answer.pathName, defaultExtension_, openFileDialog_);
    return kIdOk;
}
