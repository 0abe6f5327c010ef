// Export of the store as eMule files, every record in store order: a new-layout clients.met
// (0x12), an old-layout clients.met (0x11), or a trusted.met (one u32 TIP per record).

#include "ByteFile.h"
#include "CreditFiles.h"
#include "Messages.h"
#include "PeerAwareness.h"

namespace {

// Opens `path`, lets `writeAll` write header and records, and reports failures. Write errors
// are caught and reported; errors while finishing the file pass to the caller. Either way the
// file that was there before stays intact unless every byte was written.
template <typename WriteAll>
FileOutcome Export(IUserPrompts& prompts, const std::string& path, PromptOwner openFailureOwner,
                   WriteAll&& writeAll) {
    // Made first, so that nothing needs memory once the file is written.
    FileOutcome outcome = FileOutcome::Of(FileResult::Done, path);
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Write)) {
        outcome.result = FileResult::CannotOpen;
        outcome.errorNumber = file.OpenErrorNumber();
        outcome.cause = file.OpenFailureCause();
        prompts.ShowWarning(openFailureOwner, Messages::FailedToOpenForWriting(path, outcome.cause),
                            Messages::kFileError);
        return outcome;
    }
    try {
        writeAll(file);
        file.FlushBuffer();
    } catch (const FileError& error) {
        file.Discard();
        prompts.ShowWarning(PromptOwner::MainWindow, Messages::kErrorWhileWriting,
                            Messages::kFileError);
        outcome.result = FileResult::WriteFailed;
        outcome.errorNumber = error.ErrorNumber();
        outcome.cause = error.Cause();
        return outcome;
    }
    file.Flush();
    file.Close();
    return outcome;
}

template <typename Layout, typename Convert>
FileOutcome ExportMet(const CCreditStore& store, IUserPrompts& prompts, const std::string& path,
                      u8 version, Convert convert) {
    return Export(prompts, path, PromptOwner::MainWindow, [&](CByteFile& file) {
        file.Write(&version, 1);
        const LeU32 count = store.GetCount();
        file.Write(&count, sizeof count);
        store.ForEachRecord([&](const CreditRecord& record) {
            Layout out;
            convert(&out, &record);
            file.Write(&out, sizeof out);
        });
    });
}

} // namespace

FileOutcome CCreditFiles::ExportNewMet(std::string path) {
    // A SUI size above 80 would make aMule throw the whole file away and eMule overrun its key
    // buffer, so such a record goes without its SUI; the collection keeps it as read.
    return ExportMet<NewMetRecord>(
        store_, prompts_, path, 0x12, [](NewMetRecord* out, const CreditRecord* record) {
            if (PeersTakeSui(*record)) {
                ToNewMet(out, record);
                return;
            }
            const CreditRecord exported = AsExported(*record, MetLayout::New);
            ToNewMet(out, &exported);
        });
}

FileOutcome CCreditFiles::ExportOldMet(std::string path) {
    return ExportMet<OldMetRecord>(store_, prompts_, path, 0x11, ToOldMet);
}

FileOutcome CCreditFiles::ExportTrusted(std::string path) {
    return Export(prompts_, path, PromptOwner::None, [&](CByteFile& file) {
        store_.ForEachRecord([&file](const CreditRecord& record) {
            file.Write(&record.tip, sizeof record.tip); // also when it is 0
        });
    });
}
