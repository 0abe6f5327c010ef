#include "Replacement.h"

#include "ByteFile.h"
#include "CreditFiles.h"
#include "Messages.h"
#include "MetReaders.h"
#include "PeerAwareness.h"

#include <chrono>
#include <cstdio>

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
    ReplaceCheck check;
    check.existing = ExamineExisting(path);
    check.otherKind = !ReplacesWithoutAsking(check.existing, written);
    if (written == FileKind::ClientsMet &&
        (check.existing == ExistingFile::ClientsMet || check.existing == ExistingFile::DamagedMet))
        check.richerClients = CountRicherClients(path, store);
    check.keepsCopy = check.existing != ExistingFile::Nothing &&
                      check.existing != ExistingFile::Empty &&
                      (IsPeerCreditFile(path) || IsPeerTrustedFile(path));
    return check;
}

std::string ReplacedCopyPath(const std::string& path, std::int64_t now) {
    using namespace std::chrono;
    const sys_seconds time{seconds{now}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".replaced-%04d%02u%02u-%02d%02d%02d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    const std::string base = path + stamp;
    std::string copy = base;
    for (unsigned n = 2; PathExists(copy); ++n)
        copy = base + "-" + std::to_string(n);
    return copy;
}

FileOutcome CCreditFiles::KeepCopy(const std::string& from, const std::string& to) {
    CByteFile source;
    if (!source.Open(from, CByteFile::Mode::Read))
        return ReportOpenForReading(source, from, PromptOwner::MainWindow);
    FileOutcome outcome = FileOutcome::Of(FileResult::Done, to);
    CByteFile copy;
    if (!copy.Open(to, CByteFile::Mode::Write)) {
        outcome.result = FileResult::CannotOpen;
        outcome.errorNumber = copy.OpenErrorNumber();
        outcome.cause = copy.OpenFailureCause();
        prompts_.ShowWarning(PromptOwner::MainWindow,
                             Messages::FailedToOpenForWriting(to, outcome.cause),
                             Messages::kFileError);
        return outcome;
    }
    try {
        char buffer[CByteFile::kBufferSize / 4];
        for (std::size_t got = 0; (got = source.Read(buffer, sizeof buffer)) > 0;)
            copy.Write(buffer, got);
        copy.FlushBuffer();
    } catch (const FileError& error) {
        // A failed read of the source leaves the command, as any read does; a failed write is
        // the copy's own report.
        if (error.Path() == from)
            throw;
        copy.Discard();
        prompts_.ShowWarning(PromptOwner::MainWindow, Messages::kErrorWhileWriting,
                             Messages::kFileError);
        outcome.result = FileResult::WriteFailed;
        outcome.errorNumber = error.ErrorNumber();
        outcome.cause = error.Cause();
        return outcome;
    }
    copy.Flush();
    copy.Close();
    source.Close();
    return outcome;
}
