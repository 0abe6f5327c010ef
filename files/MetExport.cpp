// Export of the store as eMule files, every record in store order: a new-layout clients.met
// (0x12), an old-layout clients.met (0x11), or a trusted.met (one u32 TIP per record).

#include "ByteFile.h"
#include "CreditFiles.h"
#include "Messages.h"

namespace {

// Opens `path`, lets `writeAll` write header and records, and reports failures. Write errors
// are caught and reported; errors while finishing the file pass to the caller. Either way the
// file that was there before stays intact unless every byte was written.
template <typename WriteAll>
void Export(IUserPrompts& prompts, const std::string& path, PromptOwner openFailureOwner,
            WriteAll&& writeAll) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Write)) {
        prompts.ShowWarning(openFailureOwner, Messages::FailedToOpenForWriting(path),
                            Messages::kFileError);
        return;
    }
    try {
        writeAll(file);
        file.FlushBuffer();
    } catch (const FileError&) {
        file.Discard();
        prompts.ShowWarning(PromptOwner::MainWindow, Messages::kErrorWhileWriting,
                            Messages::kFileError);
        return;
    }
    file.Flush();
    file.Close();
}

template <typename Layout, typename Convert>
void ExportMet(const CCreditStore& store, IUserPrompts& prompts, const std::string& path,
               u8 version, Convert convert) {
    Export(prompts, path, PromptOwner::MainWindow, [&](CByteFile& file) {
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

void CCreditFiles::ExportNewMet(std::string path) {
    ExportMet<NewMetRecord>(store_, prompts_, path, 0x12, ToNewMet);
}

void CCreditFiles::ExportOldMet(std::string path) {
    ExportMet<OldMetRecord>(store_, prompts_, path, 0x11, ToOldMet);
}

void CCreditFiles::ExportTrusted(std::string path) {
    Export(prompts_, path, PromptOwner::None, [&](CByteFile& file) {
        store_.ForEachRecord([&file](const CreditRecord& record) {
            file.Write(&record.tip, sizeof record.tip); // also when it is 0
        });
    });
}
