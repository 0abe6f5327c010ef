// The native .rbk file: a 24-byte header, then one 123-byte record per stored record.

#include "ByteFile.h"
#include "CreditFiles.h"
#include "CreditSource.h"
#include "FileKinds.h"
#include "Messages.h"
#include "ReadAhead.h"
#include "WholeFileWriter.h"

#include <cctype>
#include <limits>
#include <utility>

namespace {

// The records of a native file after its header, while a whole one remains (the file's length
// is asked again before every record); a rest shorter than a record is never read.
class CNativeReader {
  public:
    explicit CNativeReader(ICreditSource& source) : source_(source) {}
    MetRead Next(CreditRecord& record) {
        if (source_.GetPosition() + sizeof raw_ > source_.GetLength())
            return MetRead::Finished;
        if (source_.Read(&raw_, sizeof raw_) < sizeof raw_)
            return MetRead::EndOfFile;
        if (IsEmptyRecord(&raw_))
            return MetRead::Empty;
        FromNative(&record, &raw_);
        return MetRead::Record;
    }

  private:
    ICreditSource& source_;
    NativeRecord raw_;
};

} // namespace

namespace {

constexpr char kMagic[] = "TallnoxRBK"; // with its terminating zero

// Whether the first `size` bytes (at most the magic's) spell the start of the magic.
bool StartsLikeMagic(const unsigned char* b, std::size_t size) {
    for (std::size_t i = 0; i < size && i < sizeof kMagic; ++i) {
        if (std::tolower(b[i]) != std::tolower(static_cast<unsigned char>(kMagic[i])))
            return false;
    }
    return true;
}

} // namespace

bool HasNativeSignature(const void* bytes, std::size_t size) {
    return size >= sizeof kMagic && StartsLikeMagic(static_cast<const unsigned char*>(bytes), size);
}

bool MayStartCreditFile(const void* bytes, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    return size == 0 || IsClientsMetStart(b[0]) || StartsLikeMagic(b, size);
}

bool HasNativeExtension(const std::string& path) {
    static constexpr char kExtension[] = ".rbk";
    constexpr std::size_t kLength = sizeof kExtension - 1;
    if (path.size() < kLength)
        return false;
    for (std::size_t i = 0; i < kLength; ++i) {
        const auto c = static_cast<unsigned char>(path[path.size() - kLength + i]);
        if (std::tolower(c) != kExtension[i])
            return false;
    }
    return true;
}

namespace {

// The header and every non-empty record in store order, to `out` (anything with
// Write(const void*, std::size_t)).
template <typename Out> void WriteNative(CCreditStore& store, Out& out) {
    // The count comes from the store; the store holds no empty record, so it matches.
    store.header.recordCount = store.GetCount();
    out.Write(&store.header, sizeof store.header);
    store.ForEachRecord([&out](const CreditRecord& record) {
        if (IsEmptyRecord(&record))
            return;
        NativeRecord native;
        ToNative(&native, &record);
        out.Write(&native, sizeof native);
    });
}

} // namespace

FileOutcome CCreditFiles::SaveNative(const std::string& path) {
    return WriteWholeFile(prompts_, path, PromptOwner::None,
                          [this](CByteFile& file) { WriteNative(store_, file); });
}

std::vector<u8> CCreditFiles::NativeBytes() {
    struct CBytes {
        std::vector<u8> bytes;
        void Write(const void* from, std::size_t size) {
            const auto* b = static_cast<const u8*>(from);
            bytes.insert(bytes.end(), b, b + size);
        }
    } out;
    out.bytes.reserve(sizeof(NativeHeader) + sizeof(NativeRecord) * std::size_t{store_.GetCount()});
    WriteNative(store_, out);
    return std::move(out.bytes);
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
    if (!file.Open(path, CByteFile::Mode::Read))
        return ReportOpenForReading(file, path, PromptOwner::MainWindow);
    ReportKeptCopyRead(file, PromptOwner::MainWindow);
    CFileSource source(file);
    return ReadNativeOpened(source, path, replaceContent);
}

FileOutcome CCreditFiles::ReadNativeOpened(ICreditSource& source, const std::string& path,
                                           bool replaceContent) {
    // Made before the store changes, so that no allocation comes after the recount.
    FileOutcome outcome = FileOutcome::Of(FileResult::Done, path);
    CAppState& app = store_.App();
    if (replaceContent) {
        store_.Clear();
        app.ResetStats(true);
        app.RefreshInfoView();
    }

    NativeHeader header;
    if (source.Read(&header, sizeof header) < sizeof header) {
        ReportShortRead();
        source.Close();
        outcome.result = FileResult::EndedInHeader;
        return outcome;
    }
    if (!HasNativeSignature(&header, sizeof header)) {
        // Opening an eMule file by mistake: say where it is read instead.
        const bool eMuleFile =
            replaceContent && ImportsAsClientsMet(KindOf(path, &header, sizeof header));
        prompts_.ShowWarning(PromptOwner::MainWindow,
                             eMuleFile ? Messages::kNotValidRbk + "\n" + Messages::kReadByImport
                                       : Messages::kNotValidRbk,
                             Messages::kFileError);
        source.Close();
        outcome.result = FileResult::NotNativeFile;
        return outcome;
    }

    const std::uint64_t loweredBefore = store_.LoweredMerges();
    // The header's record count is not looked at; the length tells what the file holds.
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    store_.Reserve(RecordsThatFit(source, kAll, sizeof(NativeRecord)));
    CNativeReader reader(source);
    CReadAhead<CNativeReader> ahead(reader, store_, kAll);
    for (;;) {
        const CreditRecord* record = nullptr;
        const MetRead read = ahead.Next(record);
        if (read == MetRead::Finished)
            break;
        if (read == MetRead::EndOfFile) {
            ReportShortRead();
            outcome.result = FileResult::EndedInRecords;
            break;
        }
        if (read == MetRead::Record) {
            bool changed;
            store_.AddOrMerge(*record, changed); // duplicates within the file merge silently
        }
    }

    outcome.lowered = static_cast<std::uint32_t>(store_.LoweredMerges() - loweredBefore);
    source.Close();
    store_.Recount();
    app.RefreshInfoView();
    return outcome;
}

// ---- one input of either kind ----

FileOutcome CCreditFiles::MergeInput(const std::string& path, const std::string& trustedPath) {
    // The name alone makes a native file (KindOf); any other input is looked for as an import
    // is, until its first bytes say what it is.
    if (HasNativeExtension(path))
        return MergeNative(path);
    if (!PathExists(path)) {
        prompts_.ShowWarning(PromptOwner::None, Messages::FileNotFound(path), Messages::kFileError);
        return FileOutcome::Of(FileResult::NotFound, path);
    }
    const bool trustedExists = !trustedPath.empty() && PathExists(trustedPath);
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Read))
        return ReportOpenForReading(file, path, PromptOwner::None);
    ReportKeptCopyRead(file, PromptOwner::None);
    CFileSource source(file);
    return MergeOpened(source, path, trustedPath, trustedExists);
}

FileOutcome CCreditFiles::MergeInput(const std::vector<u8>& bytes, const std::string& name,
                                     const std::string& trustedPath) {
    CMemorySource source(bytes);
    return MergeOpened(source, name, trustedPath, !trustedPath.empty() && PathExists(trustedPath));
}

FileOutcome CCreditFiles::MergeOpened(ICreditSource& source, const std::string& path,
                                      const std::string& trustedPath, bool trustedExists) {
    u8 head[ICreditSource::kMostPeeked];
    const std::size_t size = source.Peek(head, sizeof head);
    if (ImportsAsClientsMet(KindOf(path, head, size)))
        return ImportOpened(source, path, trustedPath, trustedExists);
    return ReadNativeOpened(source, path, false);
}
