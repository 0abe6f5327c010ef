#pragma once
// Reading and writing whole credit files for the one store: the native .rbk file and eMule's
// clients.met (old layout 0x11 with its trusted.met, new layout 0x12). Each operation opens its
// files for the length of the call, reports every failure it handles through the prompts, and
// leaves the errors it does not handle (FileError, std::bad_alloc) to its caller.

#include "CreditStore.h"
#include "UserPrompts.h"

#include <string>

class CCreditFiles {
  public:
    CCreditFiles(CCreditStore& store, IUserPrompts& prompts) : store_(store), prompts_(prompts) {}

    // Native file. Save writes every non-empty record in store order; Load replaces the store's
    // content with the file's records. Merge is Load without emptying the store first.
    bool SaveNative(const std::string& path);
    bool LoadNative(const std::string& path);
    bool MergeNative(const std::string& path);

    // Merges `directory` + `fileName` (directory ends in its separator) into the store, and for
    // the old layout the TIP values of the trusted.met beside it. False when nothing was
    // imported; true when the import ran, also when it stopped early on a short read.
    bool ImportMet(std::string fileName, std::string directory);

    void ExportNewMet(std::string path);
    void ExportOldMet(std::string path);
    void ExportTrusted(std::string path);

    // Whether the last read operation stopped early because its file ended inside a record.
    bool LastReadWasShort() const { return lastReadWasShort_; }

  private:
    bool ReadNative(const std::string& path, bool replaceContent);
    // A file that ends inside what was being read: remembered, and reported once.
    void ReportShortRead();

    CCreditStore& store_;
    IUserPrompts& prompts_;
    bool lastReadWasShort_ = false;
};

// True when the first 11 bytes spell "TallnoxRBK" in any letter case followed by a zero byte.
bool HasNativeSignature(const void* bytes, std::size_t size);
