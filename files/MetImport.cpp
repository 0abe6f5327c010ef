// Import of eMule's clients.met: a version byte (0x11 old layout, 0x12 new layout), a u32
// record count, then the records. An old-layout file takes its TIP values, one u32 per record
// by position, from the trusted.met beside it.

#include "ByteFile.h"
#include "CreditFiles.h"
#include "Messages.h"

namespace {

constexpr u8 kOldLayout = 0x11;
constexpr u8 kNewLayout = 0x12;

// Counts one non-empty record and merges it into the store.
void MergeCounted(CCreditStore& store, CreditStats& stats, const CreditRecord& record) {
    bool changed = false;
    if (store.AddOrMerge(record, changed))
        ++stats.importNew;
    else if (changed)
        ++stats.importUpdated;
}

} // namespace

FileOutcome CCreditFiles::ImportMet(std::string fileName, std::string directory) {
    const std::string importPath = directory + fileName;
    const std::string trustedPath = directory + "trusted.met";

    if (!PathExists(importPath)) {
        prompts_.ShowWarning(PromptOwner::None, Messages::FileNotFound(importPath),
                             Messages::kFileError);
        return FileOutcome::Of(FileResult::NotFound, importPath);
    }
    bool useTrusted = PathExists(trustedPath);

    CByteFile importFile;
    if (!importFile.Open(importPath, CByteFile::Mode::Read)) {
        prompts_.ShowWarning(PromptOwner::None, Messages::FailedToOpenForReading(importPath),
                             Messages::kFileError);
        return FileOutcome::Of(FileResult::CannotOpen, importPath);
    }

    // A file too short for its version byte is no layout at all.
    u8 version = 0;
    const bool haveVersion = importFile.Read(&version, 1) == 1;
    if (!haveVersion || (version != kOldLayout && version != kNewLayout)) {
        prompts_.ShowWarning(PromptOwner::MainWindow, Messages::UnknownFormat(importPath),
                             Messages::kFileError);
        importFile.Close();
        return FileOutcome::Of(FileResult::UnknownFormat, importPath);
    }
    const bool oldLayout = version == kOldLayout;

    const std::string& formatText = oldLayout ? Messages::kOldFormat : Messages::kNewFormat;
    if (!prompts_.AskYesNo(PromptOwner::MainWindow, Question::ImportFormat,
                           formatText + Messages::kImportItQuestion, Messages::kImportCaption)) {
        importFile.Close();
        return FileOutcome::Of(FileResult::Declined, importPath);
    }

    CByteFile trustedFile;
    if (oldLayout && useTrusted) {
        useTrusted = prompts_.AskYesNo(PromptOwner::MainWindow, Question::ImportTrusted,
                                       Messages::kTrustedQuestion, Messages::kImportCaption) &&
                     trustedFile.Open(trustedPath, CByteFile::Mode::Read);
    }
    useTrusted = useTrusted && oldLayout;

    CAppState& app = store_.App();
    CreditStats& stats = app.stats;
    app.ResetStats(false);
    app.RefreshInfoView();

    // A file that ends inside its count must not start the loop with an arbitrary count.
    LeU32 count;
    if (importFile.Read(&count, sizeof count) < sizeof count) {
        ReportShortRead();
        store_.Recount();
        return FileOutcome::Of(FileResult::EndedInCount, importPath);
    }
    stats.importTotal = count;

    FileResult result = FileResult::Done;
    {
        CBusyScope busy(prompts_);
        const std::size_t recordSize = oldLayout ? sizeof(OldMetRecord) : sizeof(NewMetRecord);
        OldMetRecord oldRecord;
        NewMetRecord newRecord;
        void* raw = oldLayout ? static_cast<void*>(&oldRecord) : static_cast<void*>(&newRecord);
        for (std::uint32_t i = 0; i < stats.importTotal; ++i) {
            if (importFile.Read(raw, recordSize) < recordSize) {
                ReportShortRead();
                result = FileResult::EndedInRecords;
                break;
            }
            CreditRecord record;
            if (oldLayout) {
                FromOldMet(&record, &oldRecord);
                // Every record takes the next TIP value, empty or not, to keep the pairing.
                if (useTrusted && trustedFile.GetPosition() + 4 <= trustedFile.GetLength()) {
                    LeU32 tip;
                    if (trustedFile.Read(&tip, sizeof tip) == sizeof tip)
                        record.tip = tip;
                }
                if (IsEmptyRecord(&record)) {
                    ++stats.importEmpty;
                } else {
                    if (record.tip != 0u)
                        ++stats.importWithTip;
                    MergeCounted(store_, stats, record);
                }
            } else if (IsEmptyRecord(&newRecord)) {
                ++stats.importEmpty;
            } else {
                FromNewMet(&record, &newRecord);
                if (HasSui(record.sui))
                    ++stats.importWithSui;
                MergeCounted(store_, stats, record);
            }
            stats.importRead = i + 1;
            app.RefreshInfoView();
        }
        store_.Recount();
    }

    importFile.Close();
    trustedFile.Close();
    return FileOutcome::Of(result, importPath);
}
