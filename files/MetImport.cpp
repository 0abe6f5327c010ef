// Import of eMule's clients.met: a version byte (0x11 old layout, 0x12 new layout), a u32
// record count, then the records. An old-layout file takes its TIP values, one u32 per record
// by position, from its trusted.met. This file holds the flow: the checks, the questions and the
// loop; the readers and the counting merge are in MetReaders.

#include "ByteFile.h"
#include "CreditFiles.h"
#include "Messages.h"
#include "MetReaders.h"
#include "ReadAhead.h"

#include <optional>

namespace {

// One pass per record: count first, index compared unsigned with it, the counters and the view
// updated after every record, empty ones included.
template <typename Reader>
FileResult ReadRecords(Reader& reader, CImportMerge& merge, CAppState& app,
                       const CCreditStore& store, IMetRecordObserver* observer) {
    CreditStats& stats = app.stats;
    CReadAhead<Reader> ahead(reader, store, stats.importTotal);
    for (std::uint32_t i = 0; i < stats.importTotal; ++i) {
        const CreditRecord* record = nullptr;
        const MetRead read = ahead.Next(record);
        if ((read == MetRead::Record || read == MetRead::Empty) && observer != nullptr)
            observer->Record(*record);
        switch (read) {
        case MetRead::EndOfFile:
            return FileResult::EndedInRecords;
        case MetRead::Finished: // not before the count is reached
            return FileResult::Done;
        case MetRead::Empty:
            merge.TakeEmpty();
            break;
        case MetRead::Record:
            merge.Take(*record);
            break;
        }
        stats.importRead = i + 1;
        app.RefreshInfoView();
    }
    return FileResult::Done;
}

FileOutcome CannotOpen(const CByteFile& file, const std::string& path) {
    FileOutcome outcome = FileOutcome::Of(FileResult::CannotOpen, path);
    outcome.errorNumber = file.OpenErrorNumber();
    outcome.cause = file.OpenFailureCause();
    return outcome;
}

} // namespace

bool IsClientsMetStart(int firstByte) {
    return firstByte == kOldMetVersion || firstByte == kNewMetVersion;
}

FileOutcome CCreditFiles::ImportMet(const std::string& fileName, const std::string& directory) {
    return ImportMetFrom(directory + fileName, directory + "trusted.met");
}

FileOutcome CCreditFiles::ImportMetFrom(const std::string& importPath,
                                        const std::string& trustedPath) {
    if (!PathExists(importPath)) {
        prompts_.ShowWarning(PromptOwner::None, Messages::FileNotFound(importPath),
                             Messages::kFileError);
        return FileOutcome::Of(FileResult::NotFound, importPath);
    }
    const bool trustedExists = !trustedPath.empty() && PathExists(trustedPath);

    CByteFile importFile;
    if (!importFile.Open(importPath, CByteFile::Mode::Read))
        return ReportOpenForReading(importFile, importPath, PromptOwner::None);
    ReportKeptCopyRead(importFile, PromptOwner::None);
    CFileSource source(importFile);
    return ImportOpened(source, importPath, trustedPath, trustedExists);
}

FileOutcome CCreditFiles::ReportOpenForReading(const CByteFile& file, const std::string& path,
                                               PromptOwner owner) {
    FileOutcome outcome = CannotOpen(file, path);
    prompts_.ShowWarning(owner, Messages::FailedToOpenForReading(path, outcome.cause),
                         Messages::kFileError);
    return outcome;
}

void CCreditFiles::ReportKeptCopyRead(const CByteFile& file, PromptOwner owner) {
    if (!file.KeptCopyRead().empty())
        prompts_.ShowWarning(owner, Messages::ReadFromKeptCopy(file.Path(), file.KeptCopyRead()),
                             Messages::kFileError);
}

FileOutcome CCreditFiles::ImportOpened(ICreditSource& source, const std::string& importPath,
                                       const std::string& trustedPath, bool trustedExists) {
    // A file too short for its version byte is no layout at all.
    u8 version = 0;
    const bool haveVersion = source.Read(&version, 1) == 1;
    if (!haveVersion || !IsClientsMetStart(version)) {
        prompts_.ShowWarning(PromptOwner::MainWindow, Messages::UnknownFormat(importPath),
                             Messages::kFileError);
        source.Close();
        return FileOutcome::Of(FileResult::UnknownFormat, importPath);
    }
    const bool oldLayout = version == kOldMetVersion;

    const std::string& formatText = oldLayout ? Messages::kOldFormat : Messages::kNewFormat;
    if (!prompts_.AskYesNo(PromptOwner::MainWindow, Question::ImportFormat,
                           formatText + Messages::kImportItQuestion, Messages::kImportCaption)) {
        source.Close();
        return FileOutcome::Of(FileResult::Declined, importPath);
    }

    FileOutcome outcome = FileOutcome::Of(FileResult::Done, importPath);
    CByteFile trustedFile;
    std::optional<CFileSource> trustedSource;
    if (oldLayout) {
        outcome.trustedPath = trustedPath;
        if (!trustedExists) {
            outcome.trusted = TrustedUse::Absent;
        } else if (!prompts_.AskYesNo(PromptOwner::MainWindow, Question::ImportTrusted,
                                      Messages::kTrustedQuestion, Messages::kImportCaption)) {
            outcome.trusted = TrustedUse::Declined;
        } else if (!trustedFile.Open(trustedPath, CByteFile::Mode::Read)) {
            // Imported without TIP values, but not in silence: an export of trusted.met would
            // write zeros for every one of them.
            outcome.trusted = TrustedUse::CannotOpen;
            outcome.trustedErrorNumber = trustedFile.OpenErrorNumber();
            outcome.trustedCause = trustedFile.OpenFailureCause();
            prompts_.ShowWarning(PromptOwner::MainWindow,
                                 Messages::TrustedNotImported(trustedPath, outcome.trustedCause),
                                 Messages::kFileError);
        } else {
            ReportKeptCopyRead(trustedFile, PromptOwner::MainWindow);
            outcome.trusted = TrustedUse::Read;
            trustedSource.emplace(trustedFile);
        }
    }

    if (observer_ != nullptr)
        observer_->BeginMet(importPath, oldLayout);
    CAppState& app = store_.App();
    CreditStats& stats = app.stats;
    const std::uint64_t loweredBefore = store_.LoweredMerges();
    app.ResetStats(false);
    app.RefreshInfoView();

    // A file that ends inside its count must not start the loop with an arbitrary count.
    LeU32 count;
    if (source.Read(&count, sizeof count) < sizeof count) {
        ReportShortRead();
        store_.Recount();
        outcome.result = FileResult::EndedInCount;
    } else {
        stats.importTotal = count;
        store_.Reserve(
            RecordsThatFit(source, count, oldLayout ? sizeof(OldMetRecord) : sizeof(NewMetRecord)));
        CBusyScope busy(prompts_);
        CImportMerge merge(store_, stats);
        if (oldLayout) {
            CTrustedReader trusted(trustedSource ? &*trustedSource : nullptr);
            COldMetReader reader(source, trusted);
            outcome.result = ReadRecords(reader, merge, app, store_, observer_);
        } else {
            CNewMetReader reader(source);
            outcome.result = ReadRecords(reader, merge, app, store_, observer_);
        }
        if (outcome.result == FileResult::EndedInRecords) {
            outcome.recordsRead = stats.importRead;
            outcome.recordsCounted = stats.importTotal;
            ReportShortRead();
        }
        store_.Recount();
    }

    outcome.lowered = static_cast<std::uint32_t>(store_.LoweredMerges() - loweredBefore);
    source.Close();
    trustedFile.Close();
    return outcome;
}
