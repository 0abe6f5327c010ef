#pragma once
// The one document of a front end: the credit store with its statistics and the three state
// flags, the working paths, and the flows of the file, import and export commands with their
// questions and dialogs. It talks to the user through IAppDialogs only and to its window
// through IDocumentFrame, so every front end runs the same flows.

#include "AppDialogs.h"
#include "CreditCollection.h"
#include "ExportFlow.h"
#include "ExportFormats.h"
#include "FileKinds.h"
#include "FileOutcome.h"
#include "FilePaths.h" // kPathSeparator: paths are joined here by plain concatenation
#include "PeerAwareness.h"
#include "Replacement.h"

#include <optional>
#include <string>
#include <vector>

// What the document asks of the window that shows it.
class IDocumentFrame {
  public:
    virtual ~IDocumentFrame() = default;
    virtual void SetWindowTitle(const std::string& title) = 0;
    // Shown and activated in its current size and position (after Save As and the exports).
    virtual void ShowAndActivate() = 0;
    // Exit: closes the window as its close box does, which asks the document first
    // (QueryClose).
    virtual void RequestClose() = 0;
    // The clients view, made the first time; it follows the collection from then on.
    virtual void ShowClients() = 0;
};

// The folders the file dialogs start from, computed once at start-up.
struct WorkingPaths {
    std::string startDirectory; // the current directory at start-up
    std::string dataDirectory;  // startDirectory, plus "/config" when that folder exists
    std::string nativeFilePath; // dataDirectory + "/*.rbk"
};

// Started in "/", the native pattern is "//*.rbk": nothing is normalised.
WorkingPaths MakeWorkingPaths(const std::string& startDirectory);

// The process's current directory, however long; "." when the system cannot tell.
std::string CurrentDirectory();

// The files library's warnings and questions as the application's boxes, owned as the files
// library says, and its busy indicator as the front end's.
class CDocumentPrompts : public IUserPrompts {
  public:
    explicit CDocumentPrompts(IAppDialogs& dialogs) : dialogs_(dialogs) {}
    void ShowWarning(PromptOwner owner, const std::string& text,
                     const std::string& caption) override;
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override;
    void BeginBusy() override { dialogs_.BeginBusy(); }
    void EndBusy() override { dialogs_.EndBusy(); }

  private:
    IAppDialogs& dialogs_;
};

// The collection (its state, store and file operations, reporting through the dialogs) with
// the flows of the commands on it.
class CCreditDocument : public CPromptedCollection<CDocumentPrompts>, private IExportSteps {
  public:
    // `peers` tells the exports about eMule and aMule (the system's own unless a test sets them).
    explicit CCreditDocument(IAppDialogs& dialogs, const IPeerAwareness& peers = SystemPeers());
    CCreditDocument(const CCreditDocument&) = delete;
    CCreditDocument& operator=(const CCreditDocument&) = delete;

    // The window that shows the document; null while there is none.
    void AttachFrame(IDocumentFrame* frame) { frame_ = frame; }
    IDocumentFrame* Frame() const { return frame_; }
    IAppDialogs& Dialogs() const { return dialogs_; }

    // Start-up: the three flags false and the paths computed from `currentDirectory`.
    void SetupPaths(const std::string& currentDirectory);

    void ResetStats(bool alsoFileCounters) { app.ResetStats(alsoFileCounters); }
    void RefreshInfoView() { app.RefreshInfoView(); }

    // The commands. Run them through RunCommand (CommandTable.h), which checks the enable rule
    // and reports what escapes them.
    void OnFileNew();
    void OnFileOpen();
    // What Open does with the file the user chose; also the file named when the program starts.
    void OpenFile(const std::string& pathName);
    void OnFileSave();
    void OnFileSaveAs();
    void OnImportDirectory(); // always disabled: does nothing
    void OnImportFile();
    void Export(const ExportFormat& format);
    void OnAppAbout();
    void OnShowClients();
    // The clients view's removals, each after a question that says how many: the records with
    // these user hashes, or every record eMule and aMule would drop now. The collection is
    // then unsaved. True when records were removed; nothing happens when none would be.
    bool RemoveClients(const std::vector<UserHash>& chosen);
    bool RemoveDroppedClients();
    const IPeerAwareness& Peers() const { return peers_; }
    void OnAppExit();

    // Before the window closes (Exit, Ctrl+X, Alt+F4, the close box): the unsaved-data question.
    // False keeps the window open: the user chose to save and the save was cancelled or failed.
    // Windows call it through QueryClose (CommandTable.h), which reports what escapes it.
    bool QueryClose();

    // The window caption as the program starts: the caption of the unsaved-data question and
    // the left part of the title "%s - %s".
    const std::string baseTitle;

    std::string startDirectory;
    std::string dataDirectory;
    // Where the Open and Save As dialogs start: the last path chosen in either.
    std::string nativeFilePath;
    // The file that Save writes to: the one last opened or saved successfully, which is the
    // file the window title names. A failed Save As does not change it, nor an Open that could
    // not open its file; an Open that failed after it emptied the store clears it (ForgetFile).
    std::string savedFilePath;

  private:
    // New, Open and closing offer to save data that is not saved. False when the user chose to
    // save and the save did not happen: the caller stops.
    bool PromptUnsaved();
    // The store no longer holds what the named file holds: the title and Save forget it.
    void ForgetFile();
    void SetTitleFor(const std::string& fileName);
    void ShowAndActivate();
    // Asks `question` and, on Yes, removes what `chosen` picks; true when it did.
    template <typename Chosen>
    bool RemoveAfterAsking(std::size_t count, const std::string& question, Chosen&& chosen);
    // An export's steps as the window takes them (RunExport): a question for each reason not
    // to write, the peers' note after the write.
    bool MayWrite(const std::string& path, FileKind kind, const ReplaceCheck& replace,
                  const ExportCheck& peers) override;
    bool Write(const std::string& path, const std::function<FileOutcome()>& write) override;
    void Kept(const std::string& path, const std::string& copy) override;
    void Written(const std::vector<PeerDrops>& drops, const ExportSui& sui) override;
    // Whether the file at `path` may be replaced by one of `kind`: true when it is of that kind
    // (or there is none), else the user's answer.
    bool MayReplaceOtherKind(const ReplaceCheck& check, const std::string& path, FileKind kind,
                             const std::string& caption);

    IAppDialogs& dialogs_;
    const IPeerAwareness& peers_;
    IDocumentFrame* frame_ = nullptr;
};
