// The native .rbk file: a 24-byte header, then one 123-byte record per stored record.

#include "ByteFile.h"
#include "CreditFiles.h"
#include "Messages.h"

#include <cctype>

bool HasNativeSignature(const void* bytes, std::size_t size) {
    static constexpr char kMagic[] = "TallnoxRBK"; // with its terminating zero
    if (size < sizeof kMagic)
        return false;
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < sizeof kMagic; ++i) {
        if (std::tolower(b[i]) != std::tolower(static_cast<unsigned char>(kMagic[i])))
            return false;
    }
    return true;
}

FileOutcome CCreditFiles::SaveNative(const std::string& path) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Write)) {
        prompts_.ShowWarning(PromptOwner::None, Messages::FailedToOpenForWriting(path),
                             Messages::kFileError);
        return FileOutcome::Of(FileResult::CannotOpen, path);
    }
    // The count comes from the store; the store holds no empty record, so it matches.
    store_.header.recordCount = store_.GetCount();
    try {
        file.Write(&store_.header, sizeof store_.header);
        store_.ForEachRecord([&file](const CreditRecord& record) {
            if (IsEmptyRecord(&record))
                return;
            NativeRecord out;
            ToNative(&out, &record);
            file.Write(&out, sizeof out);
        });
        file.FlushBuffer();
    } catch (const FileError& error) {
        // The half-written replacement is thrown away; the old file stays as it was.
        file.Discard();
        prompts_.ShowWarning(PromptOwner::MainWindow, Messages::kErrorWhileWriting,
                             Messages::kFileError);
        FileOutcome outcome = FileOutcome::Of(FileResult::WriteFailed, path);
        outcome.errorNumber = error.ErrorNumber();
        outcome.cause = error.Cause();
        return outcome;
    }
    file.Flush();
    file.Close();
    return FileOutcome::Of(FileResult::Done, path);
}

void CCreditFiles::ReportShortRead() {
    prompts_.ShowWarning(PromptOwner::MainWindow, Messages::kErrorWhileReading,
                         Messages::kFileError);
}

FileOutcome CCreditFiles::LoadNative(const std::string& path) {
    return ReadNative(path, true);
}

FileOutcome CCreditFiles::MergeNative(const std::string& path) {
    return ReadNative(path, false);
}

FileOutcome CCreditFiles::ReadNative(const std::string& path, bool replaceContent) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Read)) {
        prompts_.ShowWarning(PromptOwner::MainWindow, Messages::FailedToOpenForReading(path),
                             Messages::kFileError);
        return FileOutcome::Of(FileResult::CannotOpen, path);
    }
    CAppState& app = store_.App();
    if (replaceContent) {
        store_.Clear();
        app.ResetStats(true);
        app.RefreshInfoView();
    }

    NativeHeader header;
    if (file.Read(&header, sizeof header) < sizeof header) {
        ReportShortRead();
        file.Close();
        return FileOutcome::Of(FileResult::EndedInHeader, path);
    }
    if (!HasNativeSignature(&header, sizeof header)) {
        prompts_.ShowWarning(PromptOwner::MainWindow, Messages::kNotValidRbk, Messages::kFileError);
        file.Close();
        return FileOutcome::Of(FileResult::NotNativeFile, path);
    }

    FileResult result = FileResult::Done;
    NativeRecord in;
    while (file.GetPosition() + sizeof in <= file.GetLength()) {
        if (file.Read(&in, sizeof in) < sizeof in) {
            ReportShortRead();
            result = FileResult::EndedInRecords;
            break;
        }
        if (IsEmptyRecord(&in))
            continue;
        CreditRecord record;
        FromNative(&record, &in);
        bool changed;
        store_.AddOrMerge(record, changed); // duplicates within the file merge silently
    }

    file.Close();
    store_.Recount();
    app.RefreshInfoView();
    return FileOutcome::Of(result, path);
}
