/*
 * Runs the flows behind the file, import, export and removal commands on one credit store, asking
 * the user through IAppDialogs and steering the window through IDocumentFrame. The flags in app
 * link the flows: hasData and isSaved decide whether the unsaved-data question comes up, and
 * hasFileName goes with savedFilePath, the file that Save writes. New, Open and closing pass
 * through PromptUnsaved first, which may run a whole Save As before they go on. An export hands
 * the document itself to RunExport, whose questions come back to MayWrite. SetupPaths has to run
 * before the dialogs, which start from the paths it fills in.
 */
#include "CreditDocument.h"

#include "ClientTable.h"
#include "CommandIds.h"
#include "Messages.h"
#include "FilePaths.h"
#include "StringTable.h"
#include "SystemMemory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kRbkFilter = "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||";
constexpr const char* kUnsavedQuestion = "Data still not saved\nDo you want to save it ?";
// Shared by the file dialogs here; Open and Import add kFileMustExist, since they read the file
// chosen.
constexpr std::uint32_t kDialogFlags = DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly;
constexpr const char* kSaveAsCaption = "Save As ?";
constexpr const char* kExportCaption = "Export ?";
constexpr const char* kImportNoteCaption = "Import";

std::string OtherKindQuestion(const std::string& path, FileKind kind) {
    return path + "\nis not " + KindName(kind) + ".\nReplace it anyway ?";
}

std::string RicherClientsQuestion(const std::string& path, std::uint32_t clients) {
    return path + "\n" + Messages::HoldsRicherClients(clients) + ".\nReplace it anyway ?";
}

// After an import whose newer records hold smaller totals than the collection had.
std::string LoweredNote(std::uint32_t clients) {
    // Picks singular or plural in both places: 1 gives "1 client now has" and "its", 3 gives "3
    // clients now have" and "their".
    const bool one = clients == 1;
    return std::to_string(clients) + (one ? " client now has" : " clients now have") +
           " less credit: the newer of " + (one ? "its" : "their") +
           " two records holds smaller totals, and the newer one is kept (eMule and aMule "
           "themselves cut a client's totals when it first proves its identity).";
}

bool IsDirectory(const std::string& path) {
    // With an error code passed in, a file system error comes back as false instead of an
    // exception, so an unreadable folder counts as none.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

FileDialogOptions DialogOptions(bool openDialog, const char* defaultExtension,
                                std::string initialFileName, std::uint32_t flags,
                                const char* filter, std::string title) {
    FileDialogOptions options;
    options.openDialog = openDialog;
    options.title = std::move(title);
    options.initialFileName = std::move(initialFileName);
    options.defaultExtension = defaultExtension;
    options.filter = filter;
    options.flags = flags;
    options.owner = PromptOwner::MainWindow;
    return options;
}

} // namespace

WorkingPaths MakeWorkingPaths(const std::string& startDirectory) {
    // The separator becomes a string first, because a single character plus a literal would move a
    // pointer instead of joining text.
    const std::string config = std::string(1, kPathSeparator) + "config";
    WorkingPaths paths;
    paths.startDirectory = startDirectory;
    paths.dataDirectory = startDirectory;
    if (IsDirectory(startDirectory + config))
        paths.dataDirectory += config;
    // A pattern stands here until a file is chosen; OpenFile and OnFileSaveAs then put a real path
    // in its place.
    paths.nativeFilePath = paths.dataDirectory + kPathSeparator + "*.rbk";
    return paths;
}

std::string CurrentDirectory() {
    // The full path, with no fixed-size buffer to outgrow.
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    // The dot still works as a prefix: MakeWorkingPaths turns it into a path relative to the
    // current directory.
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
    : CPromptedCollection(SystemStoreMemory(), dialogs),
      baseTitle(LoadResString(StringId::kMainTitle)), dialogs_(dialogs), peers_(peers) {}

void CCreditDocument::SetupPaths(const std::string& currentDirectory) {
    app.hasData = false;
    app.isSaved = false;
    app.hasFileName = false;
    const WorkingPaths paths = MakeWorkingPaths(currentDirectory);
    startDirectory = paths.startDirectory;
    dataDirectory = paths.dataDirectory;
    nativeFilePath = paths.nativeFilePath;
    // Cleared along with hasFileName, so that the flag and the path agree from the start.
    savedFilePath.clear();
}

// True covers three cases: nothing is unsaved, the user answered No and gives the data up, or the
// user answered Yes and the save succeeded.
bool CCreditDocument::PromptUnsaved() {
    if (app.isSaved || !app.hasData)
        return true;
    if (!dialogs_.AskYesNo(PromptOwner::MainWindow, Question::SaveChanges, kUnsavedQuestion,
                           baseTitle))
        return true;
    // isSaved is false at this point and Save As assigns it only from the result of a write, so
    // the flag alone tells afterwards whether the data was kept.
    OnFileSaveAs();
    // A save that was cancelled or failed stops the command that asked: going on would discard
    // the data the user just chose to keep.
    return app.isSaved;
}

bool CCreditDocument::QueryClose() {
    return PromptUnsaved();
}

// Flag, path and title change together. nativeFilePath stays, so the next dialog still starts at
// the file that failed.
void CCreditDocument::ForgetFile() {
    app.hasFileName = false;
    savedFilePath.clear();
    // The flows also run with no window attached; then just the title is skipped.
    if (frame_ != nullptr)
        frame_->SetWindowTitle(baseTitle);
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
    if (!PromptUnsaved())
        return;
    // Emptied only after PromptUnsaved has returned, since the Save As it may run writes from this
    // same store.
    store.Clear();
    app.isSaved = false;
    app.hasFileName = false;
    ResetStats(true);
    RefreshInfoView();
    if (frame_ != nullptr)
        frame_->SetWindowTitle(baseTitle);
}

void CCreditDocument::OnFileOpen() {
    if (!PromptUnsaved())
        return;
    // An empty result, as after a cancel, leaves the store and the named file as they were.
    const auto chosen = dialogs_.ChooseFile(
        DialogOptions(true, "*.rbk", nativeFilePath, kDialogFlags | DialogFlag::kFileMustExist,
                      kRbkFilter, LoadResString(StringId::kOpenTitle)));
    if (chosen)
        OpenFile(chosen->pathName);
}

void CCreditDocument::OpenFile(const std::string& pathName) {
    // Set before loading, so the next dialog starts at this path even when the load fails.
    nativeFilePath = pathName;
    // Loading empties the store once the file is open. When it then fails, Save must no longer
    // name the previous file: it would replace it with whatever the store holds next.
    FileOutcome loaded;
    try {
        loaded = files.LoadNative(nativeFilePath);
    } catch (...) {
        // The exception may come after the store was emptied, so the old name goes first; the
        // rethrow then leaves the reporting to the caller.
        ForgetFile();
        throw;
    }
    if (loaded) {
        app.hasFileName = true;
        // Save needs the full path, while the title shows only its name part.
        savedFilePath = nativeFilePath;
        SetTitleFor(SplitPath(pathName).name);
    } else if (loaded.result != FileResult::CannotOpen) {
        // CannotOpen is the one failure that leaves the previous file named, because the store has
        // not been emptied then.
        ForgetFile();
    }
    // Holds for every outcome that gets here, a good load included.
    app.isSaved = false;
}

// Asks nothing. A failed write sets isSaved to false, so the data counts as unsaved again.
void CCreditDocument::OnFileSave() {
    // Always the file the title names, whatever path a failed dialog left behind.
    app.isSaved = files.SaveNative(savedFilePath).Succeeded();
}

void CCreditDocument::OnFileSaveAs() {
    auto chosen =
        dialogs_.ChooseFile(DialogOptions(false, "*.rbk", nativeFilePath, kDialogFlags, kRbkFilter,
                                          LoadResString(StringId::kSaveTitle)));
    // No to replacing a file of another kind is as if the dialog was cancelled.
    if (chosen && !MayReplaceOtherKind(CheckReplace(chosen->pathName, FileKind::Native, store),
                                       chosen->pathName, FileKind::Native, kSaveAsCaption))
        chosen.reset();
    if (chosen) {
        // Moves to the chosen path even if the write fails, while savedFilePath follows only on
        // success; after a failure Save still goes to the earlier file.
        nativeFilePath = chosen->pathName;
        app.isSaved = files.SaveNative(nativeFilePath).Succeeded();
        if (app.isSaved) {
            app.hasFileName = true;
            savedFilePath = nativeFilePath;
            SetTitleFor(chosen->fileName);
        }
    }
    // Reached after a cancel or a failed write as well as after a success.
    ShowAndActivate();
}

void CCreditDocument::OnImportDirectory() {}

void CCreditDocument::OnImportFile() {
    const auto chosen = dialogs_.ChooseFile(
        DialogOptions(true, "*.met", startDirectory + kPathSeparator + "*.met",
                      kDialogFlags | DialogFlag::kFileMustExist, kClientsMetFilter,
                      LoadResString(StringId::kImportTitle)));
    if (!chosen)
        return;
    // The folder keeps its separator at the end; the import looks for trusted.met there.
    const std::string& pathName = chosen->pathName;
    // Cuts the name off by length: "/home/u/clients.met" has 19 characters and "clients.met" 11,
    // which leaves the first 8, "/home/u/". The min keeps the unsigned subtraction from wrapping
    // if the name were longer than the path.
    const std::size_t nameLength = std::min(chosen->fileName.size(), pathName.size());
    const std::string directory = pathName.substr(0, pathName.size() - nameLength);
    const FileOutcome outcome = files.ImportMet(chosen->fileName, directory);
    // Set without looking at the outcome, so the data is marked unsaved after a failed import too.
    app.isSaved = false;
    if (outcome.lowered > 0)
        dialogs_.ShowMessage(PromptOwner::MainWindow, LoweredNote(outcome.lowered),
                             kImportNoteCaption, BoxIcon::Warning);
}

void CCreditDocument::Export(const ExportFormat& format) {
    const auto chosen = dialogs_.ChooseFile(
        DialogOptions(false, "*.met", startDirectory + kPathSeparator + format.fileName,
                      kDialogFlags, format.filter, format.title));
    // The document goes in twice, as the collection to write and as the steps to call.
    // IExportSteps is a private base, so this conversion has to be made inside the class.
    if (chosen)
        RunExport(*this, peers_, format, chosen->pathName, *this);
    ShowAndActivate();
}

bool CCreditDocument::MayReplaceOtherKind(const ReplaceCheck& check, const std::string& path,
                                          FileKind kind, const std::string& caption) {
    return !check.otherKind ||
           dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ReplaceOtherKind,
                             OtherKindQuestion(path, kind), caption);
}

// Puts up to five questions in a fixed order and stops at the first No; with no reason to ask it
// returns true at once.
bool CCreditDocument::MayWrite(const std::string& path, FileKind kind, const ReplaceCheck& replace,
                               const ExportCheck& peers) {
    if (!MayReplaceOtherKind(replace, path, kind, kExportCaption))
        return false;
    // A file that a peer will overwrite or throw away is written only when the user says so.
    if (peers.overwritingPeer &&
        !dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ExportOverRunningPeer,
                           PeerMessages::RunningQuestion(*peers.overwritingPeer),
                           PeerMessages::kCaption))
        return false;
    // Tested on its own and not as an else: when both peers are set, both questions are asked.
    if (peers.uncheckedPeer &&
        !dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ExportOverRunningPeer,
                           PeerMessages::UncheckedQuestion(*peers.uncheckedPeer),
                           PeerMessages::kCaption))
        return false;
    if (peers.oldLayoutForAMule &&
        !dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ExportOldLayoutForAMule,
                           PeerMessages::OldLayoutForAMuleQuestion(), PeerMessages::kCaption))
        return false;
    // So is a clients.met that holds credit the collection lacks.
    return replace.richerClients == 0 ||
           dialogs_.AskYesNo(PromptOwner::MainWindow, Question::ReplaceRicherClientsMet,
                             RicherClientsQuestion(path, replace.richerClients), kExportCaption);
}

// The files library has shown its report of a failure; what escapes it goes to the command
// runner.
bool CCreditDocument::Write(const std::string&, const std::function<FileOutcome()>& write) {
    return write().Succeeded();
}

// The window says nothing about the kept copy; RunExport goes on to the write itself.
void CCreditDocument::Kept(const std::string&, const std::string&) {}

void CCreditDocument::Written(const std::vector<PeerDrops>& drops, const ExportSui& sui) {
    // An empty report means there is nothing to tell, and no box opens.
    const std::string report = PeerMessages::ExportNote(drops, sui);
    if (!report.empty())
        dialogs_.ShowMessage(PromptOwner::MainWindow, report, PeerMessages::kCaption,
                             BoxIcon::Information);
}

void CCreditDocument::OnAppAbout() {
    dialogs_.ShowAbout(PromptOwner::MainWindow);
}

void CCreditDocument::OnShowClients() {
    if (frame_ != nullptr)
        frame_->ShowClients();
}

// The window asks QueryClose before it closes, whichever way it is closed.
void CCreditDocument::OnAppExit() {
    if (frame_ != nullptr)
        frame_->RequestClose();
}

// `count` and `chosen` must agree, as the question is worded from the one and the removal follows
// the other. A count of 0 returns before any question, and isSaved changes only after a removal.
template <typename Chosen>
bool CCreditDocument::RemoveAfterAsking(std::size_t count, const std::string& question,
                                        Chosen&& chosen) {
    if (count == 0 || !dialogs_.AskYesNo(PromptOwner::MainWindow, Question::RemoveClients,
                                         question, baseTitle))
        return false;
    store.Remove(chosen);
    app.isSaved = false;
    return true;
}

bool CCreditDocument::RemoveClients(const std::vector<UserHash>& chosen) {
    // Sorting allows the binary search below and brings repeats together for unique. Hashes B, A,
    // B, with both A and B in the store, are thus counted as 2 and not 3.
    std::vector<UserHash> sorted = chosen;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Hashes that are not in the store are left out, so the question does not promise more than
    // will go.
    const auto present = static_cast<std::size_t>(std::count_if(
        sorted.begin(), sorted.end(), [this](const UserHash& h) { return store.Find(h) != nullptr; }));
    return RemoveAfterAsking(present, RemoveClientsQuestion(present),
                             [&sorted](const CreditRecord& r) {
                                 return std::binary_search(sorted.begin(), sorted.end(), r.userHash);
                             });
}

bool CCreditDocument::RemoveDroppedClients() {
    // Read once and used for both the count and the removal. With a second reading, a verdict
    // could change while the question is open, and other records would go than the user agreed to.
    const std::int64_t now = peers_.Now();
    std::size_t dropped = 0;
    store.ForEachRecordUnordered(
        [&](const CreditRecord& r) { dropped += PeersDrop(RecordVerdict(r, now)); });
    return RemoveAfterAsking(dropped, RemoveDroppedQuestion(dropped),
                             [now](const CreditRecord& r) { return PeersDrop(RecordVerdict(r, now)); });
}
