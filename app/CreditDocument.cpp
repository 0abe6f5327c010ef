#include "CreditDocument.h"

#include "CommandIds.h"
#include "FilePaths.h"
#include "StringTable.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr const char* kRbkFilter = "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||";
constexpr const char* kClientsFilter = "eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||";
constexpr const char* kUnsavedQuestion = "Data still not saved\nDo you want to save it ?";
constexpr std::uint32_t kDialogFlags = DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly;

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

FileDialogOptions DialogOptions(bool openDialog, const char* defaultExtension,
                                std::string initialFileName, std::uint32_t flags,
                                const char* filter, unsigned titleId) {
    FileDialogOptions options;
    options.openDialog = openDialog;
    options.title = LoadResString(titleId);
    options.initialFileName = std::move(initialFileName);
    options.defaultExtension = defaultExtension;
    options.filter = filter;
    options.flags = flags;
    options.owner = PromptOwner::MainWindow;
    return options;
}

} // namespace

WorkingPaths MakeWorkingPaths(const std::string& startDirectory) {
    const std::string config = std::string(1, kPathSeparator) + "config";
    WorkingPaths paths;
    paths.startDirectory = startDirectory;
    paths.dataDirectory = startDirectory;
    if (IsDirectory(startDirectory + config))
        paths.dataDirectory += config;
    paths.nativeFilePath = paths.dataDirectory + kPathSeparator + "*.rbk";
    return paths;
}

std::string CurrentDirectory() {
    // The full path, with no fixed-size buffer to outgrow.
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    if (error || current.empty())
        return ".";
    return current.string();
}

// ---------------------------------------------------------------------------------------------

void CDocumentPrompts::ShowWarning(PromptOwner owner, const std::string& text,
                                   const std::string& caption) {
    dialogs_.ShowMessage(owner, text, caption, BoxIcon::Warning);
}

bool CDocumentPrompts::AskYesNo(PromptOwner owner, Question question, const std::string& text,
                                const std::string& caption) {
    return dialogs_.AskYesNo(owner, question, text, caption);
}

// ---------------------------------------------------------------------------------------------

CCreditDocument::CCreditDocument(IAppDialogs& dialogs, const IPeerAwareness& peers)
    : store(appState), prompts(dialogs), files(store, prompts),
      baseTitle(LoadResString(StringId::kMainTitle)), dialogs_(dialogs), peers_(peers) {}

void CCreditDocument::SetupPaths(const std::string& currentDirectory) {
    appState.hasData = false;
    appState.isSaved = false;
    appState.hasFileName = false;
    const WorkingPaths paths = MakeWorkingPaths(currentDirectory);
    startDirectory = paths.startDirectory;
    dataDirectory = paths.dataDirectory;
    nativeFilePath = paths.nativeFilePath;
    savedFilePath.clear();
}

void CCreditDocument::PromptUnsaved() {
    if (appState.isSaved || !appState.hasData)
        return;
    // A cancelled or failed save does not stop the command that asked.
    if (dialogs_.AskYesNo(PromptOwner::MainWindow, Question::SaveChanges, kUnsavedQuestion,
                          baseTitle))
        OnFileSaveAs();
}

void CCreditDocument::SetTitleFor(const std::string& fileName) {
    if (frame_ != nullptr)
        frame_->SetWindowTitle(baseTitle + " - " + fileName);
}

void CCreditDocument::ShowAndActivate() {
    if (frame_ != nullptr)
        frame_->ShowAndActivate();
}

void CCreditDocument::OnFileNew() {
    PromptUnsaved();
    store.Clear();
    appState.isSaved = false;
    appState.hasFileName = false;
    ResetStats(true);
    RefreshInfoView();
    if (frame_ != nullptr)
        frame_->SetWindowTitle(baseTitle);
}

void CCreditDocument::OnFileOpen() {
    PromptUnsaved();
    const auto chosen = dialogs_.ChooseFile(DialogOptions(true, "*.rbk", nativeFilePath,
                                                          kDialogFlags | DialogFlag::kFileMustExist,
                                                          kRbkFilter, StringId::kOpenTitle));
    if (chosen)
        OpenFile(chosen->pathName);
}

void CCreditDocument::OpenFile(const std::string& pathName) {
    nativeFilePath = pathName;
    if (files.LoadNative(nativeFilePath)) {
        appState.hasFileName = true;
        savedFilePath = nativeFilePath;
        SetTitleFor(SplitPath(pathName).name);
    }
    appState.isSaved = false;
}

void CCreditDocument::OnFileSave() {
    // Always the file the title names, whatever path a failed dialog left behind.
    appState.isSaved = files.SaveNative(savedFilePath).Succeeded();
}

void CCreditDocument::OnFileSaveAs() {
    const auto chosen = dialogs_.ChooseFile(DialogOptions(
        false, "*.rbk", nativeFilePath, kDialogFlags, kRbkFilter, StringId::kSaveTitle));
    if (chosen) {
        nativeFilePath = chosen->pathName;
        appState.isSaved = files.SaveNative(nativeFilePath).Succeeded();
        if (appState.isSaved) {
            appState.hasFileName = true;
            savedFilePath = nativeFilePath;
            SetTitleFor(chosen->fileName);
        }
    }
    ShowAndActivate();
}

void CCreditDocument::OnImportDirectory() {}

void CCreditDocument::OnImportFile() {
    const auto chosen = dialogs_.ChooseFile(DialogOptions(
        true, "*.met", startDirectory + kPathSeparator + "*.met",
        kDialogFlags | DialogFlag::kFileMustExist, kClientsFilter, StringId::kImportTitle));
    if (!chosen)
        return;
    // The folder keeps its separator at the end; the import looks for trusted.met there.
    const std::string& pathName = chosen->pathName;
    const std::size_t nameLength = std::min(chosen->fileName.size(), pathName.size());
    const std::string directory = pathName.substr(0, pathName.size() - nameLength);
    files.ImportMet(chosen->fileName, directory);
    appState.isSaved = false;
}

void CCreditDocument::Export(const ExportFormat& format) {
    const auto chosen = dialogs_.ChooseFile(
        DialogOptions(false, "*.met", startDirectory + kPathSeparator + format.fileName,
                      kDialogFlags, format.filter, format.titleId));
    if (chosen)
        WriteExport(format, chosen->pathName);
    ShowAndActivate();
}

FileOutcome CCreditDocument::WriteExport(const ExportFormat& format, const std::string& path) {
    const std::optional<MetLayout> layout = format.peerLayout;
    if (!layout)
        return (files.*format.write)(path);

    // A file that a peer will overwrite or throw away is written only when the user says so.
    const ExportCheck check = CheckExport(peers_, path, *layout);
    if (check.overwritingPeer &&
        !dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ExportOverRunningPeer,
                           PeerMessages::RunningQuestion(*check.overwritingPeer),
                           PeerMessages::kCaption))
        return FileOutcome::Of(FileResult::Declined, path);
    if (check.oldLayoutForAMule &&
        !dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ExportOldLayoutForAMule,
                           PeerMessages::OldLayoutForAMuleQuestion(), PeerMessages::kCaption))
        return FileOutcome::Of(FileResult::Declined, path);

    FileOutcome outcome = (files.*format.write)(path);
    if (outcome.Succeeded()) {
        const std::string report =
            PeerMessages::DropReport(ExportDrops(peers_, store, path, *layout));
        if (!report.empty())
            dialogs_.ShowMessage(PromptOwner::MainWindow, report, PeerMessages::kCaption,
                                 BoxIcon::Information);
    }
    return outcome;
}

void CCreditDocument::OnAppAbout() {
    dialogs_.ShowAbout(PromptOwner::MainWindow);
}

void CCreditDocument::OnAppExit() {
    if (frame_ != nullptr)
        frame_->CloseWindow();
}
