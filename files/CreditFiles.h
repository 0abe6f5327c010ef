#pragma once
// Reading and writing whole credit files for the one store: the native .rbk file and eMule's
// clients.met (old layout 0x11 with its trusted.met, new layout 0x12). Each operation opens its
// files for the length of the call, reports every failure it handles through the prompts, and
// returns what happened as a FileOutcome. The errors it does not handle (FileError,
// std::bad_alloc) leave it as exceptions, for the front end's command runner.

#include "CreditStore.h"
#include "FileOutcome.h"
#include "UserPrompts.h"

#include <string>
#include <vector>

class CByteFile;
class ICreditSource;

// Sees every record of a clients.met as an import reads it, in file order, empty ones included,
// each as the record it converts to: what a peer loading the same file would see.
class IMetRecordObserver {
  public:
    virtual ~IMetRecordObserver() = default;
    // Once the layout is known and the import goes ahead.
    virtual void BeginMet(const std::string& path, bool oldLayout) = 0;
    virtual void Record(const CreditRecord& record) = 0;
};

class CCreditFiles {
  public:
    CCreditFiles(CCreditStore& store, IUserPrompts& prompts) : store_(store), prompts_(prompts) {}

    // Native file. Save writes every non-empty record in store order; Load replaces the store's
    // content with the file's records. Merge is Load without emptying the store first.
    FileOutcome SaveNative(const std::string& path);
    FileOutcome LoadNative(const std::string& path);
    FileOutcome MergeNative(const std::string& path);
    // The bytes SaveNative writes, in memory. Throws std::bad_alloc without the memory for them.
    std::vector<u8> NativeBytes();

    // Merges `directory` + `fileName` (directory ends in its separator) into the store, and for
    // the old layout the TIP values of the trusted.met beside it. Fails when nothing was
    // imported; succeeds when the import ran, also when it stopped early on a short read.
    FileOutcome ImportMet(const std::string& fileName, const std::string& directory);
    // The same with the trusted.met named apart; an empty `trustedPath` is no trusted.met.
    FileOutcome ImportMetFrom(const std::string& importPath, const std::string& trustedPath);

    // Copies the file at `from` byte for byte to `to` (a new file beside it), to keep what an
    // export is about to replace (Replacement.h). Reports its failures as the exports do.
    FileOutcome KeepCopy(const std::string& from, const std::string& to);

    FileOutcome ExportNewMet(const std::string& path);
    FileOutcome ExportOldMet(const std::string& path);
    FileOutcome ExportTrusted(const std::string& path);

    // One input of a merge whose kind is not known beforehand, each byte read once: a
    // clients.met (imported as ImportMetFrom does) or a native file (merged as MergeNative
    // does), as KindOf (FileKinds.h) decides from its name and first bytes.
    FileOutcome MergeInput(const std::string& path, const std::string& trustedPath);
    // The same for bytes already in memory (standard input); `name` stands for the path.
    FileOutcome MergeInput(const std::vector<u8>& bytes, const std::string& name,
                           const std::string& trustedPath);

    // Shows every clients.met record the imports read to `observer` (none: to no one).
    void ObserveRecords(IMetRecordObserver* observer) { observer_ = observer; }

  private:
    FileOutcome ReadNative(const std::string& path, bool replaceContent);
    FileOutcome ReadNativeOpened(ICreditSource& source, const std::string& path,
                                 bool replaceContent);
    FileOutcome ImportOpened(ICreditSource& source, const std::string& importPath,
                             const std::string& trustedPath, bool trustedExists);
    FileOutcome MergeOpened(ICreditSource& source, const std::string& path,
                            const std::string& trustedPath, bool trustedExists);
    FileOutcome ReportOpenForReading(const CByteFile& file, const std::string& path,
                                     PromptOwner owner);
    // A file opened for reading whose bytes come from the copy an interrupted save kept.
    void ReportKeptCopyRead(const CByteFile& file, PromptOwner owner);
    // A file that ends inside what was being read, reported once.
    void ReportShortRead();

    CCreditStore& store_;
    IUserPrompts& prompts_;
    IMetRecordObserver* observer_ = nullptr;
};

// True when the first 11 bytes spell "TallnoxRBK" in any letter case followed by a zero byte.
bool HasNativeSignature(const void* bytes, std::size_t size);
// True for the version byte of either clients.met layout (-1 stands for no byte at all).
bool IsClientsMetStart(int firstByte);
// False once the first bytes of an input show it is neither a native file nor a clients.met:
// its kind is decided before the rest of it is read.
bool MayStartCreditFile(const void* bytes, std::size_t size);
// True when the name ends in ".rbk", in any letter case.
bool HasNativeExtension(const std::string& path);
