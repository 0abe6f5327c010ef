/*
 * Judges a file by its name and first bytes, and from that whether a write may replace it unasked.
 * ExamineExisting reads the head of the file at a path, has KindOf settle its kind, and checks a
 * clients.met further against its own length. ReplacesWithoutAsking then sets that answer against
 * the kind being written.
 */
#include "FileKinds.h"

#include "ByteFile.h"
#include "CreditFiles.h"
#include "FilePaths.h"
#include "MetReaders.h"

#include <cctype>

namespace {

// `ending` must be in lower case, since only the letters of the name are folded.
bool NameEndsWith(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size())
        return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[name.size() - ending.size() + i]);
        if (std::tolower(c) != ending[i])
            return false;
    }
    return true;
}

} // namespace

FileKind KindOf(const std::string& name, const void* head, std::size_t size) {
    if (HasNativeSignature(head, size) || HasNativeExtension(name))
        return FileKind::Native;
    const std::string fileName = SplitPath(name).name;
    // Tested before the version byte, so a trusted.met whose first byte happens to be 0x11 stays
    // Trusted. The length of 11 makes the ending the whole name: old-trusted.met goes on to the
    // tests below.
    if (NameEndsWith(fileName, "trusted.met") && fileName.size() == 11)
        return FileKind::Trusted;
    if (size > 0 && IsClientsMetStart(*static_cast<const u8*>(head)))
        return FileKind::ClientsMet;
    if (NameEndsWith(fileName, ".met"))
        return FileKind::ClientsMet;
    return FileKind::Other;
}

const char* KindName(FileKind kind) {
    switch (kind) {
    case FileKind::Native:
        return "a Tallnox Ratiobooks file";
    case FileKind::ClientsMet:
        return "an eMule clients.met";
    case FileKind::Trusted:
        return "an eMule trusted.met";
    case FileKind::Other:
        break;
    }
    return "a file of another kind";
}

ExistingFile ExamineExisting(const std::string& path) {
    if (!PathExists(path))
        return ExistingFile::Nothing;
    u8 head[16] = {};
    std::size_t size = 0;
    std::uint64_t length = 0;
    try {
        CByteFile file;
        if (!file.Open(path, CByteFile::Mode::Read))
            return ExistingFile::Nothing;
        size = file.Read(head, sizeof head);
        length = file.GetLength();
        // Let go of by the destructor, which reports nothing: this is only a look.
    } catch (const FileError&) {
        return ExistingFile::Nothing;
    }
    // Decided before the name counts: a .rbk of no bytes is Empty, not Native.
    if (size == 0)
        return ExistingFile::Empty;
    switch (KindOf(path, head, size)) {
    case FileKind::Native:
        return ExistingFile::Native;
    case FileKind::Trusted:
        return ExistingFile::Trusted;
    case FileKind::ClientsMet: {
        if (size < 5 || !IsClientsMetStart(head[0]))
            return ExistingFile::DamagedMet;
        // The count is little-endian: bytes 02 01 00 00 give 2 + 256 = 258. The last byte is
        // widened first, as shifting it by 24 could overflow an int.
        const std::uint64_t count =
            head[1] | head[2] << 8 | head[3] << 16 | std::uint64_t{head[4]} << 24;
        const std::uint64_t recordSize =
            head[0] == kOldMetVersion ? sizeof(OldMetRecord) : sizeof(NewMetRecord);
        // The match is exact, so one byte missing or left over makes the file damaged; in 64 bits
        // even the largest count does not wrap.
        return length == 5 + count * recordSize ? ExistingFile::ClientsMet
                                                : ExistingFile::DamagedMet;
    }
    case FileKind::Other:
        break;
    }
    return ExistingFile::Other;
}

bool ReplacesWithoutAsking(ExistingFile existing, FileKind written) {
    switch (existing) {
    case ExistingFile::Nothing:
    case ExistingFile::Empty:
        return true;
    case ExistingFile::Native:
        return written == FileKind::Native;
    case ExistingFile::ClientsMet:
        return written == FileKind::ClientsMet;
    case ExistingFile::Trusted:
        return written == FileKind::Trusted;
    case ExistingFile::DamagedMet:
        // Restoring over what a crash left is what the exports are for.
        return written == FileKind::ClientsMet || written == FileKind::Trusted;
    case ExistingFile::Other:
        break;
    }
    return false;
}
