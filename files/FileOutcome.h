#pragma once
// What a file operation did, as facts its caller decides from. The operation has already shown
// the user its own report (through the prompts); the outcome tells the window which flags to set
// and the command-line tool what to print and how to exit, from the same facts.
//
// A system failure in the middle of reading, or running out of memory, is not an outcome: it
// leaves the operation as an exception (FileError, std::bad_alloc) at the point where it
// happens, and the front end's command runner reports it. FileOutcome::OfError and
// FileOutcome::OutOfMemory turn those into outcomes there, so a front end has one way to report.

#include <cstdint>
#include <string>

class FileError;

enum class FileResult {
    // Successes: what the operations used to answer with true.
    Done,           // every byte was read or written
    EndedInRecords, // reading: the file ends inside a record; the records before it are kept
    EndedInCount,   // importing: the clients.met ends inside its record count; nothing merged

    // Failures: nothing was imported, or the store was emptied, or no file was written.
    EndedInHeader, // loading: the file is shorter than the native header
    NotFound,      // importing: nothing exists at the path
    CannotOpen,    // the system would not open the file (see errorNumber and cause)
    UnknownFormat, // importing: the first byte is neither 0x11 nor 0x12, or there is none
    NotNativeFile, // loading: the file does not start with the "TallnoxRBK" signature
    Declined,      // the user did not answer Yes: to the format question (importing) or to a
                   // question about eMule or aMule (exporting, PeerAwareness.h)
    WriteFailed,   // a write failed; the target keeps what it held before (see cause)

    // Only made by the front ends from an escaped exception (see the top of this file).
    SystemError, // a read, seek or close failed at the system level (see cause)
    OutOfMemory,
};

// What became of the trusted.met of an old-layout import.
enum class TrustedUse {
    NotAsked,   // not an old-layout import, or it stopped before the question
    Absent,     // nothing exists at the trusted path, so nothing was asked
    Declined,   // the user did not answer Yes
    CannotOpen, // accepted, but the system would not open it: imported without TIP values
    Read,       // opened; its values were paired with the records by position
};

struct FileOutcome {
    FileResult result = FileResult::Done;
    std::string path;    // the file the outcome is about
    int errorNumber = 0; // the system's error number when the system refused, else 0
    std::string cause;   // the system's words for it, empty when there are none

    // Records of the file whose merge kept smaller totals than the other copy of the same user
    // had (CCreditStore::LoweredMerges): a newer copy with less credit.
    std::uint32_t lowered = 0;
    // A clients.met that ends inside its records (EndedInRecords): how many it held of how many
    // its count promised.
    std::uint32_t recordsRead = 0;
    std::uint32_t recordsCounted = 0;

    // Old-layout imports only.
    TrustedUse trusted = TrustedUse::NotAsked;
    std::string trustedPath;
    int trustedErrorNumber = 0;
    std::string trustedCause;

    // What the operations used to return: true for Done and for a read that ended early.
    bool Succeeded() const {
        return result == FileResult::Done || result == FileResult::EndedInRecords ||
               result == FileResult::EndedInCount;
    }
    explicit operator bool() const { return Succeeded(); }
    // A read that stopped because its file ends too soon, whatever it kept.
    bool EndedEarly() const {
        return result == FileResult::EndedInRecords || result == FileResult::EndedInCount ||
               result == FileResult::EndedInHeader;
    }

    static FileOutcome Of(FileResult result, std::string path) {
        FileOutcome outcome;
        outcome.result = result;
        outcome.path = std::move(path);
        return outcome;
    }
    static FileOutcome OfError(const FileError& error); // SystemError with the error's file
    static FileOutcome OutOfMemory(std::string path);
};
