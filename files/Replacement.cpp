#include "Replacement.h"

#include "ByteFile.h"
#include "CreditFiles.h"
#include "MetReaders.h"
#include "PeerAwareness.h"
#include "UtcTime.h"
#include "WholeFileWriter.h"

namespace {

// Counts the records `reader` gives that the store lacks or holds less credit for.
template <typename Reader>
std::uint32_t CountRicher(Reader& reader, std::uint32_t count, const CCreditStore& store) {
    std::uint32_t richer = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        CreditRecord record;
        const MetRead read = reader.Next(record);
        if (read == MetRead::EndOfFile)
            break;
        if (read == MetRead::Empty)
            continue;
        const CreditRecord* stored = store.Find(record.userHash);
        if (stored == nullptr || UploadedTotal(record) > UploadedTotal(*stored) ||
            DownloadedTotal(record) > DownloadedTotal(*stored))
            ++richer;
    }
    return richer;
}

} // namespace

std::uint32_t CountRicherClients(const std::string& path, const CCreditStore& store) {
    try {
        CByteFile file;
        if (!file.Open(path, CByteFile::Mode::Read))
            return 0;
        CFileSource source(file);
        u8 version = 0;
        LeU32 count;
        if (source.Read(&version, 1) < 1 || !IsClientsMetStart(version) ||
            source.Read(&count, sizeof count) < sizeof count)
            return 0;
        if (version == kOldMetVersion) {
            CTrustedReader noTips(nullptr);
            COldMetReader reader(source, noTips);
            return CountRicher(reader, count, store);
        }
        CNewMetReader reader(source);
        return CountRicher(reader, count, store);
    } catch (const FileError&) {
        return 0; // as far as it could be read: the write will meet the same failure
    }
}

ReplaceCheck CheckReplace(const std::string& path, FileKind written, const CCreditStore& store) {
    // The file the write replaces, by its own name: a link named out.rbk or notes may lead to a
    // peer's clients.met.
    const std::string replaced = WrittenPath(path);
    ReplaceCheck check;
    check.existing = ExamineExisting(replaced);
    check.otherKind = !ReplacesWithoutAsking(check.existing, written);
    if (written == FileKind::ClientsMet &&
        (check.existing == ExistingFile::ClientsMet || check.existing == ExistingFile::DamagedMet))
        check.richerClients = CountRicherClients(replaced, store);
    check.keepsCopy = check.existing != ExistingFile::Nothing &&
                      check.existing != ExistingFile::Empty && IsPeerFile(replaced);
    return check;
}

std::string ReplacedCopyPath(const std::string& path, std::int64_t now) {
    // Beside the file itself, where the user restoring it looks, not beside a link to it.
    const std::string base =
        WrittenPath(path) + ".replaced-" + UtcStampOf(static_cast<std::uint32_t>(now));
    std::string copy = base;
    for (unsigned n = 2; PathExists(copy); ++n)
        copy = base + "-" + std::to_string(n);
    return copy;
}

FileOutcome CCreditFiles::KeepCopy(const std::string& from, const std::string& to) {
    CByteFile source;
    if (!source.Open(from, CByteFile::Mode::Read))
        return ReportOpenForReading(source, from, PromptOwner::MainWindow);
    // A failed read of the source leaves the command, as any failed read does: it is carried past
    // the writer, which would report it as a failed write.
    struct ReadFailure {
        FileError error;
    };
    try {
        FileOutcome outcome =
            WriteWholeFile(prompts_, to, PromptOwner::MainWindow, [&source](CByteFile& copy) {
                char buffer[CByteFile::kBufferSize / 4];
                for (;;) {
                    std::size_t got = 0;
                    try {
                        got = source.Read(buffer, sizeof buffer);
                    } catch (const FileError& error) {
                        throw ReadFailure{error};
                    }
                    if (got == 0)
                        return;
                    copy.Write(buffer, got);
                }
            });
        source.Close();
        return outcome;
    } catch (const ReadFailure& failure) {
        throw failure.error;
    }
}
